#!/usr/bin/env bash
# Runs a port of the door (the Windows door under Wine, an ARM door under
# qemu) and the Linux door side by side on a copy of the sample BBS, with the
# same files and the same keys over pipes, and compares what they write byte
# for byte (the clock text masked) and how they end.
#
#   port_compare.sh PORT PORT_DOOR LINUX_DOOR SAMPLE_BBS [--runs=N] CASE... -- RUNNER...
#
# PORT names the port in what is printed (Windows, arm64); RUNNER is the
# command that runs PORT_DOOR, given after it with the door's arguments:
# `bash e2e/windows/wine.sh PREFIX`, `qemu-aarch64`. Each CASE is one run of
# e2e/port_cases.sh; with `all`, every one. With --runs=N the port's door runs N times on each case, 8 at a time, and every
# run is compared with the one Linux run: for races that show once in hundreds
# of runs. Prints one line per case and "N passed, M failed" at the end; fails
# when any differ.
set -euo pipefail
port=$1 port_door=$(realpath "$2") linux_door=$(realpath "$3") sample=$(realpath "$4")
shift 4
runs=1
case ${1:-} in --runs=*)
  runs=${1#--runs=}
  shift
  ;;
esac
cases=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  cases+=("$1")
  shift
done
[ $# -gt 1 ] || { echo "no command to run the $port door after --" >&2; exit 2; }
runner=("${@:2}")
set -- "${cases[@]}"
here=$(dirname "$(realpath "$0")")
# shellcheck source=e2e/port_cases.sh
source "$here/port_cases.sh"
[ "$*" = all ] && mapfile -t cases < <(port_case_names) && set -- "${cases[@]}"

work=$(mktemp -d)
trap '[ -n "${KORVANE_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT

# Generous: the first Wine start in a fresh prefix takes tens of seconds.
run_limit=180
port_file=$(basename "$port_door")

# Runs one door in DIR with the keys given:
#   door_run NAME DIR KEYS_BEFORE KEYS_AFTER_PROMPT ARGUMENT...
# KEYS_BEFORE go out at the start; KEYS_AFTER_PROMPT, when not empty, once the
# spinning prompt shows, and the line stays open until the door ends; with
# "hold" for KEYS_AFTER_PROMPT it stays open without them. Otherwise the
# caller's end of the line closes once KEYS_BEFORE are sent. Leaves the
# output in $work/NAME.out, what it told the sysop on stderr in
# $work/NAME.log and the exit status in $work/NAME.status.
door_run() {
  local name=$1 dir=$2 before=$3 after=$4
  shift 4
  local command
  if [[ $name == port* ]]; then
    command=("${runner[@]}" "$work/port/$port_file" "$@")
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
    # The key ends the screen after the pass; the line stays open meanwhile,
    # or its end would cut the pass short.
    wait "$door" || status=$?
  fi
  exec {line}>&-
  [ -n "$after" ] || wait "$door" || status=$?
  echo "$status" >"$work/$name.status"
}


# A fresh copy of the sample BBS and of both doors for each case.
setup() {
  rm -rf "$work/bbs" "$work/linux" "$work/port" "$work"/*.keys "$work"/port*.*
  mkdir -p "$work/linux" "$work/port"
  cp -r "$sample" "$work/bbs"
  cp "$linux_door" "$work/linux/korvane"
  cp "$port_door" "$work/port/$port_file"
}

# What differs between the Linux run and the port's run NAME, into the
# array `problems`.
#   differences NAME EXPECTED_STATUS CASE
differences() {
  local name=$1 expected=$2 case=$3
  local linux_status port_status
  linux_status=$(cat "$work/linux.status") port_status=$(cat "$work/$name.status")
  mask_output "$work/$name.out" >"$work/$name.masked"
  problems=()
  [ "$linux_status" = "$expected" ] || problems+=("the Linux door ended with $linux_status, not $expected")
  [ "$port_status" = "$linux_status" ] ||
    problems+=("the $port door ended with $port_status, the Linux door with $linux_status")
  [ -s "$work/linux.out" ] || [[ "$case" == *no_ansi ]] || [ "$case" = other_boards_drop_file ] ||
    problems+=("the Linux door wrote nothing")
  if ! cmp -s "$work/linux.masked" "$work/$name.masked"; then
    problems+=("the output differs ($(stat -c %s "$work/$name.out") bytes from $port," \
      "$(stat -c %s "$work/linux.out") from Linux); first differences (offset, octal Linux, $port):")
    problems+=("$(cmp -l "$work/linux.masked" "$work/$name.masked" 2>&1 | head -5 || true)")
  fi
  # What Wine, qemu or the door wrote on stderr, when the run went wrong.
  if [ ${#problems[@]} -gt 0 ] && [ -s "$work/$name.log" ]; then
    problems+=("its stderr: $(head -c 400 "$work/$name.log" | tr -d '\r')")
  fi
  # A file that is missing is named in the sysop's log, with a reason in
  # each system's words; another board's drop file gets the same line
  # everywhere; any other run leaves nothing there.
  local door told
  for door in linux "$name"; do
    told=$(tr -d '\r' <"$work/$door.log" | grep -a '^korvane:' || true)
    if [[ "$case" == *_missing ]]; then
      [[ "$told" == "korvane: cannot open "*": "?* ]] ||
        problems+=("the $door door told the sysop \"$told\", not why the file did not open")
    elif [ "$case" = other_boards_drop_file ]; then
      # Another board's drop file: the sysop is pointed to DOOR.SYS.
      [[ "$told" == "korvane: DORINFO1.DEF is a drop file the door does not read: give it DOOR.SYS"* ]] ||
        problems+=("the $door door told the sysop \"$told\", not to give it DOOR.SYS")
    elif [ -n "$told" ]; then
      problems+=("the $door door told the sysop \"$told\"")
    fi
  done
}

# Runs both doors at once on the same BBS and compares them; with --runs, the
# port's door that many times.
#   both CASE EXPECTED_STATUS KEYS_BEFORE KEYS_AFTER_PROMPT ARGUMENT...
both() {
  local case=$1 expected=$2
  shift 2
  door_run linux "$work/bbs" "$@" &
  local run
  for ((run = 1; run <= runs; run++)); do
    while [ "$(jobs -rp | wc -l)" -ge 8 ]; do wait -n; done
    door_run "port$run" "$work/bbs" "$@" &
  done
  wait
  mask_output "$work/linux.out" >"$work/linux.masked"
  local differing=0 first=()
  for ((run = 1; run <= runs; run++)); do
    differences "port$run" "$expected" "$case"
    if [ ${#problems[@]} -gt 0 ]; then
      differing=$((differing + 1))
      [ ${#first[@]} -gt 0 ] || first=("${problems[@]}")
    fi
  done
  local times=""
  [ "$runs" -eq 1 ] || times=" in $runs runs"
  if [ "$differing" -eq 0 ]; then
    echo "PASS $case: $(stat -c %s "$work/linux.out") bytes alike, status $(cat "$work/linux.status")$times"
    passed=$((passed + 1))
  else
    echo "FAIL $case: $differing of $runs runs differ; the first:"
    printf '  %s\n' "${first[@]}"
    failed=$((failed + 1))
  fi
}

passed=0 failed=0
for case in "$@"; do
  if ! port_case "$case"; then
    echo "unknown case: $case (cases: $(port_case_names | tr '\n' ' '))" >&2
    exit 2
  fi
  setup
  change_sample "$change" "$work/bbs" "$work/linux" "$work/port"
  arguments=("${options[@]}")
  [ -z "$argument" ] || arguments+=("$argument")
  [ -z "$board" ] || arguments+=("$port_board_name")
  both "$case" "$status" "$keys" "$after" "${arguments[@]}"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
