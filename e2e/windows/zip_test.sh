#!/usr/bin/env bash
# Makes the Windows .zip, unpacks it, and runs the unpacked door under Wine on
# a copy of the sample BBS that has no template of its own, so that the door
# must find the KORV.IDX beside it.
#
#   zip_test.sh BUILD_DIR SAMPLE_BBS TEMPLATE_SOURCE WINEPREFIX
set -euo pipefail
build=$(realpath "$1") sample=$(realpath "$2") template=$(realpath "$3") prefix=$(realpath -m "$4")
here=$(dirname "$(realpath "$0")")
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >/dev/null
zips=("$work"/packages/korvane-*-win64.zip)
[ -f "${zips[0]}" ] || fail "no .zip was made: $(ls "$work/packages")"
(cd "$work" && cmake -E tar xf "${zips[0]}")
folder=$work/$(basename "${zips[0]}" .zip)
for file in korvane.exe KORV.IDX README.md LICENSE CHANGELOG.md docs/sysop-guide.md \
  docs/troubleshooting.md; do
  [ -f "$folder/$file" ] || fail "the .zip holds no $file"
done
cmp -s "$here/../../LICENSE" "$folder/LICENSE" || fail "LICENSE in the .zip is not the licence"
# Stripped (no symbol table), with its version and licence in a version resource.
x86_64-w64-mingw32-objdump -h "$folder/korvane.exe" | grep -qE ' \.debug_' &&
  fail "korvane.exe in the .zip is not stripped"
x86_64-w64-mingw32-objdump -t "$folder/korvane.exe" | grep -q '\[ *[0-9]*\](sec' &&
  fail "korvane.exe in the .zip has a symbol table"
python3 - "$folder/korvane.exe" <<'PY' || fail "korvane.exe has no version resource with its version and licence"
import sys
exe = open(sys.argv[1], "rb").read()
for text in ("ProductName", "Korvane", "ProductVersion", "MIT licence"):
    if text.encode("utf-16-le") not in exe:
        sys.exit(1)
PY
cmp -s "$template" "$folder/KORV.IDX" || fail "KORV.IDX in the .zip is not the default template"

cp -r "$sample" "$work/bbs"
rm "$work/bbs/KORV.IDX"
status=0
(cd "$work/bbs" && printf 'Y ' | timeout 180 bash "$here/wine.sh" "$prefix" "$folder/korvane.exe" \
  chain.txt >"$work/out") || status=$?
# Without the template the door would have ended with status 2.
[ "$status" -eq 0 ] || fail "the unpacked door ended with status $status, not 0: $(cat "$work/out")"
grep -qa "Watching Over You" "$work/out" || fail "the screen was not drawn: $(head -c 300 "$work/out")"
echo "the unpacked door found KORV.IDX beside it and drew the screen"
