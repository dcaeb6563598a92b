#!/usr/bin/env bash
# Runs KORVANE.EXE under DOSBox on copies of the sample BBS in DOS form, one for
# each run of e2e/port_cases.sh that DOS takes, and compares each run's output,
# byte for byte, with the Linux door's output for the same inputs; the clock's
# text is masked and the paths in messages are mapped. Statuses come back
# through an errorlevel ladder that leaves marker files, since DOSBox's own
# exit status is always 0.
#   e2e/dos/run.sh KORVANE.EXE LINUX-KORVANE SAMPLE-BBS-DIR
set -euo pipefail
exe=$(realpath "$1") linux=$(realpath "$2") sample=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
# shellcheck source=e2e/port_cases.sh
source "$here/../port_cases.sh"
timeout_seconds=${DOS_TIMEOUT:-180}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/drive # C: under DOSBox
mkdir -p "$drive"/{KEYS,OUT}

# A drop file in DOS form: lines 17 (text files) and 19 (the log) under the
# BBS's DOS directory, line 18 the data directory given, CR LF line ends.
dos_drop_file() { # drop-file dos-bbs-directory data-directory
  # The paths go through the environment: awk would read escapes in -v values.
  bbs=$2 data=$3 awk '
    NR == 17 { $0 = ENVIRON["bbs"] "GFILES\\" } NR == 18 { $0 = ENVIRON["data"] }
    NR == 19 { $0 = ENVIRON["bbs"] "INST-001.LOG" } { printf "%s\r\n", $0 }' "$1"
}
# A path from the BBS's directory in DOS form.
dos_path() { printf '%s' "${1//\//\\}"; }

# Run n (of those DOS takes) has C:\Cn: BBS, a copy of the sample with the
# run's change made, and DOOR, the door's own directory. The Linux door runs
# on the same files in $work/cn, its drop file the DOS one with the data
# directory mapped to its own.
runs=()
for name in $(port_case_names); do
  port_case "$name"
  [ "$dos" = yes ] || [ "$dos" = utf8 ] || continue
  runs+=("$name")
  n=${#runs[@]}
  linux_case=$work/c$n dos_case=$drive/C$n dos_bbs="C:\\C$n\\BBS\\"
  mkdir -p "$linux_case/door" "$dos_case"
  cp -r "$sample" "$linux_case/bbs"
  change_sample "$change" "$linux_case/bbs" "$linux_case/door"
  cp -r "$linux_case/bbs" "$dos_case/BBS"
  cp -r "$linux_case/door" "$dos_case/DOOR"
  cp "$exe" "$dos_case/DOOR/KORVANE.EXE"
  cp "$linux" "$linux_case/door/korvane"
  dos_drop_file "$linux_case/bbs/chain.txt" "$dos_bbs" "${dos_bbs}DATA\\" >"$dos_case/BBS/chain.txt"
  dos_drop_file "$linux_case/bbs/chain.txt" "$dos_bbs" "$linux_case/bbs/data/" >"$work/chain.txt"
  mv "$work/chain.txt" "$linux_case/bbs/chain.txt"
  printf '%b' "$keys" >"$drive/KEYS/C$n.KEY"
done

{
  echo '@echo off'
  for n in $(seq ${#runs[@]}); do
    port_case "${runs[n - 1]}"
    echo "cd \\C$n\\BBS"
    named="" given=""
    [ -z "$board" ] || named=" \"$port_board_name\""
    [ ${#options[@]} -eq 0 ] || given="${options[*]} "
    # These runs are on standard I/O: a DOOR.SYS's COM1: would take the port.
    [ "$(basename "$argument")" != DOOR.SYS ] || given="--stdio $given"
    echo "C:\\C$n\\DOOR\\KORVANE.EXE $given$(dos_path "$argument")$named <C:\\KEYS\\C$n.KEY >C:\\OUT\\C$n.OUT"
    # DOSBox opens a line's redirection before it tests the IF, so the markers
    # are directories.
    for level in 1 2 3 4; do echo "if errorlevel $level md C:\\OUT\\C$n.E$level"; done
  done
  echo 'echo done>C:\OUT\DONE'
} | sed 's/$/\r/' >"$drive/TESTS.BAT"

cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
core=normal
cputype=386
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$drive"
c:
call C:\\TESTS.BAT
exit
CONF

started=$(date +%s)
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$work \
  timeout -k 5 "$timeout_seconds" dosbox -conf "$work/dosbox.conf" -exit >"$work/dosbox.log" 2>&1 || true
echo "DOSBox ran for $(($(date +%s) - started)) s"
if [ ! -e "$drive/OUT/DONE" ]; then
  echo "FAIL: DOSBox did not finish its runs"; cat "$work/dosbox.log"; exit 1
fi

# The text as a sed pattern that matches it literally.
literal() { printf '%s' "$1" | LC_ALL=C sed 's/[][\.*^$|]/\\&/g'; }

failures=0
for n in $(seq ${#runs[@]}); do
  port_case "${runs[n - 1]}"
  output=$drive/OUT/C$n.OUT
  dos_status=0
  for level in 1 2 3 4; do [ -e "$drive/OUT/C$n.E$level" ] && dos_status=$level; done

  # The Linux door, for the same inputs.
  arguments=("${options[@]}")
  [ -z "$argument" ] || arguments+=("$argument")
  [ -z "$board" ] || arguments+=("$port_board_name")
  set +e
  # Its line to the sysop's log (DOS writes none) kept out of this report.
  (cd "$work/c$n/bbs" && "$work/c$n/door/korvane" "${arguments[@]}" <"$drive/KEYS/C$n.KEY" >"$work/$n.linux" 2>"$work/$n.log")
  linux_status=$?
  set -e

  # Paths in messages, mapped from DOS to Linux: the data directory's and the
  # drop file's.
  mapped=(-e "s|$(literal "C:\\C$n\\BBS\\DATA\\")|$work/c$n/bbs/data/|g")
  [ -z "$argument" ] || mapped+=(-e "s|$(literal "$(dos_path "$argument")")|$argument|g")
  compared=$output
  if [ "$dos" = utf8 ]; then # CP437 on its console, whatever --charset says
    compared=$work/$n.dos-utf8
    iconv -f CP437 -t UTF-8 "$output" >"$compared"
  fi
  mask_output "$compared" | LC_ALL=C sed "${mapped[@]}" >"$work/$n.dos"
  mask_output "$work/$n.linux" >"$work/$n.expected"

  verdict=ok
  if [ "$dos_status" != "$status" ] || [ "$linux_status" != "$status" ]; then
    verdict="FAIL: status $dos_status under DOS, $linux_status on Linux, $status wanted"
  elif ! cmp -s "$work/$n.dos" "$work/$n.expected"; then
    verdict="FAIL: output differs from the Linux door's"
    cmp "$work/$n.dos" "$work/$n.expected" || true
  fi
  printf '%-24s status %s, %6s bytes: %s\n' "$name" "$dos_status" "$(stat -c %s "$output")" "$verdict"
  [ "$verdict" = ok ] || failures=$((failures + 1))
  if [ "$verdict" != ok ] && [ -n "${DOS_KEEP:-}" ]; then
    mkdir -p "$DOS_KEEP"
    cp "$work/$n.dos" "$DOS_KEEP/$name.dos"
    cp "$work/$n.expected" "$DOS_KEEP/$name.expected"
  fi
done
echo "dos: $((${#runs[@]} - failures)) passed, $failures failed"
[ "$failures" -eq 0 ] || exit 1
echo "All DOS runs agree with the Linux door"
