#!/usr/bin/env bash
# Builds KORVANE.EXE for DOS with CMake and the DOS toolchain (cmake/dos.cmake):
# the logic's sources as the logic folders list them for every build, with the
# DOS host, its start code and the entry point beside main.cpp, as
# freestanding real-mode code for a 386.
#   platform/dos/build.sh [output directory, default build-dos]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build-dos}

generator=()
command -v ninja >/dev/null && [ ! -f "$out/CMakeCache.txt" ] && generator=(-G Ninja)
# Quiet unless something fails.
quietly() { local log; log=$("$@" 2>&1) || { echo "$log"; return 1; }; }
quietly cmake -S "$root" -B "$out" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/dos.cmake"
quietly cmake --build "$out" -j "$(($(nproc) < 8 ? $(nproc) : 8))"
echo "$out/KORVANE.EXE: $(stat -c %s "$out/KORVANE.EXE") bytes"
