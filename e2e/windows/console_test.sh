#!/usr/bin/env bash
# The Windows door on a console: Wine's console on a pty, as a sysop runs the
# door by hand. Keys must arrive raw (a key counts without Enter, nothing is
# echoed), the ANSI must show, and the terminal must be as it was afterwards.
#
#   console_test.sh WINDOWS_DOOR SAMPLE_BBS WINEPREFIX
set -euo pipefail
door=$(realpath "$1") sample=$(realpath "$2") prefix=$(realpath -m "$3")
here=$(dirname "$(realpath "$0")")
fail() {
  echo "FAIL: $*" >&2
  echo "what the console showed:" >&2
  od -c "$work/screen" | head -40 >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$sample" "$work/bbs"
mkfifo "$work/keys"
: >"$work/screen"

# Inside the pty: an 80 x 25 terminal, its settings before and after the door.
inside="cd '$work/bbs' && stty cols 80 rows 25 && stty -g >'$work/before' &&
  bash '$here/wine.sh' '$prefix' '$door' chain.txt; echo \$? >'$work/status';
  stty -g >'$work/after'"
(TERM=xterm timeout 180 script -qefc "$inside" /dev/null <"$work/keys" >"$work/screen" || true) &
session=$!
exec {line}>"$work/keys"

waited=0
until grep -qa "Stats" "$work/screen"; do
  sleep 0.1
  waited=$((waited + 1))
  [ "$waited" -lt 1800 ] || fail "the question never showed"
done
sleep 0.5
question_end=$(stat -c %s "$work/screen")
printf 'x' >&"$line" # ignored, and not echoed
sleep 0.5
printf 'n' >&"$line" # no, without Enter
wait "$session" || true
exec {line}>&-

[ -f "$work/status" ] || fail "the door did not end"
[ "$(cat "$work/status")" = 0 ] || fail "the door ended with status $(cat "$work/status"), not 0"
# ESC[0;35m magenta: the console passed the door's colours on.
grep -qa $'\x1B\[0;35mWould you like to' "$work/screen" ||
  fail "the question's colours did not reach the terminal"
answer=$(tail -c +"$((question_end + 1))" "$work/screen" | tr -d '\r\n')
[[ "$answer" != *x* && "$answer" != *n* ]] || fail "keys were echoed: $answer"
cmp -s "$work/before" "$work/after" || fail "the terminal's settings changed:
before: $(cat "$work/before")
after:  $(cat "$work/after")"
echo "the door took raw keys on the console and gave the terminal back as it was"
