#!/usr/bin/env bash
# Measures the door's cost beside baselines taken in the same run, one line per
# figure, then whether every target was met (exit 0 when it was).
#
#   bench/run.sh [--quick] [--verbose]
#
# --quick takes 30 s windows (20 s for the 200 nodes), about 2 minutes in
# all (for CI); the full run takes 60 s windows, about 4 minutes. Both take
# 101 runs of each timed start and answer. The door is build/korvane, run on a
# copy of the sample BBS (build/examples/bbs) beside the floor program
# (build/bench/floor) and the static limit (build/bench/limit); they are built
# here when one is missing. See docs/BENCHMARKS.md.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
door="$build/korvane" floor="$build/bench/floor" limit="$build/bench/limit"
sample="$build/examples/bbs"

if [ ! -x "$door" ] || [ ! -x "$floor" ] || [ ! -x "$limit" ] || [ ! -e "$sample/KORV.IDX" ]; then
  cmake -S "$root" -B "$build"
  cmake --build "$build" --target korvane bench_floor bench_limit sample_bbs \
    -j "$(($(nproc) < 8 ? $(nproc) : 8))"
fi

# The driver owns every door and pty it starts and ends them all on its way
# out, also when it is stopped by a signal; it runs in the background so that
# a signal sent to this script reaches it at once. The copy of the sample BBS
# lives in a directory of this script's, removed on every way out.
workdir="$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench.XXXXXX")"
trap 'rm -rf "$workdir"' EXIT
python3 "$root/bench/bench.py" --door "$door" --floor "$floor" --limit "$limit" --sample "$sample" \
  --workdir "$workdir" "$@" &
driver=$!
trap 'kill -TERM "$driver" 2>/dev/null || true' INT TERM HUP
status=0
while kill -0 "$driver" 2>/dev/null; do
  wait "$driver" || status=$?
done
exit "$status"
