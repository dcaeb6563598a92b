#!/usr/bin/env bash
# Runs KORVANE.EXE under DOSBox with COM1 on a loopback TCP socket that the
# test plays the caller on (e2e/dos/serial_caller.py), the door started with
# no redirection and a DOOR.SYS naming COM1:, once through the UART directly
# once through the tests' own FOSSIL driver (fossil.asm, loaded first), and
# once through that driver reporting carrier detect, which DOSBox never raises,
# once on a CHAIN.TXT whose line 21 names COM1, and once with the keys of
# DOSBox's own keyboard (keys.asm types them) ending the spinner.
# The bytes on the socket are compared with the Linux door's on its line for
# the same play; hangups at the question and at the spinner must end the door.
#   e2e/dos/serial.sh KORVANE.EXE LINUX-KORVANE SAMPLE-BBS-DIR
set -euo pipefail
exe=$(realpath "$1") linux=$(realpath "$2") sample=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
# shellcheck source=e2e/port_cases.sh
source "$here/../port_cases.sh"
caller=$here/serial_caller.py
plays=(screen decline silence hangup_question hangup_spinner)
variants=(uart fossil carrier chain local)
# The plays of a variant: with carrier, those that its hangup ends.
variant_plays() {
  case $1 in
    carrier) echo screen hangup_question hangup_spinner ;;
    chain) echo screen ;;
    local) echo local_key ;;
    *) echo "${plays[@]}" ;;
  esac
}
# A CHAIN.TXT naming COM1 (line 21) with the data directory given (line 18),
# CR LF line ends.
chain_txt() { # sample-chain.txt data-directory
  data=$2 awk 'NR == 18 { $0 = ENVIRON["data"] } NR == 21 { $0 = "1" }
    { sub(/\r$/, ""); printf "%s\r\n", $0 }' "$1"
}

work=$(mktemp -d)
dosboxes=()
cleanup() {
  local pid
  for pid in "${dosboxes[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

nasm -f bin -o "$work/FOSSIL.COM" "$here/fossil.asm"
nasm -f bin -DCARRIER -o "$work/CARRIER.COM" "$here/fossil.asm"
nasm -f bin -o "$work/KEYS.COM" "$here/keys.asm"

# The Linux door's line for the plays it can be compared on.
mkdir -p "$work/linux"
cp -r "$sample" "$work/linux/bbs"
change_sample synchronet_door_sys "$work/linux/bbs"
for play in screen decline; do
  (cd "$work/linux/bbs" && python3 "$caller" spawn "$play" "$work/linux/$play.out" -- \
    "$linux" DOOR.SYS "$port_board_name")
  mask_output "$work/linux/$play.out" >"$work/linux/$play.masked"
done
chain_txt "$sample/chain.txt" "$work/linux/bbs/data/" >"$work/linux/bbs/chain.txt"
(cd "$work/linux/bbs" && python3 "$caller" spawn screen "$work/linux/chain.out" -- "$linux" chain.txt)
mask_output "$work/linux/chain.out" >"$work/linux/chain-screen.masked"

# One DOSBox a play and a way to the port, all at once.
started=$(date +%s)
for variant in "${variants[@]}"; do
  for play in $(variant_plays "$variant"); do
    run=$work/$variant-$play drive=$work/$variant-$play/drive
    mkdir -p "$drive/DOOR"
    cp -r "$work/linux/bbs" "$drive/BBS"
    cp "$exe" "$drive/DOOR/KORVANE.EXE"
    driver=FOSSIL.COM
    [ "$variant" != carrier ] || driver=CARRIER.COM
    cp "$work/$driver" "$drive/FOSSIL.COM"
    cp "$work/KEYS.COM" "$drive/KEYS.COM"
    command="C:\\DOOR\\KORVANE.EXE DOOR.SYS \"$port_board_name\""
    if [ "$variant" = chain ]; then
      chain_txt "$sample/chain.txt" 'C:\BBS\DATA\' >"$drive/BBS/chain.txt"
      command='C:\DOOR\KORVANE.EXE CHAIN.TXT'
    fi
    {
      echo '@echo off'
      case $variant in
        fossil | carrier) echo 'C:\FOSSIL.COM' ;;
        local) echo 'C:\KEYS.COM' ;;
      esac
      echo 'cd \BBS'
      echo "$command"
      for level in 1 2 3 4; do echo "if errorlevel $level md C:\\E$level"; done
      echo 'echo done>C:\DONE'
    } | sed 's/$/\r/' >"$drive/TESTS.BAT"
    python3 "$caller" listen "$run/port" "$drive/DONE" "$play" "$run/out" >"$run/caller.log" 2>&1 &
    echo $! >"$run/caller.pid"
    for _ in $(seq 100); do [ -e "$run/port" ] && break; sleep 0.05; done
    # DOSBox stays at its prompt once the batch is done: the caller reads the
    # door's last bytes before DOSBox is stopped.
    cat >"$run/dosbox.conf" <<CONF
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
[serial]
serial1=nullmodem server:127.0.0.1 port:$(cat "$run/port") transparent:1
[autoexec]
mount c "$drive"
c:
call C:\\TESTS.BAT
CONF
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$run \
      timeout -k 5 150 dosbox -conf "$run/dosbox.conf" >"$run/dosbox.log" 2>&1 &
    dosboxes+=($!)
  done
