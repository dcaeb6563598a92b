#!/usr/bin/env bash
# Runs scripts/demo.sh in tmux, on an 80x25 and a 132x50 pane, each in the C
# locale and in a UTF-8 one, on the door and sample BBS of BUILD_DIR: the
# logo's cells show every time, and when the caller's key ends the door the
# prompt stands on a fresh line at the bottom in the default colours.
#
#   demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$(realpath "$1") build=$(realpath "$2")
fail() { echo "FAIL ($locale, ${columns}x$rows): $*" >&2; exit 1; }
# A tmux server of this test's own for each locale, gone when the test ends.
sockets=()
trap 'for socket in "${sockets[@]}"; do tmux -L "$socket" kill-server 2>/dev/null || true; done' EXIT
logo_row="██▀▄█▀▀ ▄█▀▀█▄"  # the logo's first row, as its cells read

screen() { tmux -L "$socket" capture-pane -p -t demo; }
# Waits up to 20 s for TEXT on the pane: shows TEXT
shows() {
  for _ in $(seq 200); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

for size in 80x25 132x50; do
  columns=${size%x*} rows=${size#*x}
  for locale in C C.UTF-8; do
    socket=korvane-demo-$$-$locale-$size
    sockets+=("$socket")
    LANG=$locale LC_ALL=$locale tmux -L "$socket" -f /dev/null new-session -d -s demo -x "$columns" -y "$rows" \
      "env LANG=$locale LC_ALL=$locale KORVANE_DEMO_BUILD='$build' bash '$source/scripts/demo.sh';
       printf ENDED; sleep 60"
    shows "Would you like to view your Stats" || fail "no question: $(screen)"
    tmux -L "$socket" send-keys -t demo y
    shows "Watching Over You" || fail "no screen: $(screen)"
    screen | grep -qF "$logo_row" || fail "the logo's cells do not show: $(screen | head -6)"
    tmux -L "$socket" send-keys -t demo x
    shows ENDED || fail "the demo did not end: $(screen)"
    bottom=$(tmux -L "$socket" capture-pane -p -e -t demo -S $((rows - 1)) -E $((rows - 1)))
    [[ $bottom == ENDED* ]] || fail "the prompt is not on a fresh line at the bottom: $(screen | tail -3)"
    [[ $bottom != *$'\e['*4[0-7]m* ]] || fail "the prompt's line has a background colour: $(cat -v <<<"$bottom")"
  done
done
echo "the demo showed the logo and ended on a fresh bottom line in the C and a UTF-8 locale," \
  "on 80x25 and 132x50"
