#!/usr/bin/env bash
# Builds the door and runs it on the sample BBS (build-demo/examples/bbs), in
# this terminal, for a person to use. It installs only what building and
# running the door needs and builds without the tests, into a directory of
# its own; the build's output goes to build-demo/build.log, shown only when
# the build fails. The door writes CP437; in a UTF-8 terminal it runs through
# tools/cp437relay, which shows CP437 as UTF-8.
#
#   bash scripts/demo.sh [wwiv|synchronet|mystic|door32]
#
# shows the caller from WWIV's chain.txt (the default), from the DOOR.SYS
# that Synchronet or Mystic writes, or from Mystic's DOOR32.SYS of a local
# caller (standard I/O) with its DOOR.SYS beside it.
set -euo pipefail
case "${1:-wwiv}" in
wwiv) door=(chain.txt) ;;
synchronet) door=(synchronet/DOOR.SYS "Midnight Harbor BBS") ;;
mystic) door=(mystic/DOOR.SYS "Driftwood Cove BBS") ;;
door32) door=(mystic/DOOR32.SYS "Driftwood Cove BBS") ;;
*)
  echo "usage: bash scripts/demo.sh [wwiv|synchronet|mystic|door32]" >&2
  exit 2
  ;;
esac
cd "$(dirname "$0")/.."
build=build-demo
log=$build/build.log
mkdir -p "$build"

generator=()
command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
echo "Building the door (the log is in $log)..."
if ! {
  bash scripts/setup.sh --door &&
    cmake -S . -B "$build" "${generator[@]}" -DKORVANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$build" -j "$(nproc)" --target korvane cp437relay sample_bbs
} >"$log" 2>&1 </dev/null; then
  cat "$log" >&2
  echo "The build failed: its log is above and in $log" >&2
  exit 1
fi

printf '\033[H\033[2J'  # ESC[H cursor home, ESC[2J erase the screen
cd "$build/examples/bbs"
if [ "$(locale charmap 2>/dev/null)" = "UTF-8" ]; then
  exec ../../tools/cp437relay ../../korvane "${door[@]}"
fi
exec ../../korvane "${door[@]}"