done

failures=0 count=0
for variant in "${variants[@]}"; do
  for play in $(variant_plays "$variant"); do
    run=$work/$variant-$play drive=$work/$variant-$play/drive
    caller_status=0
    wait "$(cat "$run/caller.pid")" || caller_status=$?
    # A hangup leaves the door to notice it; it ends within seconds.
    for _ in $(seq 200); do [ -e "$drive/DONE" ] && break; sleep 0.1; done
    status=0
    for level in 1 2 3 4; do [ -e "$drive/E$level" ] && status=$level; done
    verdict=ok
    if [ "$caller_status" != 0 ]; then
      verdict="FAIL: the caller's play: $(tail -1 "$run/caller.log")"
    elif [ ! -e "$drive/DONE" ]; then
      verdict="FAIL: the door did not end"
    elif [ "$status" != 0 ]; then
      verdict="FAIL: status $status, 0 wanted"
    else
      mask_output "$run/out" >"$run/masked"
      case $play in
        screen | decline)
          expected=$work/linux/$play.masked
          [ "$variant" != chain ] || expected=$work/linux/chain-screen.masked
          cmp -s "$run/masked" "$expected" ||
            verdict="FAIL: the line's bytes differ from the Linux door's ($(cmp "$run/masked" "$expected" 2>&1 | head -1))"
          ;;
        silence | local_key) # the screen, the spinner's turns until the key, its end
          spinner=$(printf '\033[1;34;40m')
          before=$(LC_ALL=C grep -boaF "$spinner" "$work/linux/screen.masked" | head -1 | cut -d: -f1)
          if ! cmp -s <(head -c "$before" "$run/masked") <(head -c "$before" "$work/linux/screen.masked") ||
            ! cmp -s <(tail -c 8 "$run/masked") <(tail -c 8 "$work/linux/screen.masked") ||
            [ "$(stat -c %s "$run/masked")" -lt "$(stat -c %s "$work/linux/screen.masked")" ] ||
            ! grep -qF "$spinner" "$run/masked"; then
            verdict="FAIL: not the screen with the spinner turning until the key"
          fi
          ;;
      esac
    fi
    printf '%-8s %-16s %6s bytes: %s\n' "$variant" "$play" "$(stat -c %s "$run/out" 2>/dev/null || echo 0)" "$verdict"
    count=$((count + 1))
    [ "$verdict" = ok ] || failures=$((failures + 1))
  done
done
echo "DOSBox on the serial line ran for $(($(date +%s) - started)) s"
echo "dos serial: $((count - failures)) passed, $failures failed"
[ "$failures" -eq 0 ] || exit 1
echo "The DOS door's serial line agrees with the Linux door's"
