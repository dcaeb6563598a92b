# Cross-building the 32-bit Windows door (for 32-bit Windows, and for 64-bit
# Windows as well) with Debian's mingw-w64 for i686, tested under Wine in a
# 32-bit prefix:
#
#   cmake -S . -B build-windows-i686 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(korvane_mingw i686-w64-mingw32)
set(KORVANE_WINDOWS_KIND win32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
