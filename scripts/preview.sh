#!/usr/bin/env bash
# Renders what the sample caller sees to a PNG: the door's real output, run on
# the sample BBS, drawn by ansilove (through korvane-template preview).
#
#   bash scripts/preview.sh [TEMPLATE] [PICTURE]
#
# TEMPLATE is the screen template to show (default: examples/korv.ans, the
# door's KORV.IDX); PICTURE is where the PNG goes (default: docs/screenshot.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
template=$(realpath "${1:-$root/examples/korv.ans}")
picture=$(realpath -m "${2:-$root/docs/screenshot.png}")

cd "$root"
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

# korvane-template runs the door on the sample board, answers yes, presses a
# key once the prompt spins and has ansilove draw the whole output.
build/korvane-template preview "$template" "$picture"
