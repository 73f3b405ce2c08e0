# cmake -DGROFF=groff -DIN=tarvelon.1 -DOUT=tarvelon.txt -P man_to_text.cmake
# The manual page as plain ASCII text without overstrikes, CR LF line ends for Windows editors.
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${IN}
  OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${IN}: ${status}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
