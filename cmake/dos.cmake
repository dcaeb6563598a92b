# Building the real-mode DOS door (KORVANE.EXE) with the host's GCC and ld:
#
#   cmake -S . -B build-dos -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake
#
# The logic's sources come from the same lists as every other build's; the
# DOS host and startup (platform/dos/) take the place of the operating system.
# Everything is freestanding 16-bit code for a 386 (GCC's -m16), linked by
# platform/dos/korvane.ld into one small-model MZ program. CXX_DOS names
# another compiler.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(KORVANE_DOS ON)

if(DEFINED ENV{CXX_DOS})
  set(CMAKE_CXX_COMPILER $ENV{CXX_DOS})
else()
  find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED)
endif()
# Nothing can be linked before the linker script is given, so CMake's own
# checks build static libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No C or C++ runtime, no exceptions or unwinding tables, no position
# independence, no hidden calls or guards; one section a function or object,
# so that the linker keeps only what is used.
#
# -fno-gnu-unique: an inline variable is otherwise a GNU "unique" symbol in a
# COMDAT group of every object that uses it. ld keeps one object's copy and
# resolves the other objects' 16-bit absolute relocations (R_386_16, the
# direct memory operands of -m16 code) to 0, as if into the copy it dropped:
# such an object reads the variable from the segment's first bytes. Plain
# weak symbols are resolved to the kept copy. Uniqueness matters only to
# shared libraries, which a DOS program has none of.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pie -fno-pic \
-fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fcf-protection=none \
-fno-gnu-unique -ffunction-sections -fdata-sections -Werror")
# Small over fast (-Os): code, data and stack share one 64 KiB segment.
set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "")

# One small-model MZ program, laid out by the linker script: ld keeps only
# the sections reached from the start code.
set(KORVANE_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../platform/dos/korvane.ld)
set(CMAKE_CXX_LINK_EXECUTABLE
    "ld -m elf_i386 --gc-sections -T ${KORVANE_DOS_LINKER_SCRIPT} -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")
