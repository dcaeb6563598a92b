#!/usr/bin/env bash
# Makes the Windows .zip, unpacks it, and runs the unpacked door under Wine on
# a copy of the sample BBS that has no template of its own, so that the door
# must find the KORV.IDX beside it.
#
#   zip_test.sh BUILD_DIR SAMPLE_BBS TEMPLATE_SOURCE WINEPREFIX win64|win32 OBJDUMP
#
# win64 or win32 is the kind of Windows the .zip is for (its name says it, and
# its door must be a program of that kind); OBJDUMP is mingw-w64's for it.
set -euo pipefail
build=$(realpath "$1") sample=$(realpath "$2") template=$(realpath "$3") prefix=$(realpath -m "$4")
kind=$5 objdump=$6
here=$(dirname "$(realpath "$0")")
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >/dev/null
zips=("$work"/packages/korvane-*-"$kind".zip)
[ -f "${zips[0]}" ] || fail "no .zip for $kind was made: $(ls "$work/packages")"
(cd "$work" && cmake -E tar xf "${zips[0]}")
folder=$work/$(basename "${zips[0]}" .zip)
for file in korvane.exe korvane-template.exe KORV.IDX README.txt LICENSE CHANGELOG.md \
  docs/sysop-guide.md docs/troubleshooting.md examples/DOOR.SYS; do
  [ -f "$folder/$file" ] || fail "the .zip holds no $file"
done
cmp -s "$here/../../LICENSE" "$folder/LICENSE" || fail "LICENSE in the .zip is not the licence"
# A program for that kind of Windows: a 64-bit (PE32+, x86-64) or a 32-bit
# (PE32, i386) one.
declare -A format=([win64]=pei-x86-64 [win32]=pei-i386)
header=$("$objdump" -f "$folder/korvane.exe")
grep -q "file format ${format[$kind]}\$" <<<"$header" ||
  fail "korvane.exe in the $kind .zip is not a ${format[$kind]} program: $(grep format <<<"$header")"
# Stripped (no symbol table), with its version and licence in a version resource.
"$objdump" -h "$folder/korvane.exe" | grep -qE ' \.debug_' &&
  fail "korvane.exe in the .zip is not stripped"
"$objdump" -t "$folder/korvane.exe" | grep -q '\[ *[0-9]*\](sec' &&
  fail "korvane.exe in the .zip has a symbol table"
python3 - "$folder/korvane.exe" <<'PY' || fail "korvane.exe has no version resource with its version and licence"
import sys
exe = open(sys.argv[1], "rb").read()
for text in ("ProductName", "Korvane", "ProductVersion", "MIT licence"):
    if text.encode("utf-16-le") not in exe:
        sys.exit(1)
PY
cmp -s "$template" "$folder/KORV.IDX" || fail "KORV.IDX in the .zip is not the default template"
# The checker beside the door passes the template beside it.
bash "$here/wine.sh" "$prefix" "$folder/korvane-template.exe" check "$folder/KORV.IDX" >"$work/check" ||
  fail "the unpacked korvane-template finds fault with KORV.IDX: $(cat "$work/check")"

cp -r "$sample" "$work/bbs"
rm "$work/bbs/KORV.IDX"
status=0
(cd "$work/bbs" && printf 'Y ' | timeout 180 bash "$here/wine.sh" "$prefix" "$folder/korvane.exe" \
  chain.txt >"$work/out") || status=$?
# Without the template the door would have ended with status 2.
[ "$status" -eq 0 ] || fail "the unpacked door ended with status $status, not 0: $(cat "$work/out")"
grep -qa "Watching Over You" "$work/out" || fail "the screen was not drawn: $(head -c 300 "$work/out")"
# The examples, as README.txt has a sysop try them.
for dropfile in DOOR.SYS DOOR32.SYS CHAIN.TXT; do
  status=0
  (cd "$folder/examples" && printf 'Y ' | timeout 180 bash "$here/wine.sh" "$prefix" "$folder/korvane.exe" \
    "$dropfile" >"$work/out") || status=$?
  [ "$status" -eq 0 ] && grep -qa "Watching Over You" "$work/out" ||
    fail "the unpacked door on examples\\$dropfile ended with status $status: $(head -c 300 "$work/out")"
done
echo "the unpacked door found KORV.IDX beside it and drew the screen, also on each example;" \
  "the checker passes KORV.IDX"
