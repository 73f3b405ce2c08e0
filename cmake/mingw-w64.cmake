# Cross-build of tarvelon.exe for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTARVELON_TESTS=OFF
# The tests stay a Linux build; they run the .exe under wine through TARVELON_EXE/TARVELON_RUNNER.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVELON_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triple of the mingw-w64 tools")
set(CMAKE_C_COMPILER ${TARVELON_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TARVELON_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${TARVELON_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVELON_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# msvcrt's own printf rounds "%.2f" from a 17-digit approximation and spells inf as "1.#INF";
# mingw's C99 stdio rounds the exact binary value as glibc does, so the console text and the
# T3D numbers come out the same as on Linux.
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
# The .exe runs on its own: no libgcc/libstdc++/winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests configured here run the .exe through wine (only the tools' own, if any).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
