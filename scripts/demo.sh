#!/usr/bin/env bash
# Sets up, builds and runs the door on the sample BBS in examples/, in this
# terminal, for a person to use.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
cd examples/bbs
exec ../../build/korvane chain.txt
