# Cross-build of tarvelon.exe and tarvelon-kit.exe for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The tests stay a Linux build (a cross build skips them); they run the .exe under wine through
# TARVELON_EXE/TARVELON_RUNNER.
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

# Microsoft's msvcrt.dll printf rounds ties away from zero ("%.2f" of 0.125 gives 0.13, glibc
# 0.12) and writes inf as 1.#INF. mingw's C99 stdio, linked into the .exe, rounds the exact
# value as glibc does. libstdc++ turns it on by itself; it is set here so that no include order
# can lose it. Wine's msvcrt already rounds like glibc, so a wine run would not show the loss.
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
# The .exe runs on its own: no libgcc/libstdc++/winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Whatever CMake itself runs from this build (add_test, try_run) goes through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
