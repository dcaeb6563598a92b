#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet, in a prefix of its
# own, which the first run creates: 64-bit, or 32-bit with WINEARCH=win32.
# A prefix once made keeps its kind, whatever WINEARCH says.
#
#   wine.sh PREFIX PROGRAM.exe [ARGUMENT...]
#   wine.sh PREFIX                  only makes the prefix
#
# Standard input, output and the exit status are the program's.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all
# Wine refuses a prefix of the other kind than WINEARCH names: it reads the
# kind from the prefix, and WINEARCH goes to wineboot alone.
arch=${WINEARCH:-win64}
unset WINEARCH
# No Mono or Gecko installers, and no window for them to show.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# wineboot has been seen to fail once on a fresh machine and then succeed:
# a second try on a clean prefix, and its words shown if that fails too.
make_prefix() {
  local try
  local try status
  for try in 1 2; do
    status=0
    WINEARCH=$arch wineboot -i </dev/null >"$prefix.boot.log" 2>&1 || status=$?
    # The server writes the registry (system.reg) as it goes.
    wineserver -w 2>/dev/null || true
    [ "$status" -ne 0 ] || [ ! -f "$prefix/system.reg" ] || return 0
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$prefix" # half made
  done
  echo "wineboot (status $status) could not make the Wine prefix $prefix:" >&2
  cat "$prefix.boot.log" >&2
  return 1
}
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [ -f "$prefix/system.reg" ] || make_prefix
  ) 9>"$prefix.lock"
fi
[ $# -gt 0 ] || exit 0
exec wine "$@"
