#!/usr/bin/env bash
# Sets up, builds and runs every test (unit and end-to-end) through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The Windows door, cross-built and tested under Wine; KORVANE_SKIP_WINDOWS=1
# leaves it out.
if [ "${KORVANE_SKIP_WINDOWS:-0}" != 1 ]; then
  bash scripts/windows.sh
fi
