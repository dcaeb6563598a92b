#!/usr/bin/env bash
# Builds the Windows door and its unit tests with mingw-w64 into build-windows/
# (build-windows/korvane.exe, build-windows/korvane_tests.exe), and runs the
# Windows tests under Wine: the unit tests, the .zip package, and the Windows
# door against the Linux door (build/) on the sample BBS, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
started=$SECONDS

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# The Linux door and its sample BBS, to compare with.
cmake -S . -B build
cmake --build build -j "$jobs" --target korvane sample_bbs

export WINEPREFIX=$PWD/build-windows/wineprefix
# Every time Wine failed to start a program and e2e/windows/wine.sh started it
# again, shown at the end.
rm -f "$WINEPREFIX.retries"
wine_retries() {
  [ -s "$WINEPREFIX.retries" ] || return 0
  echo "Wine failed to start a program $(wc -l <"$WINEPREFIX.retries") times; each was started again:"
  cat "$WINEPREFIX.retries"
}
# Wine's server for this prefix goes with the script, however it ends.
trap 'wine_retries; wineserver -k >/dev/null 2>&1 || true' EXIT
echo "Making the Wine prefix (slow the first time)"
bash e2e/windows/wine.sh "$WINEPREFIX"

# One Wine server for every program run from here on, rather than one
# started (slowly) for each. Wine's own services start with the first program
# and live as long as the server: started here, they hold no test's output
# open, which would keep CTest waiting for that test. A server still going
# down (one left by a run that was cut short) can refuse the start: then
# again, a few times.
start_wine_server() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p &&
    bash e2e/windows/wine.sh "$WINEPREFIX" cmd /c exit </dev/null >"$WINEPREFIX.start.log" 2>&1
}
for try in 1 2 3; do
  start_wine_server && break
  echo "Wine's server or first program did not start (try $try):" >&2
  cat "$WINEPREFIX.start.log" >&2 || true
  [ "$try" -lt 3 ] || exit 1
  sleep 2
done

generator=()
command -v ninja >/dev/null && [ ! -f build-windows/CMakeCache.txt ] && generator=(-G Ninja)
cmake -S . -B build-windows "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKORVANE_LINUX_BUILD="$PWD/build"
cmake --build build-windows -j "$jobs"
ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 600
echo "The Windows build and its tests took $((SECONDS - started)) s"
