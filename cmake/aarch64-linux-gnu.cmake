# Cross-building the 64-bit ARM Linux door (Debian's arm64: Raspberry Pi OS
# 64-bit and other ARMv8 boards) with g++-aarch64-linux-gnu, run under
# qemu-aarch64:
#
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KORVANE_DEB_ARCHITECTURE arm64)
set(korvane_triple aarch64-linux-gnu)
# The Raspberry Pi 3's and Zero 2's processor, the oldest 64-bit one.
set(korvane_cpu cortex-a53)
set(korvane_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
