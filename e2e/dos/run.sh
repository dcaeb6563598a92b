#!/usr/bin/env bash
# Runs KORVANE.EXE under DOSBox on the sample BBS in its DOS form and compares
# each run's output, byte for byte, with the Linux door's output for the same
# inputs; the clock's text is masked and the paths in messages are mapped.
# Statuses come back through an errorlevel ladder that leaves marker files,
# since DOSBox's own exit status is always 0.
#   e2e/dos/run.sh KORVANE.EXE LINUX-KORVANE SAMPLE-BBS-DIR
set -euo pipefail
exe=$(realpath "$1") linux=$(realpath "$2") sample=$(realpath "$3")
timeout_seconds=${DOS_TIMEOUT:-180}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/drive  # C: under DOSBox
mkdir -p "$drive"/{BIN,BBS/DATA,NOIDX,KEYS,OUT} "$work/linux"

# The DOS side: the door in C:\BIN beside the template, a BBS in C:\BBS.
cp "$exe" "$drive/BIN/KORVANE.EXE"
cp "$sample/KORV.IDX" "$drive/BIN/KORV.IDX"
cp "$sample/KORV.IDX" "$drive/BBS/KORV.IDX"
cp "$sample/data/user.lst" "$drive/BBS/DATA/USER.LST"
cp "$exe" "$drive/NOIDX/KORVANE.EXE"  # a door without its template

# A drop file from the sample's, with line 18 (the data directory) and line 14
# (ANSI) as given, the other paths in DOS form, and CR LF line ends.
drop_file() {  # data-directory ansi-flag
  awk -v data="$1" -v ansi="$2" '
    NR == 14 { $0 = ansi } NR == 17 { $0 = "C:\\BBS\\GFILES\\" } NR == 18 { $0 = data }
    NR == 19 { $0 = "C:\\BBS\\INST-001.LOG" } { printf "%s\r\n", $0 }' "$sample/chain.txt"
}
drop_file 'C:\BBS\DATA\' 1 >"$drive/BBS/CHAIN.TXT"
drop_file 'C:\BBS\NODATA\' 1 >"$drive/BBS/NOLIST.TXT"
drop_file 'C:\BBS\DATA\' 0 >"$drive/BBS/NOANSI.TXT"

# The sample DOOR.SYS files as the boards write them (Synchronet's with LF
# line ends, Mystic's with CR LF), and Synchronet's for a caller without ANSI.
door_sys() {  # board directory [graphics mode]
  mkdir -p "$2"
  if [ -n "${3:-}" ]; then
    awk -v mode="$3" 'NR == 20 { $0 = mode } { printf "%s\n", $0 }' "$sample/$1/DOOR.SYS" >"$2/DOOR.SYS"
  else
    cp "$sample/$1/DOOR.SYS" "$2/DOOR.SYS"
  fi
}
for side in "$drive/BBS" "$work/linux/bbs"; do
  door_sys synchronet "$side/SBBS"
  door_sys mystic "$side/MYSTIC"
  door_sys synchronet "$side/NOANSI" NG
done

# The same for Linux: the data directory mapped, everything else as for DOS.
mkdir -p "$work/linux/bbs/data" "$work/linux/noidx"
cp "$sample/KORV.IDX" "$work/linux/bbs/KORV.IDX"
cp "$sample/data/user.lst" "$work/linux/bbs/data/user.lst"
cp "$sample/data/user.lst" "$work/linux/bbs/data/USER.LST"
cp "$linux" "$work/linux/noidx/korvane"
linux_data=$work/linux/bbs/data/
linux_nodata=$work/linux/bbs/nodata/
drop_file "$linux_data" 1 >"$work/linux/bbs/CHAIN.TXT"
drop_file "$linux_nodata" 1 >"$work/linux/bbs/NOLIST.TXT"
drop_file "$linux_data" 0 >"$work/linux/bbs/NOANSI.TXT"

# Keys: DOSBox repeats a redirected file's last byte, so each ends with the
# run's final key.
printf 'n' >"$drive/KEYS/NO.KEY"
printf 'yx' >"$drive/KEYS/YES.KEY"
printf 'x' >"$drive/KEYS/NONE.KEY"

