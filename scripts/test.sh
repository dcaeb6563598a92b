#!/usr/bin/env bash
# Sets up, builds and runs every test (unit and end-to-end) through CTest;
# then runs the quick benchmarks, which fail when the door misses one of its
# cost targets (about 2 minutes, nothing else may run meanwhile); then fuzzes
# every fuzz target for a while (KORVANE_FUZZ_SECONDS each, default 20) and
# runs every test again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; then builds the DOS door and compares its runs
# under DOSBox with the Linux door's; then cross-builds the Windows doors
# (64-bit and 32-bit) and compares their runs under Wine with the Linux
# door's; then cross-builds the ARM doors (arm64, armhf) and runs their tests
# under qemu; then makes every package (scripts/package.sh, reusing those
# builds) and checks each. KORVANE_HARDEN=0 skips the fuzz and sanitizer runs,
# KORVANE_DOS=0 the DOS runs, KORVANE_WINDOWS=0 the Windows ones, KORVANE_ARM=0
# the ARM ones, KORVANE_BENCH=0 the benchmarks and KORVANE_PACKAGE=0 the
# packages, for a quick local run.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
bash scripts/setup.sh
# The packages are there: no step below looks again.
export KORVANE_SETUP_DONE=1
cmake -S . -B build
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"

if [ "${KORVANE_BENCH:-1}" != 0 ]; then
  bash bench/run.sh --quick
fi

if [ "${KORVANE_HARDEN:-1}" != 0 ]; then
  bash scripts/fuzz.sh "${KORVANE_FUZZ_SECONDS:-20}"
  bash scripts/sanitize.sh
fi

if [ "${KORVANE_DOS:-1}" != 0 ]; then
  bash scripts/dos.sh
fi

# The Windows door, cross-built with mingw-w64 and tested under Wine;
# KORVANE_WINDOWS=0 leaves it out.
if [ "${KORVANE_WINDOWS:-1}" != 0 ]; then
  bash scripts/windows.sh
fi

# The ARM Linux doors, cross-built and tested under qemu; KORVANE_ARM=0 leaves
# them out.
if [ "${KORVANE_ARM:-1}" != 0 ]; then
  bash scripts/arm.sh
fi
# Every package a sysop installs, from the builds above, each checked;
# KORVANE_PACKAGE=0 leaves them out.
if [ "${KORVANE_PACKAGE:-1}" != 0 ]; then
  bash scripts/package.sh
  bash tools/dist_check.sh
fi
echo "Every step took $((SECONDS - started)) s"
