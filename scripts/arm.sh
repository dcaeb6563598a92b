#!/usr/bin/env bash
# Cross-builds the ARM Linux doors with Debian's cross compilers, arm64 into
# build-arm64/ and armhf into build-armhf/ (the door, the template checker,
# the unit tests), and runs their tests under qemu-user: the unit tests, each
# way of installing (the .deb through lintian, the .tar.gz, cmake --install),
# the door against the x86-64 Linux door (build/) on the sample BBS, byte for
# byte, and the end-to-end tests, built for this machine (in
# build-ARCH/e2e-native/), on the door through qemu. The programs run through
# qemu explicitly, so the kernel need not know ARM programs (binfmt_misc).
# Then prints the figures that docs/BENCHMARKS.md gives for the ports: the
# sizes as installed, and the start-up under qemu beside the x86-64 door's.
#
#   scripts/arm.sh [arm64|armhf]...     both when none is named
#
# The packages for a sysop: cpack --config build-arm64/CPackConfig.cmake -G DEB,
# or every package at once: bash scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
started=$SECONDS

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# The x86-64 door and its sample BBS, to compare with, and what it installs.
cmake -S . -B build
cmake --build build -j "$jobs" --target korvane korvane-template sample_bbs packaged_files

# Configures a build (with Ninja when it is there and the build is new):
#   configure BUILD CMAKE_OPTION...
configure() {
  local build=$1 generator=()
  shift
  command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" "$@" >/dev/null
}

# Prints the sizes of what BUILD installs (stripped) and of its .deb:
#   sizes LABEL BUILD
sizes() {
  local work
  work=$(mktemp -d)
  cmake --install "$2" --prefix "$work/root" --strip >/dev/null
  cpack --config "$2/CPackConfig.cmake" -G DEB -B "$work/packages" >/dev/null
  local deb=("$work"/packages/*.deb)
  echo "$1: korvane $(stat -c %s "$work/root/bin/korvane") bytes and korvane-template" \
    "$(stat -c %s "$work/root/bin/korvane-template") bytes stripped;" \
    "$(basename "${deb[0]}") $(stat -c %s "${deb[0]}") bytes"
  rm -rf "$work"
}

# The emulator each build's tests ran under, from its cache.
emulator() {
  sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$1/CMakeCache.txt"
}

# Builds and tests one ARM door, into BUILD/arm.log: arm_door ARCHITECTURE
arm_door() {
  local architecture=$1 build=build-$1 toolchain
  case $architecture in
    arm64) toolchain=aarch64-linux-gnu ;;
    armhf) toolchain=arm-linux-gnueabihf ;;
  esac
  configure "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" -DKORVANE_LINUX_BUILD="$PWD/build"
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
  configure "$build/e2e-native" -DKORVANE_E2E_DOOR="$PWD/$build/e2e/arm/under-qemu/korvane"
  cmake --build "$build/e2e-native" -j "$jobs" --target korvane_e2e korvane_chaos
  ctest --test-dir "$build/e2e-native/e2e" --output-on-failure -j "$jobs"
}

[ $# -gt 0 ] || set -- arm64 armhf
for architecture in "$@"; do
  [[ $architecture == arm64 || $architecture == armhf ]] ||
    { echo "no such ARM architecture: $architecture (arm64, armhf)" >&2; exit 2; }
done
# The doors side by side, each on half the processors: their tests mostly
# wait (on qemu's start, the spinner, the random runs' pauses), so together
# they take little longer than one. Each one's output is shown whole when
# both are done.
[ $# -lt 2 ] || jobs=$(((jobs + 1) / 2))
pids=()
for architecture in "$@"; do
  mkdir -p "build-$architecture"
  arm_door "$architecture" >"build-$architecture/arm.log" 2>&1 &
  pids+=($!)
done
failed=()
for index in "${!pids[@]}"; do
  wait "${pids[index]}" || failed+=("${@:index+1:1}")
done
for architecture in "$@"; do
  echo "== the $architecture door (build-$architecture/arm.log)"
  cat "build-$architecture/arm.log"
done
echo "The ARM builds and their tests took $((SECONDS - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "The ARM doors failed: ${failed[*]}" >&2
  exit 1
fi

figures=(x86-64 "$PWD/build/korvane" -- "x86-64 under qemu-x86_64" qemu-x86_64 "$PWD/build/korvane")
for architecture in "$@"; do
  IFS=';' read -ra run <<<"$(emulator "build-$architecture")"
  figures+=(-- "$architecture under $(basename "${run[0]}")" "${run[@]}" "$PWD/build-$architecture/korvane")
done

echo "Sizes and start-up (under qemu: indicative only)"
sizes x86-64 build
for architecture in "$@"; do sizes "$architecture" "build-$architecture"; done
python3 scripts/port_figures.py build/examples/bbs 101 "${figures[@]}"
