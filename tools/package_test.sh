#!/usr/bin/env bash
# Installs the door one way into a temporary directory, checks what was
# installed (its programs built for the Debian architecture ARCHITECTURE),
# and runs the installed copy on a copy of the sample BBS that has no
# template, so that it must find its own in its data directory.
#
#   package_test.sh install|deb|tgz BUILD_DIR SAMPLE_BBS_DIR SOURCE_DIR ARCHITECTURE [EMULATOR...]
#
#   install  DESTDIR=... cmake --install --strip, under the prefix /usr/local
#   deb      the .deb from cpack, checked by lintian, unpacked with dpkg-deb
#   tgz      the .tar.gz from cpack, unpacked
#
# EMULATOR (qemu-aarch64 ...) runs the installed programs when they are for
# another processor than this machine's.
set -euo pipefail
kind=$1 build=$2 bbs=$3 source=$4 architecture=$5
emulator=("${@:6}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL ($kind): $*" >&2; exit 1; }

source "$(dirname "$0")/built_for.sh"

# cpack into a directory of this test's own, so that tests run side by side.
make_package() {
  cpack --config "$build/CPackConfig.cmake" -G "$1" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G $1 failed"; }
}

case $kind in
  install)
    DESTDIR=$work/root cmake --install "$build" --prefix /usr/local --strip >/dev/null
    tree=$work/root/usr/local
    ;;
  deb)
    make_package DEB
    deb=$(echo "$work"/packages/korvane_*_"$architecture".deb)
    [ -f "$deb" ] || fail "no .deb for $architecture was made: $(ls "$work/packages")"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] ||
      fail "the .deb says Architecture: $(dpkg-deb -f "$deb" Architecture), not $architecture"
    lintian --fail-on error,warning "$deb" \
      2> >(grep -v 'root privileges' >&2) || fail "lintian: see above"
    [ -z "$(dpkg-deb -f "$deb" Depends)" ] || fail "the .deb depends on $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -x "$deb" "$work/root"
    tree=$work/root/usr
    ;;
  tgz)
    make_package TGZ
    tar -xzf "$work"/packages/korvane-*-Linux*.tar.gz -C "$work"
    tree=$(echo "$work"/korvane-*-Linux*/)
    ;;
  *) fail "no such kind" ;;
esac

door=$tree/bin/korvane
docs=$tree/share/doc/korvane
[ -x "$door" ] || fail "bin/korvane is not installed"
cmp -s "$source/examples/korv.ans" "$tree/share/korvane/KORV.IDX" ||
  fail "share/korvane/KORV.IDX is not the default template"
[ ! -e "$tree/bin/KORV.IDX" ] || fail "a template lies in bin/"
for document in sysop-guide.md troubleshooting.md templates.md CHANGELOG.md copyright changelog.gz; do
  [ -f "$docs/$document" ] || fail "$document is not among the documents"
done
cmp -s "$source/LICENSE" "$docs/LICENSE" || fail "the licence is not installed"
[ ! -e "$docs/BENCHMARKS.md" ] || fail "the developers' benchmark page is installed"
for page in korvane korvane-template; do
  zcat "$tree/share/man/man1/$page.1.gz" | grep -q '^\.SH "*NAME' || fail "no manual page $page(1)"
done
checker=$tree/bin/korvane-template
[ -x "$checker" ] || fail "bin/korvane-template is not installed"
for program in "$door" "$checker"; do
  if readelf -S "$program" | grep -qE '\.symtab|\.debug_'; then fail "$program is not stripped"; fi
  built_for "$program" "$architecture"
done
"${emulator[@]}" "$checker" check "$tree/share/korvane/KORV.IDX" >/dev/null ||
  fail "the installed checker finds fault with the installed template"

# On a copy of the sample BBS without its template: the door asks, is
# answered yes, draws the installed template and ends on the waiting key.
mkdir "$work/board"
cp -R "$bbs/chain.txt" "$bbs/data" "$work/board/"
cd "$work/board"
status=0
printf yk | "${emulator[@]}" "$door" chain.txt >"$work/output" || status=$?
[ "$status" -eq 0 ] || fail "the installed door ended with status $status, not 0: $(cat -v "$work/output")"
grep -q "Would you like to view your Stats" "$work/output" || fail "the question was not asked"
python3 - "$tree/share/korvane/KORV.IDX" "$work/output" <<'PY' || fail "the installed template was not drawn"
import sys
template = open(sys.argv[1], "rb").read().replace(b"\n", b"\r\n")
sys.exit(template not in open(sys.argv[2], "rb").read())
PY
# The examples, as the guide has a sysop try them: the door in the installed
# examples directory on each of its drop files draws the whole screen, says
# nothing on standard error and ends with status 0.
for dropfile in DOOR.SYS DOOR32.SYS CHAIN.TXT; do
  [ -f "$docs/examples/$dropfile" ] || fail "examples/$dropfile is not installed"
  status=0
  (cd "$docs/examples" && printf yk | "${emulator[@]}" "$door" "$dropfile") >"$work/output" \
    2>"$work/errors" || status=$?
  [ "$status" -eq 0 ] && [ ! -s "$work/errors" ] ||
    fail "the door on examples/$dropfile ended with status $status: $(cat "$work/errors")"
  grep -qa "Watching Over You" "$work/output" || fail "the door on examples/$dropfile drew no screen"
done
result="the door installed from $kind drew its template from its data directory and ended with"
result+=" status 0, and ran on each example; the installed checker passes that template"
# The preview runs the door beside it, from anywhere: under an emulator only
# where the kernel hands the door to it by itself (binfmt_misc).
if [ ${#emulator[@]} -gt 0 ] && ! grep -qsx enabled /proc/sys/fs/binfmt_misc/"$(basename "${emulator[0]}")"; then
  echo "$result (the preview is left out: this kernel cannot start the $architecture door)"
  exit 0
fi
"${emulator[@]}" "$checker" preview "$tree/share/korvane/KORV.IDX" "$work/preview.png" >/dev/null ||
  fail "the installed preview failed"
[ "$(head -c 8 "$work/preview.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the preview is not a PNG"
echo "$result and previews it"
