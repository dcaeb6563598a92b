#!/usr/bin/env bash
# Sets up, builds and runs the door on the sample BBS (build/examples/bbs), in
# this terminal, for a person to use. The door writes CP437; in a UTF-8
# terminal it runs through tools/cp437relay, which shows CP437 as UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
cd build/examples/bbs
if [ "$(locale charmap 2>/dev/null)" = "UTF-8" ]; then
  exec ../../tools/cp437relay ../../korvane chain.txt
fi
exec ../../korvane chain.txt
