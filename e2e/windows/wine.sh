#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet, in a prefix of its
# own, which the first run creates: 64-bit, or 32-bit with WINEARCH=win32.
# A prefix once made keeps its kind, whatever WINEARCH says.
#
#   wine.sh PREFIX PROGRAM.exe [ARGUMENT...]
#   wine.sh PREFIX                  only makes the prefix
#
# Standard input, output and the exit status are the program's. When Wine
# itself fails to start the program (it never loads the program's own
# module), the run is made again, up to twice more: each time is told on
# standard error and counted, one line each, in PREFIX.retries.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
# Wine refuses a prefix of the other kind than WINEARCH names: it reads the
# kind from the prefix, and WINEARCH goes to wineboot alone.
arch=${WINEARCH:-win64}
unset WINEARCH
if [ -f "$prefix/system.reg" ]; then
  arch=win64
  grep -q '^#arch=win32' "$prefix/system.reg" && arch=win32
fi
# No Mono or Gecko installers, and no window for them to show.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Debian's `wine` runs Wine's 32-bit loader whenever it is installed, which
# hands a 64-bit program on through start.exe to a second, 64-bit process:
# under load that hand-over has been seen to fail ("ShellExecuteEx failed",
# status 1). The 64-bit loader starts a 64-bit program itself; a 32-bit
# prefix has the 32-bit loader.
wine=wine
if [ "$arch" = win64 ] && [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
  export WINELOADER=$wine
fi
# wineboot has been seen to fail once on a fresh machine and then succeed:
# a second try on a clean prefix, and its words shown if that fails too.
make_prefix() {
  local try status
  for try in 1 2; do
    status=0
    WINEARCH=$arch WINEDEBUG=-all wineboot -i </dev/null >"$prefix.boot.log" 2>&1 || status=$?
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

# On a terminal the program's standard error stays the terminal (a console
# program may look at it): run it as it is, once.
if [ -t 2 ]; then
  export WINEDEBUG=-all
  exec "$wine" "$@"
fi

# Wine's only word that the program started: its loader's line for the
# program's own module (the loaddll channel, on standard error), which Wine
# writes before any of the program's code runs. The program cannot write it,
# so a program that ends with status 1 of its own still fails.
# KORVANE_WINE_DEBUG adds channels of Wine's own for a test to read there
# (err+eventlog: what the program reports to the event log).
export WINEDEBUG=-all,+loaddll${KORVANE_WINE_DEBUG:+,$KORVANE_WINE_DEBUG}
program=$(basename "$1")
[[ $program == *.* ]] || program+=.exe
work=$(mktemp -d)
trap 'show_stderr; rm -rf "$work"' EXIT
marker=$work/started

# What the last run wrote on standard error, but for Wine's loaddll lines,
# byte for byte; the marker file when one of them is the program's. What Wine
# got to, for a run it did not start: how many modules it loaded, the last.
show_stderr() {
  [ -f "$work/stderr" ] || return 0
  MARKER=$marker PROGRAM=$program LOADED=$work/loaded perl -ne '
    BEGIN { $name = quotemeta(lc $ENV{PROGRAM}); $count = 0 }
    if (/^[0-9a-f]{4}:trace:loaddll:/) {
      if (lc($_) =~ /\\$name" at / && open(my $started, ">", $ENV{MARKER})) {
        close($started);
      }
      ++$count;
      $last = $_;
      next;
    }
    print;
    END {
      chomp $last;
      if (open(my $loaded, ">", $ENV{LOADED})) {
        print $loaded "$count modules, the last: $last";
        close($loaded);
      }
    }
  ' "$work/stderr" >&2
  mv "$work/stderr" "$work/said"
}

# The program's standard error is a file, shown once it ends: a pipe would
# change what the program finds there (two pipes cannot be told apart, so the
# door would take its standard error for the caller's line).
tries=3
for ((try = 1; ; try++)); do
  rm -f "$marker"
  status=0
  "$wine" "$@" 2>"$work/stderr" || status=$?
  show_stderr
  [ "$status" -ne 0 ] && [ ! -e "$marker" ] && [ "$try" -lt "$tries" ] || exit "$status"
  line="wine.sh: Wine did not start $program (status $status); starting it again (retry $try)"
  echo "$line" >&2
  said=$(grep -av ':trace:loaddll:' "$work/said" | head -c 300 | tr '\n' ' ' || true)
  (
    flock 9
    echo "$(date -u +%FT%TZ) $PWD: $line; Wine loaded $(cat "$work/loaded"); it said: ${said:-nothing}"
  ) 9>>"$prefix.lock" >>"$prefix.retries"
done
