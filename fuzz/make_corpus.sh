#!/usr/bin/env bash
# Makes the fuzz targets' seed corpus in fuzz/corpus/<target>/ from the sample
# BBS in examples/ (when it is there) and from small hand-made inputs that
# reach each reader's edges. Run it again after the sample BBS changes, and
# commit the result.
#
# Input layouts (see each target's source):
#   dropfile: the drop file itself
#   doorsys:  a DOOR.SYS itself
#   door32sys: a DOOR32.SYS itself (the test board's DOOR.SYS beside it)
#   userlist: one byte (bits 0-1 the user number, bit 2 Scroll Lock), then USER.LST
#   template: six header bytes (failure flags, reported size, short read), then KORV.IDX
#   keys:     the bytes the caller types
#   look:     one byte (the milliseconds between the others), then the line's
#             bytes while --charset auto looks at the terminal
set -euo pipefail
cd "$(dirname "$0")"
rm -rf corpus
mkdir -p corpus/dropfile corpus/doorsys corpus/door32sys corpus/userlist corpus/template corpus/keys corpus/look

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sample BBS's files, where the repository has them: the drop file, the
# default template and the user list, which tools/mkuserlst makes from its
# text description.
sample() {
  case $1 in
    chain.txt) [ -f ../examples/bbs/chain.txt ] && echo ../examples/bbs/chain.txt ;;
    synchronet | mystic)
      [ -f "../examples/bbs/$1/DOOR.SYS" ] && echo "../examples/bbs/$1/DOOR.SYS"
      ;;
    korv.idx) [ -f ../examples/korv.ans ] && echo ../examples/korv.ans ;;
    user.lst)
      [ -f ../examples/bbs/data/users.txt ] && [ -f ../tools/mkuserlst.cpp ] || return 0
      ${CXX:-g++} -std=c++20 -O1 -I.. ../tools/mkuserlst.cpp -o "$work/mkuserlst" &&
        "$work/mkuserlst" ../examples/bbs/data/users.txt "$work/user.lst" >/dev/null &&
        echo "$work/user.lst"
      ;;
  esac
  return 0
}

# A drop file of 22 lines with the given line end; line 1 and line 14 as given.
drop_file() { # usernum ansi line_end
  local n
  for n in $(seq 1 22); do
    case $n in
      1) printf '%s' "$1" ;;
      14) printf '%s' "$2" ;;
      18) printf '/bbs/data/' ;;
      20) printf '38400' ;;
      22) printf 'Test BBS' ;;
      *) printf 'line %d' "$n" ;;
    esac
    printf "$3"
  done
}

# A DOOR.SYS of the given number of lines (52 or 31) with the given line end
# and graphics mode (line 20).
door_sys() { # lines mode line_end
  local n
  for n in $(seq 1 "$1"); do
    case $n in
      2) printf '38400' ;;
      10) printf 'Jane Harbor' ;;
      15 | 16 | 26 | 28 | 29 | 52) printf '%d' "$((n * 37))" ;;
      17) printf '04/05/95' ;;
      20) printf '%s' "$2" ;;
      36) printf 'JANE' ;;
      *) printf 'line %d' "$n" ;;
    esac
    printf "$3"
  done
}

# 1024 bytes of the given byte.
fill() { head -c 1024 /dev/zero | tr '\0' "$1"; }

