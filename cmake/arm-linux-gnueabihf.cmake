# Cross-building the 32-bit ARM Linux door (Debian's armhf: ARMv7 with
# hardware floating point, Raspberry Pi OS 32-bit) with
# g++-arm-linux-gnueabihf, run under qemu-arm:
#
#   cmake -S . -B build-armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KORVANE_DEB_ARCHITECTURE armhf)
set(korvane_triple arm-linux-gnueabihf)
# The Raspberry Pi 2's processor: Debian's armhf is ARMv7 and later.
set(korvane_cpu cortex-a7)
set(korvane_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
