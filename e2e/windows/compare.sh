#!/usr/bin/env bash
# Runs the Windows door under Wine and the Linux door side by side on a copy of
# the sample BBS, with the same files and the same keys over pipes, and
# compares what they write byte for byte (the clock text masked) and how they
# end.
#
#   compare.sh WINDOWS_DOOR LINUX_DOOR SAMPLE_BBS WINEPREFIX CASE...
#
# Each CASE is one run (see `cases` below); with `all`, every one. Prints one
# line per case and "N passed, M failed" at the end; fails when any differ.
set -euo pipefail
windows_door=$(realpath "$1") linux_door=$(realpath "$2") sample=$(realpath "$3") prefix=$(realpath -m "$4")
shift 4
here=$(dirname "$(realpath "$0")")

cases=(usage help version decline gone_at_question no_ansi drop_file_missing user_list_missing
  template_missing screen_key_waiting screen_key_after_prompt template_beside_program
  door_sys_synchronet door_sys_mystic door_sys_no_ansi door_sys_missing)
[ "$*" = all ] && set -- "${cases[@]}"

work=$(mktemp -d)
trap '[ -n "${KORVANE_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT

# Generous: the first Wine start in a fresh prefix takes tens of seconds.
run_limit=180

# Runs one door in DIR with the keys given:
#   door_run NAME DIR KEYS_BEFORE KEYS_AFTER_PROMPT ARGUMENT...
# KEYS_BEFORE go out at the start; KEYS_AFTER_PROMPT, when not empty, once the
# spinning prompt shows; then the caller's end of the line closes. With "hold"
# for KEYS_AFTER_PROMPT the line stays open until the door ends. Leaves the
# output in $work/NAME.out, what it told the sysop on stderr in
# $work/NAME.log and the exit status in $work/NAME.status.
door_run() {
  local name=$1 dir=$2 before=$3 after=$4
  shift 4
  local command
  if [ "$name" = windows ]; then
    command=(bash "$here/wine.sh" "$prefix" "$work/windows/korvane.exe" "$@")
  else
    command=("$work/linux/korvane" "$@")
  fi
  local keys=$work/$name.keys out=$work/$name.out
  mkfifo "$keys"
  : >"$out"
  # Output through a pipe too, as a BBS reads it (a door may hold back
  # output to a file until its end).
  (
    cd "$dir"
    timeout "$run_limit" "${command[@]}" <"$keys" 2>"$work/$name.log" | cat >"$out"
    exit "${PIPESTATUS[0]}"
  ) &
  local door=$!
  exec {line}>"$keys"
  printf '%b' "$before" >&"$line"
  local status=0
  if [ "$after" = hold ]; then
    wait "$door" || status=$?
  elif [ -n "$after" ]; then
    local waited=0
    until grep -qa 'Slap Any Key' "$out"; do
      sleep 0.1
      waited=$((waited + 1))
      [ "$waited" -lt $((run_limit * 10)) ] || break
    done
    sleep 0.3 # well inside the first turn of the spinner
    printf '%b' "$after" >&"$line"
  fi
  exec {line}>&-
  [ "$after" = hold ] || wait "$door" || status=$?
  echo "$status" >"$work/$name.status"
}

# What may differ: the clock text at the top right of the screen, and the
# compiler and date in the usage screen's build line.
masked() {
  LC_ALL=C sed -E \
    -e 's/\x1B\[2;65H[0-9]{2}:[0-9]{2}\.[0-9]{2} [ap]m/\x1B[2;65Hhh:mm.ss xm/g' \
    -e 's/^Compiled with .* on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} by /Compiled with (compiler) on (date) by /' \
    "$1"
}