# Writes text into the file at an offset, in place.
poke() { # file offset text
  printf '%s' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# A user record with every shown text field filled to its width (no NUL).
full_record() {
  local f=$work/record
  head -c 1024 /dev/zero >"$f"
  poke "$f" 0 'NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN'   # name, 31
  poke "$f" 59 'PPPPPPPPPPPPPDDDDDDDDDDDDD'       # phone, dataphone, 13 each
  poke "$f" 85 'SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS'  # street, 31
  poke "$f" 116 'CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCTTT' # city 31, state 3
  poke "$f" 154 'ZZZZZZZZZZZ'                     # zipcode, 11
  poke "$f" 174 'LLLLLLLLL'                       # laston, 9
  printf '\xff\xff\x7f' | dd of="$f" bs=1 seek=628 conv=notrunc status=none  # waiting, ontoday
  # mail sent 40000 + 30000 + 32768, logons 40000, uk/dk 3/8 (a rounding tie)
  printf '\x40\x9c\x30\x75' | dd of="$f" bs=1 seek=696 conv=notrunc status=none
  printf '\x40\x9c\x00\x80' | dd of="$f" bs=1 seek=720 conv=notrunc status=none
  printf '\x03\0\0\0\x08\0\0\0' | dd of="$f" bs=1 seek=788 conv=notrunc status=none
  cat "$f"
}

# --- drop files ---
drop_file 1 1 '\r\n' >corpus/dropfile/crlf
drop_file 1 1 '\n' >corpus/dropfile/lf
drop_file 40000 0 '\r\n' >corpus/dropfile/no-ansi-wide-number
drop_file '  -7' 1 '\n' >corpus/dropfile/cut-short
truncate -s 120 corpus/dropfile/cut-short
{ printf '12345\n'; printf '%0100d\n' 0; drop_file 1 1 '\n'; } >corpus/dropfile/long-lines
drop_file 1 1 '\r\n' >corpus/dropfile/ctrl-z
truncate -s 150 corpus/dropfile/ctrl-z
{ printf '\x1a'; drop_file 2 0 '\r\n'; } >>corpus/dropfile/ctrl-z
: >corpus/dropfile/empty
{ drop_file 3 1 '\n'; } | tr 'i' '\0' >corpus/dropfile/nul-in-lines
f=$(sample 'chain.txt')
if [ -n "$f" ]; then cp "$f" corpus/dropfile/sample; fi

# --- DOOR.SYS ---
door_sys 52 GR '\r\n' >corpus/doorsys/crlf
door_sys 31 RIP '\n' >corpus/doorsys/old-form-lf
door_sys 52 ' ng' '\n' >corpus/doorsys/no-ansi
door_sys 52 7E '\r\n' >corpus/doorsys/seven-bit
door_sys 52 GR '\r\n' >corpus/doorsys/ctrl-z
truncate -s 200 corpus/doorsys/ctrl-z
{ printf '\x1a'; door_sys 52 NG '\n'; } >>corpus/doorsys/ctrl-z
{ door_sys 9 GR '\n'; printf '%0300d\n' 7; printf '  4294967296\n'; door_sys 40 GR '\n'; } \
  >corpus/doorsys/long-lines-wide-numbers
: >corpus/doorsys/empty
for board in synchronet mystic; do
  f=$(sample "$board")
  if [ -n "$f" ]; then cp "$f" "corpus/doorsys/$board"; fi
done

# --- DOOR32.SYS ---
printf '2\r\n5\r\n38400\r\nMystic\r\n7\r\nJane Harbor\r\nJANE\r\n90\r\n45\r\n1\r\n1\r\n' \
  >corpus/door32sys/same-caller-crlf
printf '0\n-1\n38400\nEleBBS\n7\n  jane harbor \n\n90\n45\n0\n1\n\n' >corpus/door32sys/twelve-lines-lf
printf '2\n99999999999999999999\n\nx\n4294967296\nBob\nBOB\n-3\n99999999\n' \
  >corpus/door32sys/another-caller-wide-numbers
: >corpus/door32sys/empty
if [ -f ../examples/bbs/mystic/DOOR32.SYS ]; then cp ../examples/bbs/mystic/DOOR32.SYS corpus/door32sys/mystic; fi

# --- user lists ---
{ printf '\x01'; fill '\0'; full_record; } >corpus/userlist/full-fields
{ printf '\x05'; fill '\0'; printf 'ALICE\0'; } >corpus/userlist/cut-record-scroll-lock
{ printf '\x03'; fill 'A'; } >corpus/userlist/past-the-end
printf '\x00' >corpus/userlist/empty
{ printf '\x00'; printf '%%s%%d%%n\n\x1b[2J'; fill '\0'; } >corpus/userlist/format-text
truncate -s 1025 corpus/userlist/format-text
f=$(sample 'user.lst')
if [ -n "$f" ]; then
  # The sample caller, user 1, with Scroll Lock on and off.
  { printf '\x01'; cat "$f"; } >corpus/userlist/sample
  { printf '\x05'; cat "$f"; } >corpus/userlist/sample-scroll-lock
  truncate -s 4097 corpus/userlist/sample corpus/userlist/sample-scroll-lock
fi

# --- templates ---
header() { printf "$(printf '\\x%02x' "$1")"'\x00\x00\x00\x00\x00'; }
{ header 0; printf '\x1b[0;1;37mKorvane\r\n\xb0\xb1\xb2 stats\n\x1a after'; } >corpus/template/art
{ header 1; printf 'size query fails\n'; } >corpus/template/size-fails
{ header 2; printf 'no memory\n'; } >corpus/template/no-memory
{ printf '\x04\x00\xfc\x00\x00\x00'; printf 'reported 64512\n'; } >corpus/template/reported-too-big
{ printf '\x08\x00\x00\x00\x03\x00'; printf 'short\nread\n'; } >corpus/template/short-read
header 0 >corpus/template/empty
f=$(sample 'korv.idx')
if [ -n "$f" ]; then { header 0; cat "$f"; } >corpus/template/sample; fi
# The default template and, after it, moves of every kind the checker follows
# that leave the values' areas alone: the target compares what the door then
# draws on the terminal emulator.
moves='\x1b[3;1H\x1b[5G\x1b[4d\x1b[2a\x1b[e\x1b[I\x1b[Z\x1b[3`\x1b[2E\x1b[F\x1b[s\x1b[u'
moves+='\x1b7\x1b8\x1b[?7l\x1b[?7h\x1b[3g\x1bH\x1b[1;25r\x1b]0;title\x07\x1b[?25l\x1b[24;70H\x1b[2@'
moves+='\x1b[P\x1b[3X\x1b[4hab\x1b[4l\x1b(B\x1b[0m\x1b[24;1H'
if [ -n "$f" ]; then { header 0; cat "$f"; printf %b "$moves"; } >corpus/template/sample-moves; fi
# The default template as an ANSI editor saves it, with a SAUCE record after
# it, which the door leaves out.
if [ -n "$f" ]; then { header 0; cat "$f"; bash ../e2e/sauce_trailer.sh; } >corpus/template/sample-sauce; fi

# --- keys ---
printf 'y' >corpus/keys/yes
printf 'Nk' >corpus/keys/no
printf '\r\r' >corpus/keys/enter
printf '\x1b[A\x00H 7\n\x03y' >corpus/keys/ignored-then-yes
printf 'abc\x00' >corpus/keys/nothing-decides

# --- look ---
printf '\x0a\x1b[1;2Rn' >corpus/look/utf8-report
printf '\x0a\x1b[1;4Rn' >corpus/look/cp437-report
printf '\x05qy\x1b[1;2R\rk' >corpus/look/keys-around-the-report
printf '\x32\x1b[12;2Ry' >corpus/look/report-in-pieces
printf '\xc8\x1b[1;2Rn' >corpus/look/late-report
printf '\x0a\x1b[A\x1b\x1b[25;2R\r\x00k' >corpus/look/escapes-then-report
printf '\x0a\x1b[000000000000000000000000A\x1b[51;02R\r' >corpus/look/column-with-a-leading-zero

echo "seed corpus: $(find corpus -type f | wc -l) inputs"
