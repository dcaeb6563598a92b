# What the toolchain files of the ARM Linux doors share: Debian's cross
# compilers for the triple they name (korvane_triple), and qemu-user to run
# what they build (the tests and their discovery, the build's own tools), so
# that the build works whether or not the kernel hands foreign programs to
# qemu by itself (binfmt_misc). Included by cmake/aarch64-linux-gnu.cmake and
# cmake/arm-linux-gnueabihf.cmake, which also name the Debian architecture
# (KORVANE_DEB_ARCHITECTURE) and qemu's program for it.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_CXX_COMPILER NAMES ${korvane_triple}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${korvane_triple}-gcc REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${korvane_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu emulates the oldest processor the door is for (korvane_cpu), so that an
# instruction newer than the boards have fails the tests. The programs are
# static, so qemu needs no root of the target's libraries; -L names the cross
# compiler's all the same, for anything linked dynamically.
find_program(KORVANE_QEMU ${korvane_qemu})
if(KORVANE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANE_QEMU} -cpu ${korvane_cpu} -L /usr/${korvane_triple}
      CACHE STRING "What runs the programs built (scripts/arm.sh times the door under it)")
endif()