# Each case: name, expected status, directory, program, drop file, keys, and
# "named" when the board's name follows the drop file.
board_name="Midnight Harbor BBS"
cases=(
  "USAGE    1 BBS   BIN   -           NONE"
  "DECLINE  0 BBS   BIN   CHAIN.TXT   NO"
  "WHOLE    0 BBS   BIN   CHAIN.TXT   YES"
  "NOANSI   1 BBS   BIN   NOANSI.TXT  YES"
  "NODROP   2 BBS   BIN   MISSING.TXT YES"
  "NOLIST   2 BBS   BIN   NOLIST.TXT  YES"
  "NOIDX    2 NOIDX NOIDX CHAIN.TXT   YES"
  "DOORSYS  0 BBS   BIN   SBBS\DOOR.SYS   YES named"
  "MYSTIC   0 BBS   BIN   MYSTIC\DOOR.SYS YES named"
  "DSNOANSI 1 BBS   BIN   NOANSI\DOOR.SYS YES"
  "DSNODROP 2 BBS   BIN   NONE\DOOR.SYS   YES named"
)

{
  echo '@echo off'
  for entry in "${cases[@]}"; do
    read -r name _ directory program drop keys board <<<"$entry"
    argument=""
    [ "$drop" = - ] || argument="C:\\BBS\\$drop"
    [ -z "$board" ] || argument="$argument \"$board_name\""
    echo "cd \\$directory"
    echo "C:\\$program\\KORVANE.EXE $argument <C:\\KEYS\\$keys.KEY >C:\\OUT\\$name.OUT"
    # DOSBox opens a line's redirection before it tests the IF, so the markers
    # are directories.
    for level in 1 2 3 4; do echo "if errorlevel $level md C:\\OUT\\$name.E$level"; done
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

# The clock's text "hh:mm.ss am" differs between runs.
mask() { LC_ALL=C sed -E 's/[0-9]{2}:[0-9]{2}\.[0-9]{2} [ap]m/hh:mm.ss xm/g' "$1"; }

failures=0
for entry in "${cases[@]}"; do
  read -r name want directory program drop keys board <<<"$entry"
  status=0
  for level in 1 2 3 4; do [ -e "$drive/OUT/$name.E$level" ] && status=$level; done

  # The Linux door, for the same inputs.
  linux_program=$linux
  [ "$program" = NOIDX ] && linux_program=$work/linux/noidx/korvane
  linux_cwd=$work/linux/bbs
  [ "$directory" = NOIDX ] && linux_cwd=$work/linux/noidx
  arguments=()
  [ "$drop" = - ] || arguments=("$work/linux/bbs/${drop//\\//}")
  [ -z "$board" ] || arguments+=("$board_name")
  set +e
  (cd "$linux_cwd" && "$linux_program" "${arguments[@]}" <"$drive/KEYS/$keys.KEY" >"$work/$name.linux" \
    2>"$work/$name.sysop")  # what it tells the sysop, which the DOS door has no place for
  linux_status=$?
  set -e

  # Paths in messages, mapped from DOS to Linux.
  mask "$drive/OUT/$name.OUT" |
    LC_ALL=C sed -e "s|C:\\\\BBS\\\\NODATA\\\\|$linux_nodata|g" \
                 -e "s|C:\\\\BBS\\\\MISSING.TXT|$work/linux/bbs/MISSING.TXT|g" \
                 -e "s|C:\\\\BBS\\\\NONE\\\\DOOR.SYS|$work/linux/bbs/NONE/DOOR.SYS|g" >"$work/$name.dos"
  mask "$work/$name.linux" >"$work/$name.expected"

  verdict=ok
  if [ "$status" != "$want" ] || [ "$linux_status" != "$want" ]; then
    verdict="FAIL: status $status under DOS, $linux_status on Linux, $want wanted"
  elif ! cmp -s "$work/$name.dos" "$work/$name.expected"; then
    verdict="FAIL: output differs from the Linux door's"
    cmp "$work/$name.dos" "$work/$name.expected" || true
  fi
  printf '%-8s status %s, %6s bytes: %s\n' "$name" "$status" "$(stat -c %s "$drive/OUT/$name.OUT")" "$verdict"
  [ "$verdict" = ok ] || failures=$((failures + 1))
  if [ "$verdict" != ok ] && [ -n "${DOS_KEEP:-}" ]; then
    mkdir -p "$DOS_KEEP"; cp "$work/$name".{dos,expected} "$DOS_KEEP/"
  fi
done
echo "dos: $((${#cases[@]} - failures)) passed, $failures failed"
[ "$failures" -eq 0 ] || exit 1
echo "All DOS runs agree with the Linux door"
