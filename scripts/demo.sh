#!/usr/bin/env bash
# Sets up, builds and runs the door on the sample BBS (build/examples/bbs), in
# this terminal, for a person to use. The door writes CP437; in a UTF-8
# terminal it runs through tools/cp437relay, which shows CP437 as UTF-8.
#
#   bash scripts/demo.sh [wwiv|synchronet|mystic]
#
# shows the caller from WWIV's chain.txt (the default), or from the DOOR.SYS
# that Synchronet or Mystic writes.
set -euo pipefail
case "${1:-wwiv}" in
wwiv) door=(chain.txt) ;;
synchronet) door=(synchronet/DOOR.SYS "Midnight Harbor BBS") ;;
mystic) door=(mystic/DOOR.SYS "Driftwood Cove BBS") ;;
*)
  echo "usage: bash scripts/demo.sh [wwiv|synchronet|mystic]" >&2
  exit 2
  ;;
esac
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
cd build/examples/bbs
if [ "$(locale charmap 2>/dev/null)" = "UTF-8" ]; then
  exec ../../tools/cp437relay ../../korvane "${door[@]}"
fi
exec ../../korvane "${door[@]}"