# A fresh copy of the sample BBS and of both doors for each case.
setup() {
  rm -rf "$work/bbs" "$work/linux" "$work/windows" "$work"/*.keys
  mkdir -p "$work/linux" "$work/windows"
  cp -r "$sample" "$work/bbs"
  cp "$linux_door" "$work/linux/korvane"
  cp "$windows_door" "$work/windows/korvane.exe"
}

# Runs both doors at once on the same BBS and compares them.
#   both CASE EXPECTED_STATUS KEYS_BEFORE KEYS_AFTER_PROMPT ARGUMENT...
both() {
  local case=$1 expected=$2
  shift 2
  door_run linux "$work/bbs" "$@" &
  local linux=$!
  door_run windows "$work/bbs" "$@" &
  local windows=$!
  wait "$linux" "$windows"
  local linux_status windows_status
  linux_status=$(cat "$work/linux.status") windows_status=$(cat "$work/windows.status")
  masked "$work/linux.out" >"$work/linux.masked"
  masked "$work/windows.out" >"$work/windows.masked"
  local problems=()
  [ "$linux_status" = "$expected" ] || problems+=("the Linux door ended with $linux_status, not $expected")
  [ "$windows_status" = "$linux_status" ] ||
    problems+=("the Windows door ended with $windows_status, the Linux door with $linux_status")
  [ -s "$work/linux.out" ] || [[ "$case" == *no_ansi ]] || problems+=("the Linux door wrote nothing")
  if ! cmp -s "$work/linux.masked" "$work/windows.masked"; then
    problems+=("the output differs ($(stat -c %s "$work/windows.out") bytes from Windows," \
      "$(stat -c %s "$work/linux.out") from Linux); first differences (offset, octal Linux, Windows):")
    problems+=("$(cmp -l "$work/linux.masked" "$work/windows.masked" 2>&1 | head -5 || true)")
  fi
  # A file that is missing is named in the sysop's log, with a reason in
  # each system's words; a run without one leaves nothing there.
  local door told
  for door in linux windows; do
    told=$(tr -d '\r' <"$work/$door.log" | grep -a '^korvane:' || true)
    if [[ "$case" == *_missing ]]; then
      [[ "$told" == "korvane: cannot open "*": "?* ]] ||
        problems+=("the $door door told the sysop \"$told\", not why the file did not open")
    elif [ -n "$told" ]; then
      problems+=("the $door door told the sysop \"$told\"")
    fi
  done
  if [ ${#problems[@]} -eq 0 ]; then
    echo "PASS $case: $(stat -c %s "$work/linux.out") bytes alike, status $linux_status"
    passed=$((passed + 1))
  else
    echo "FAIL $case:"
    printf '  %s\n' "${problems[@]}"
    failed=$((failed + 1))
  fi
}

passed=0 failed=0
for case in "$@"; do
  setup
  bbs=$work/bbs
  case $case in
    usage) both "$case" 1 "" hold ;;
    help) both "$case" 0 "" hold --help ;;
    version) both "$case" 0 "" hold --version ;;
    decline) both "$case" 0 'q\x03\x1B\nN' "" chain.txt ;;
    gone_at_question) both "$case" 0 "" "" chain.txt ;;
    no_ansi)
      sed -i '14s/.*/0/' "$bbs/chain.txt"
      both "$case" 1 "" "" chain.txt
      ;;
    drop_file_missing) both "$case" 2 "" "" nodes/chain.txt ;;
    user_list_missing)
      rm "$bbs/data/user.lst"
      both "$case" 2 y "" chain.txt
      ;;
    template_missing)
      rm "$bbs/KORV.IDX"
      both "$case" 2 y "" chain.txt
      ;;
    screen_key_waiting) both "$case" 0 'Y ' "" chain.txt ;;
    screen_key_after_prompt) both "$case" 0 '\r' x chain.txt ;;
    template_beside_program)
      cp "$bbs/KORV.IDX" "$work/linux/KORV.IDX"
      mv "$bbs/KORV.IDX" "$work/windows/KORV.IDX"
      both "$case" 0 'y\r' "" chain.txt
      ;;
    door_sys_synchronet) both "$case" 0 y x synchronet/DOOR.SYS "Midnight Harbor BBS" ;;
    door_sys_mystic) both "$case" 0 '\r' x mystic/DOOR.SYS "Driftwood Cove BBS" ;;
    door_sys_no_ansi)
      sed -i '20s/.*/NG/' "$bbs/synchronet/DOOR.SYS"
      both "$case" 1 "" "" synchronet/DOOR.SYS
      ;;
    door_sys_missing) both "$case" 2 "" "" nodes/door.sys ;;
    *)
      echo "unknown case: $case (cases: ${cases[*]})" >&2
      exit 2
      ;;
  esac
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
