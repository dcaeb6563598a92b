#!/usr/bin/env bash
# Builds KORVANE.EXE (build-dos/) and runs it under DOSBox on the sample BBS,
# comparing every run with the Linux door (built in build/ when missing), on
# standard I/O and on its serial port (COM1 on a TCP socket).
# Exits non-zero when the build fails or any run disagrees.
#   scripts/dos.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
platform/dos/build.sh build-dos
if [ ! -x build/korvane ] || [ ! -e build/examples/bbs/KORV.IDX ]; then
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j8 --target korvane sample_bbs
fi
e2e/dos/run.sh build-dos/KORVANE.EXE build/korvane build/examples/bbs
e2e/dos/serial.sh build-dos/KORVANE.EXE build/korvane build/examples/bbs
