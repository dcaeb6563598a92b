#!/usr/bin/env bash
# Builds the Windows doors and their unit tests with mingw-w64, the 64-bit one
# into build-windows/ and the 32-bit one into build-windows-i686/
# (korvane.exe, korvane_tests.exe in each), and runs the Windows tests under
# Wine, each in a Wine prefix of its kind: the unit tests, the .zip package,
# and the Windows door against the Linux door (build/) on the sample BBS, byte
# for byte.
#
#   scripts/windows.sh [win64|win32]...     both when none is named
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
started=$SECONDS

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# The Linux door and its sample BBS, to compare with.
cmake -S . -B build
cmake --build build -j "$jobs" --target korvane sample_bbs

# Every time Wine failed to start a program and e2e/windows/wine.sh started it
# again, shown at the end of each door's tests.
wine_retries() {
  [ -n "${WINEPREFIX:-}" ] && [ -s "$WINEPREFIX.retries" ] || return 0
  echo "Wine failed to start a program $(wc -l <"$WINEPREFIX.retries") times; each was started again:"
  cat "$WINEPREFIX.retries"
}
# Wine's server for the prefix in use goes with the script, however it ends.
trap 'wine_retries; wineserver -k >/dev/null 2>&1 || true' EXIT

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

# Builds and tests one Windows door: windows_door BUILD_DIR TOOLCHAIN KIND
windows_door() {
  local build=$1 toolchain=$2 kind=$3 try
  export WINEPREFIX=$PWD/$build/wineprefix WINEARCH=$kind
  rm -f "$WINEPREFIX.retries"
  echo "Making the $kind Wine prefix (slow the first time)"
  bash e2e/windows/wine.sh "$WINEPREFIX"
  for try in 1 2 3; do
    start_wine_server && break
    echo "Wine's server or first program did not start (try $try):" >&2
    cat "$WINEPREFIX.start.log" >&2 || true
    [ "$try" -lt 3 ] || return 1
    sleep 2
  done

  local generator=()
  command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain" -DKORVANE_LINUX_BUILD="$PWD/build"
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
  wine_retries
  rm -f "$WINEPREFIX.retries"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

[ $# -gt 0 ] || set -- win64 win32
for kind in "$@"; do
  case $kind in
    win64) windows_door build-windows mingw-w64.cmake win64 ;;
    win32) windows_door build-windows-i686 mingw-w64-i686.cmake win32 ;;
    *)
      echo "no such kind of Windows: $kind (win64, win32)" >&2
      exit 2
      ;;
  esac
done
echo "The Windows builds and their tests took $((SECONDS - started)) s"
