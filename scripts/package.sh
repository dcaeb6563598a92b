#!/usr/bin/env bash
# Builds every package a sysop installs, and nothing else (no tests), into
# dist/:
#
#   korvane_VERSION_{amd64,arm64,armhf}.deb          Debian packages
#   korvane-VERSION-Linux{,-arm64,-armhf}.tar.gz      the same trees in a folder
#   korvane-VERSION-{win64,win32}.zip                the Windows doors
#   korvane-VERSION-dos.zip                          the DOS door, 8.3 names
#   SHA256SUMS
#
# It installs what it needs (scripts/setup.sh --package). A build directory
# the tests left (build/, build-arm64/, build-armhf/, build-windows/,
# build-windows-i686/, build-dos/) is used as it is, so that after
# scripts/test.sh nothing is built twice; any other is made under
# build-package/ without the tests. tools/dist_check.sh checks what it made.
#
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --package
started=$SECONDS

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
version=$(sed -n 's/^project(korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dist=$PWD/dist
rm -rf "$dist"
mkdir -p "$dist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Quiet unless something fails.
quietly() {
  local log
  log=$("$@" 2>&1) || { echo "$log" >&2; return 1; }
}

# Builds one door with CMake and prints its build directory: the tests' own
# when it is there, else build-package/NAME, made without the tests.
#   build NAME TESTS_BUILD [CMAKE_OPTION...]
build() {
  local name=$1 build=$2 generator=()
  shift 2
  if [ ! -f "$build/CMakeCache.txt" ]; then
    build=build-package/$name
    command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
    quietly cmake -S . -B "$build" "${generator[@]}" -DKORVANE_TESTS=OFF "$@"
  fi
  quietly cmake --build "$build" -j "$jobs"
  echo "$build"
}

# Makes BUILD's packages of the CPack GENERATOR into dist/: pack BUILD GENERATOR
pack() {
  rm -rf "$work/packages"
  quietly cpack --config "$1/CPackConfig.cmake" -G "$2" -B "$work/packages"
  find "$work/packages" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' \) \
    -exec mv {} "$dist/" \;
}

linux=$(build amd64 build)
pack "$linux" "DEB;TGZ"
arm64=$(build arm64 build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
pack "$arm64" "DEB;TGZ"
armhf=$(build armhf build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake)
pack "$armhf" "DEB;TGZ"
# The Linux build makes the user list that the Windows .zip's CHAIN.TXT reads.
win64=$(build win64 build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DKORVANE_LINUX_BUILD="$PWD/$linux")
pack "$win64" ZIP
win32=$(build win32 build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DKORVANE_LINUX_BUILD="$PWD/$linux")
pack "$win32" ZIP

# The DOS door has no tests: build-dos/ is the one scripts/dos.sh uses too.
quietly platform/dos/build.sh build-dos
# One folder, KORVANE\, of names DOS can hold (8.3, upper case), its text
# files with DOS's line ends.
dos=$work/dos/KORVANE
mkdir -p "$dos/EXAMPLES/DATA"
cp build-dos/KORVANE.EXE "$dos/KORVANE.EXE"
cp examples/korv.ans "$dos/KORV.IDX"
sed 's/$/\r/' docs/README.txt >"$dos/README.TXT"
sed 's/$/\r/' LICENSE >"$dos/LICENSE.TXT"
# The drop files as a DOS board writes them for a caller at its console: CR
# LF, CHAIN.TXT's data directory (line 18) DATA\, and DOOR.SYS's port (line
# 1) COM0:, since on DOS a COM port there is the line the door talks to.
awk '{ sub(/\r$/, "") } NR == 18 { $0 = "DATA\\" } { printf "%s\r\n", $0 }' examples/bbs/chain.txt >"$dos/EXAMPLES/CHAIN.TXT"
cp "$linux/examples/bbs/data/user.lst" "$dos/EXAMPLES/DATA/USER.LST"
awk '{ sub(/\r$/, "") } NR == 1 { $0 = "COM0:" } { printf "%s\r\n", $0 }' examples/bbs/synchronet/DOOR.SYS >"$dos/EXAMPLES/DOOR.SYS"
cp examples/door/DOOR32.SYS "$dos/EXAMPLES/DOOR32.SYS"
(cd "$work/dos" && cmake -E tar cf "$dist/korvane-$version-dos.zip" --format=zip KORVANE)

(cd "$dist" && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
ls -l "$dist"
echo "The packages took $((SECONDS - started)) s"
