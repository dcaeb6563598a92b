#!/usr/bin/env bash
# Checks every package scripts/package.sh made in DIST (default dist/): each
# is there and in SHA256SUMS; each program is built for its package's
# processor; each package holds what a sysop needs; the .debs pass lintian
# (which scripts/setup.sh installs); the DOS door runs on each of its examples
# under DOSBox, where DOSBox is installed.
#
#   tools/dist_check.sh [DIST]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source=$(dirname "$here")
dist=$(realpath "${1:-$source/dist}")
version=$(sed -n 's/^project(korvane VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
source "$here/built_for.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every line of a text file ends in CR LF: crlf FILE
crlf() {
  python3 - "$1" <<'PY' || fail "$1 does not end every line with CR LF"
import sys
text = open(sys.argv[1], "rb").read()
sys.exit(not text.endswith(b"\r\n") or text.count(b"\n") != text.count(b"\r\n"))
PY
}

declare -A tgz_name=([amd64]=Linux [arm64]=Linux-arm64 [armhf]=Linux-armhf)
expected=()
for architecture in amd64 arm64 armhf; do
  expected+=("korvane_${version}_$architecture.deb" "korvane-$version-${tgz_name[$architecture]}.tar.gz")
done
expected+=("korvane-$version-win64.zip" "korvane-$version-win32.zip" "korvane-$version-dos.zip")
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the packages"
for package in "${expected[@]}"; do
  grep -q "  $package\$" "$dist/SHA256SUMS" || fail "$package is not in SHA256SUMS"
done
[ "$(wc -l <"$dist/SHA256SUMS")" -eq ${#expected[@]} ] ||
  fail "SHA256SUMS lists other files: $(cat "$dist/SHA256SUMS")"

# A Linux tree (under /usr, or the .tar.gz's folder): linux_tree TREE ARCHITECTURE
linux_tree() {
  local tree=$1 architecture=$2 file
  for file in bin/korvane bin/korvane-template; do
    [ -x "$tree/$file" ] || fail "$file is not in the $architecture package"
    built_for "$tree/$file" "$architecture"
  done
  for file in share/korvane/KORV.IDX share/man/man1/korvane.1.gz share/man/man1/korvane-template.1.gz \
    share/doc/korvane/sysop-guide.md share/doc/korvane/troubleshooting.md share/doc/korvane/templates.md \
    share/doc/korvane/LICENSE share/doc/korvane/examples/DOOR.SYS share/doc/korvane/examples/DOOR32.SYS \
    share/doc/korvane/examples/CHAIN.TXT share/doc/korvane/examples/data/USER.LST; do
    [ -f "$tree/$file" ] || fail "$file is not in the $architecture package"
  done
  cmp -s "$source/examples/korv.ans" "$tree/share/korvane/KORV.IDX" ||
    fail "KORV.IDX in the $architecture package is not the default template"
}

for architecture in amd64 arm64 armhf; do
  deb=$dist/korvane_${version}_$architecture.deb
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] ||
    fail "$(basename "$deb") says Architecture: $(dpkg-deb -f "$deb" Architecture)"
  lintian --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2) ||
    fail "lintian on $(basename "$deb"): see above"
  mkdir "$work/deb-$architecture"
  dpkg-deb -x "$deb" "$work/deb-$architecture"
  linux_tree "$work/deb-$architecture/usr" "$architecture"
  mkdir "$work/tgz-$architecture"
  tar -xzf "$dist/korvane-$version-${tgz_name[$architecture]}.tar.gz" -C "$work/tgz-$architecture"
  linux_tree "$work/tgz-$architecture/korvane-$version-${tgz_name[$architecture]}" "$architecture"
done

# The Windows .zips: one folder, 64-bit (PE32+, x86-64) or 32-bit (PE32,
# i386) programs.
declare -A format=([win64]=pei-x86-64 [win32]=pei-i386)
for kind in win64 win32; do
  (cd "$work" && cmake -E tar xf "$dist/korvane-$version-$kind.zip")
  folder=$work/korvane-$version-$kind
  for file in korvane.exe korvane-template.exe KORV.IDX README.txt LICENSE docs/sysop-guide.md \
    docs/troubleshooting.md docs/templates.md examples/DOOR.SYS examples/DOOR32.SYS examples/CHAIN.TXT \
    examples/data/USER.LST; do
    [ -f "$folder/$file" ] || fail "the $kind .zip holds no $file"
  done
  for program in korvane.exe korvane-template.exe; do
    objdump -f "$folder/$program" | grep -q "file format ${format[$kind]}\$" ||
      fail "$program in the $kind .zip is not a ${format[$kind]} program"
  done
  crlf "$folder/README.txt"
  cmp -s "$source/examples/korv.ans" "$folder/KORV.IDX" || fail "KORV.IDX in the $kind .zip is not the default template"
done

# The DOS .zip: one folder, KORVANE\, of 8.3 names in upper case.
mkdir "$work/dos"
(cd "$work/dos" && cmake -E tar xf "$dist/korvane-$version-dos.zip")
while read -r path; do
  name=$(basename "$path")
  [[ $name =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$ ]] || fail "the DOS .zip holds a name DOS cannot: $path"
done < <(cd "$work/dos" && find . -mindepth 1)
for file in KORVANE.EXE KORV.IDX README.TXT LICENSE.TXT EXAMPLES/DOOR.SYS EXAMPLES/DOOR32.SYS \
  EXAMPLES/CHAIN.TXT EXAMPLES/DATA/USER.LST; do
  [ -f "$work/dos/KORVANE/$file" ] || fail "the DOS .zip holds no KORVANE\\$file"
done
[ "$(head -c 2 "$work/dos/KORVANE/KORVANE.EXE")" = MZ ] || fail "KORVANE.EXE is not a DOS program"
crlf "$work/dos/KORVANE/README.TXT"
cmp -s "$source/examples/korv.ans" "$work/dos/KORVANE/KORV.IDX" || fail "KORV.IDX in the DOS .zip is not the default template"
# The DOS door on each of its examples, under DOSBox where it is installed.
if command -v dosbox >/dev/null; then
  drive=$work/dos
  printf 'Y ' >"$drive/KEY.TXT"
  {
    printf '@echo off\r\ncd \\KORVANE\\EXAMPLES\r\n'
    for dropfile in CHAIN.TXT DOOR.SYS DOOR32.SYS; do
      printf '..\\KORVANE.EXE %s <C:\\KEY.TXT >C:\\%s.OUT\r\n' "$dropfile" "${dropfile%.*}"
    done
  } >"$drive/RUN.BAT"
  printf '[sdl]\noutput=surface\n[cpu]\ncore=normal\ncputype=386\ncycles=max\n[mixer]\nnosound=true
[speaker]\npcspeaker=false\n[autoexec]\nmount c "%s"\nc:\ncall C:\\RUN.BAT\nexit\n' "$drive" >"$work/dosbox.conf"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$work \
    timeout -k 5 120 dosbox -conf "$work/dosbox.conf" -exit >"$work/dosbox.log" 2>&1 || true
  for dropfile in CHAIN.TXT DOOR.SYS DOOR32.SYS; do
    grep -qa "Watching Over You" "$drive/${dropfile%.*}.OUT" 2>/dev/null ||
      fail "the DOS door on EXAMPLES\\$dropfile drew no screen: $(head -c 300 "$drive/${dropfile%.*}.OUT" 2>&1)"
  done
fi
echo "every package in $dist is there, for its processor, with what a sysop needs"
