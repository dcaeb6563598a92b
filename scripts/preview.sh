#!/usr/bin/env bash
# Renders what the sample caller sees to a PNG: the door's real output, run on
# a copy of the sample BBS, drawn by ansilove.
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r build/examples/bbs "$work/bbs"
cp "$template" "$work/bbs/KORV.IDX"

# Answer yes, and press a key once the screen is drawn. The output is kept as
# the door wrote it: ansilove draws the banner, the erase and the screen.
cd "$work/bbs"
(printf y; sleep 2; printf x) | "$root/build/korvane" chain.txt >"$work/screen.ans" || true
ansilove -q -c 80 -o "$picture" "$work/screen.ans"
echo "wrote $picture"
