# shellcheck shell=bash
# The runs on which the DOS door (e2e/dos/run.sh), the Windows door and the
# ARM doors (e2e/port_compare.sh) are compared with the Linux door, and what
# may differ between their outputs. Sourced by both scripts.
#
# One run a line, its fields apart by spaces:
#   NAME         the run's name
#   STATUS       the exit status every door must end with
#   KEYS         what the caller types from the start (printf %b escapes: \x20
#                is a space), - for nothing
#   AFTER        what the caller types once the spinner shows (the line then
#                stays open until the door ends), - for nothing; "hold" keeps
#                the line open until the door ends without them. Otherwise the
#                caller's end closes once every key is sent.
#   ARGUMENT     the drop file, from the BBS's directory, - for none; options
#                before it are joined to it by commas (--charset,utf8,chain.txt)
#   BOARD        "named" when the board's name ($port_board_name) follows the
#                drop file as a second argument, - for none
#   CHANGE       what the run changes in its copy of the sample BBS (see
#                change_sample), - for nothing
#   DOS          yes when the DOS door runs it too. Under DOSBox the keys come
#                from a file whose last byte repeats for ever, so runs that
#                need keys at a moment, or a line that closes, are left out.
#                utf8: it runs there too, but its console is CP437 and it
#                ignores --charset, so its output is compared once turned into
#                UTF-8 as the other doors' line turns it (iconv from CP437).
# shellcheck disable=SC2034 # used by the scripts that source this one
port_board_name="Midnight Harbor BBS"
port_cases_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
port_cases=(
  "usage                   1 -            hold -               -     -                    yes"
  "help                    0 -            hold --help          -     -                    no"
  "version                 0 -            hold --version       -     -                    no"
  "decline                 0 q\x03\x1B\nN -    chain.txt       -     -                    yes"
  "gone_at_question        0 -            -    chain.txt       -     -                    no"
  "no_ansi                 1 -            -    chain.txt       -     no_ansi              yes"
  "drop_file_missing       2 -            -    nodes/chain.txt -     -                    yes"
  "user_list_missing       2 y            -    chain.txt       -     no_user_list         yes"
  "template_missing        2 y            -    chain.txt       -     no_template          yes"
  "screen_key_waiting      0 Y\x20        -    chain.txt       -     -                    yes"
  "screen_keys_together    0 Yx           -    chain.txt       -     -                    no"
  "screen_keys_line_open   0 Yx           hold chain.txt       -     -                    no"
  "screen_key_after_prompt 0 \r           x    chain.txt       -     -                    no"
  "template_beside_program 0 y\rx         -    chain.txt       -     template_beside_door yes"
  "door_sys_synchronet     0 yx           -    DOOR.SYS        named synchronet_door_sys  yes"
  "door_sys_mystic         0 \rx          -    DOOR.SYS        named mystic_door_sys      yes"
  "door_sys_no_ansi        1 -            -    DOOR.SYS        -     door_sys_no_ansi     yes"
  "door_sys_missing        2 -            -    nodes/door.sys  named -                    yes"
  "chain_control_bytes     0 Y\x20        -    chain.txt       -     chain_control_bytes  yes"
  "door_sys_control_bytes  0 yx           -    DOOR.SYS        named door_sys_control_bytes yes"
  "screen_utf8             0 Y\x20        -    --charset,utf8,chain.txt - -             utf8"
  "door_sys_utf8           0 yx           -    --charset,utf8,DOOR.SYS named synchronet_door_sys utf8"
  "door_sys_logged         0 yx           -    --log,korvane.log,--node,3,DOOR.SYS named synchronet_door_sys yes"
  "auto_keys_typed_at_look 0 Y\x20        hold --charset,auto,chain.txt - -             no"
  "door32_sys_mystic       0 yx           -    DOOR32.SYS      named mystic_door32_sys    yes"
  "door32_sys_alone        0 \rx          -    DOOR32.SYS      named door32_sys_alone     yes"
  "door32_sys_no_ansi      1 -            -    DOOR32.SYS      -     door32_sys_no_ansi   yes"
  "other_boards_drop_file  2 -            -    DORINFO1.DEF    -     -                    yes"
  "template_sauce          0 Y\x20        -    chain.txt       -     template_sauce       yes"
)

# The names of every run, in order.
port_case_names() {
  local entry
  for entry in "${port_cases[@]}"; do echo "${entry%% *}"; done
}

