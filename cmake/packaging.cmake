# Install rules and packages: on Linux the program and its manual page, packed as a .deb;
# for Windows tarvelon.exe and the manual as plain text, packed as a .zip.
#   cmake --install BUILD --prefix DIR    cpack --config BUILD/CPackConfig.cmake
include(GNUInstallDirs)

set(TARVELON_MAINTAINER "tarvelon developers <tarvelon@example.org>"
    CACHE STRING "Maintainer (name <address>) written into the packages")

if(WIN32)
  # A plain-text manual beside the .exe; groff renders it here, on the cross-building host.
  find_program(TARVELON_GROFF groff)
  if(TARVELON_GROFF)
    set(manual_text ${CMAKE_CURRENT_BINARY_DIR}/tarvelon.txt)
    add_custom_command(OUTPUT ${manual_text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${TARVELON_GROFF} -DIN=${PROJECT_SOURCE_DIR}/doc/tarvelon.1
              -DOUT=${manual_text} -P ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/tarvelon.1 ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake
      COMMENT "Rendering the manual as tarvelon.txt")
    add_custom_target(manual_text ALL DEPENDS ${manual_text})
  else()
    message(STATUS "groff not found: the package carries the manual page source instead of text")
    set(manual_text ${PROJECT_SOURCE_DIR}/doc/tarvelon.1)
  endif()
  # Unpacked anywhere, the folder holds just the program and its manual.
  install(TARGETS tarvelon RUNTIME DESTINATION .)
  install(FILES ${manual_text} DESTINATION .)
else()
  install(TARGETS tarvelon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES doc/tarvelon.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME tarvelon)
set(CPACK_PACKAGE_VENDOR "tarvelon developers")
set(CPACK_PACKAGE_CONTACT "${TARVELON_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quake BSP map to Unreal T3D brush converter")
set(CPACK_PACKAGE_DESCRIPTION
    "tarvelon reads a Quake BSP map of version 29 and lists its brush models\n"
    "or writes them as Unreal T3D brush text, one file per model, with optional\n"
    "scaling, mirroring, inside-out faces, water surfaces and texture co-ordinates.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarvelon-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVELON_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  find_program(TARVELON_SHLIBDEPS dpkg-shlibdeps)
  if(TARVELON_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  endif()
endif()

include(CPack)
