#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet, in a prefix of its
# own, which the first run creates:
#
#   wine.sh PREFIX PROGRAM.exe [ARGUMENT...]
#   wine.sh PREFIX                  only makes the prefix
#
# Standard input, output and the exit status are the program's.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers, and no window for them to show.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [ -f "$prefix/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1
  ) 9>"$prefix.lock"
fi
[ $# -gt 0 ] || exit 0
exec wine "$@"
