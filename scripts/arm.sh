#!/usr/bin/env bash
# Cross-builds the ARM Linux doors with Debian's cross compilers, arm64 into
# build-arm64/ and armhf into build-armhf/ (the door, the template checker,
# the unit tests), and runs their tests under qemu-user: the unit tests, each
# way of installing (the .deb through lintian, the .tar.gz, cmake --install),
# and the door against the x86-64 Linux door (build/) on the sample BBS, byte
# for byte. The programs run through qemu explicitly, so the kernel need not
# know ARM programs (binfmt_misc).
#
#   scripts/arm.sh [arm64|armhf]...     both when none is named
#
# The packages for a sysop: cpack --config build-arm64/CPackConfig.cmake -G DEB
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
started=$SECONDS

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# The x86-64 door and its sample BBS, to compare with.
cmake -S . -B build
cmake --build build -j "$jobs" --target korvane sample_bbs

[ $# -gt 0 ] || set -- arm64 armhf
for architecture in "$@"; do
  case $architecture in
    arm64) toolchain=aarch64-linux-gnu ;;
    armhf) toolchain=arm-linux-gnueabihf ;;
    *)
      echo "no such ARM architecture: $architecture (arm64, armhf)" >&2
      exit 2
      ;;
  esac
  build=build-$architecture
  generator=()
  command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" \
    -DKORVANE_LINUX_BUILD="$PWD/build" >/dev/null
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
done
echo "The ARM builds and their tests took $((SECONDS - started)) s"
