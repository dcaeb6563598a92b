# Cross-building the Windows door (64-bit) with Debian's mingw-w64:
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# cmake/mingw-w64-i686.cmake includes this one for the 32-bit door.
#
# KORVANE_WINDOWS_KIND, win64 or win32, names the kind of Windows the door is
# for, as Wine (WINEARCH) and the .zip's name say it. Programs built for
# Windows run under Wine wherever CMake runs them (the tests and their
# discovery), headless, in a prefix of the build's own of that kind.
if(NOT korvane_mingw)
  set(korvane_mingw x86_64-w64-mingw32)
  set(KORVANE_WINDOWS_KIND win64)
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
endif()
set(CMAKE_SYSTEM_NAME Windows)

# The compilers of the POSIX thread model (Debian's g++-mingw-w64-x86-64-posix,
# g++-mingw-w64-i686-posix) when they are there; the door's host uses Win32
# threads either way.
find_program(CMAKE_CXX_COMPILER NAMES ${korvane_mingw}-g++-posix ${korvane_mingw}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${korvane_mingw}-gcc-posix ${korvane_mingw}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${korvane_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${korvane_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KORVANE_WINE wine)
if(KORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEARCH=${KORVANE_WINDOWS_KIND} bash ${CMAKE_CURRENT_LIST_DIR}/../e2e/windows/wine.sh
      ${CMAKE_BINARY_DIR}/wineprefix)
endif()
