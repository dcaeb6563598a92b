#!/usr/bin/env bash
# Builds the door and runs it on the sample BBS (build-demo/examples/bbs), in
# this terminal, for a person to use. It installs only what building and
# running the door needs and builds without the tests, into a directory of
# its own; the build's output goes to build-demo/build.log, shown only when
# the build fails. The door looks at the terminal itself (--charset auto) and
# writes its art as UTF-8 to a terminal that reads UTF-8, as CP437 to one that
# does not, whatever the locale says. When it ends, the terminal's colours are
# reset and the shell's prompt comes on a fresh line at the bottom.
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
# KORVANE_DEMO_BUILD names a build that already holds the door and its sample
# BBS (the demo's test): then nothing is built.
build=${KORVANE_DEMO_BUILD:-build-demo}
log=$build/build.log
mkdir -p "$build"

generator=()
command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
[ -n "${KORVANE_DEMO_BUILD:-}" ] || echo "Building the door (the log is in $log)..."
if [ -z "${KORVANE_DEMO_BUILD:-}" ] && ! {
  bash scripts/setup.sh --door &&
    cmake -S . -B "$build" "${generator[@]}" -DKORVANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$build" -j "$(nproc)" --target korvane sample_bbs
} >"$log" 2>&1 </dev/null; then
  cat "$log" >&2
  echo "The build failed: its log is above and in $log" >&2
  exit 1
fi

# ESC[0m the default colours, ESC[999;1H the bottom row's start (a terminal
# stops at its last row), and a line feed for a fresh line below the screen.
trap 'printf "\033[0m\033[999;1H\n"' EXIT
printf '\033[H\033[2J'  # ESC[H cursor home, ESC[2J erase the screen
cd "$build/examples/bbs"
../../korvane --charset auto "${door[@]}"
