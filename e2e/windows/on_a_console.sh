#!/usr/bin/env bash
# Runs a Windows program under Wine with a console for its standard input and
# output: Wine's console on a pty (through util-linux's script), 80 x 25.
# What the program writes comes out here as text; the exit status is the
# program's.
#
#   on_a_console.sh WINEPREFIX PROGRAM.exe [ARGUMENT...]
set -euo pipefail
prefix=$(realpath -m "$1")
shift
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=$work/status

command="stty cols 80 rows 25; bash $(printf '%q' "$here/wine.sh") $(printf '%q' "$prefix")"
for argument in "$@"; do command+=" $(printf '%q' "$argument")"; done
command+="; echo \$? >$(printf '%q' "$status")"
# The pty's input stays open (and empty) until the program ends: script ends
# the session when its own input ends.
mkfifo "$work/keys"
exec {keys}<>"$work/keys"
# Wine's console redraws each character; what remains is the text.
TERM=xterm script -qefc "$command" /dev/null <"$work/keys" |
  LC_ALL=C sed -E -e 's/\r//g' -e 's/\x1B\[1C/ /g' -e 's/\x1B\[[0-9;?]*[A-Za-z]//g'
exec {keys}>&-
[ -s "$status" ] || { echo "the program did not end" >&2; exit 1; }
exit "$(cat "$status")"