# Sets name, status, keys, after, argument, board, change and dos to the
# fields of the run NAME ("-" fields made empty), and options to the options
# joined to the drop file (an array), argument then holding the drop file
# alone; fails for a name not in the table.
port_case() {
  local entry
  for entry in "${port_cases[@]}"; do
    # shellcheck disable=SC2034 # the fields are the caller's
    read -r name status keys after argument board change dos <<<"$entry"
    [ "$name" = "$1" ] || continue
    [ "$keys" != - ] || keys=
    [ "$after" != - ] || after=
    [ "$argument" != - ] || argument=
    [ "$board" != - ] || board=
    [ "$change" != - ] || change=
    options=()
    if [[ $argument == *,* ]]; then
      IFS=, read -ra options <<<"$argument"
      argument=${options[-1]}
      unset 'options[-1]'
    fi
    return 0
  done
  return 1
}

# Makes a run's change in a copy of the sample BBS: change_sample CHANGE BBS
# [DOOR_DIRECTORY...], where the door directories are those of the doors that
# run on it.
change_sample() {
  local change=$1 bbs=$2 door
  shift 2
  case $change in
    "") ;;
    no_ansi) sed -i '14s/.*/0/' "$bbs/chain.txt" ;; # line 14: the caller has ANSI
    no_user_list) rm "$bbs/data/user.lst" ;;
    no_template) rm "$bbs/KORV.IDX" ;;
    # A board's DOOR.SYS in the BBS's directory, as a node directory holds it.
    synchronet_door_sys) cp "$bbs/synchronet/DOOR.SYS" "$bbs/DOOR.SYS" ;;
    mystic_door_sys) cp "$bbs/mystic/DOOR.SYS" "$bbs/DOOR.SYS" ;;
    door_sys_no_ansi) sed '20s/.*/NG/' "$bbs/synchronet/DOOR.SYS" >"$bbs/DOOR.SYS" ;; # line 20: graphics
    # Control bytes in the values (a clear, cursor moves, blink, BEL, BS, TAB,
    # DEL, a window title): the system name (line 22), and DOOR.SYS's alias,
    # city and phone (lines 36, 11 and 12).
    chain_control_bytes)
      sed -i "22s/.*/$(printf 'Midnight\033[2J\033[1;1H\033[5m\007\010\t\177\033]0;T\007Harbor')/" "$bbs/chain.txt"
      ;;
    door_sys_control_bytes)
      sed -e "36s/.*/$(printf 'NIGHT\033[2J\033[H\033[5m\007\010\tHWK\177')/" \
        -e "11s/.*/$(printf 'Austin\033]0;T\007, TX')/" \
        -e "12s/.*/$(printf '512\033[K\010555\177')/" "$bbs/synchronet/DOOR.SYS" >"$bbs/DOOR.SYS"
      ;;
    # Mystic's DOOR32.SYS of a local caller, with its DOOR.SYS beside it (in
    # lower case, found in any case) or alone.
    mystic_door32_sys) cp "$bbs/mystic/DOOR32.SYS" "$bbs/DOOR32.SYS" && cp "$bbs/mystic/DOOR.SYS" "$bbs/door.sys" ;;
    door32_sys_alone) cp "$bbs/mystic/DOOR32.SYS" "$bbs/DOOR32.SYS" ;;
    door32_sys_no_ansi) sed '10s/^1/0/' "$bbs/mystic/DOOR32.SYS" >"$bbs/DOOR32.SYS" ;; # line 10: emulation
    template_sauce) bash "$port_cases_dir/sauce_trailer.sh" >>"$bbs/KORV.IDX" ;; # as editors save it
    template_beside_door)
      for door in "$@"; do cp "$bbs/KORV.IDX" "$door/KORV.IDX"; done
      rm "$bbs/KORV.IDX"
      ;;
    *)
      echo "unknown change: $change" >&2
      return 2
      ;;
  esac
}

# A door's output with what may differ masked: the clock text at the top right
# of the screen (after ESC[2;65H, the cursor to column 65 of row 2), and the
# compiler and date in the usage screen's build line.
mask_output() {
  LC_ALL=C sed -E \
    -e 's/\x1B\[2;65H[0-9]{2}:[0-9]{2}\.[0-9]{2} [ap]m/\x1B[2;65Hhh:mm.ss xm/g' \
    -e 's/^Compiled with .* on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} by /Compiled with (compiler) on (date) by /' \
    "$1"
}
