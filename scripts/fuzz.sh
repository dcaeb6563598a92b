#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, clang, into build-fuzz/) and runs every target
# for SECONDS each (default 20). Exits non-zero when any target finds a
# crash, a leak, a hang or a broken invariant; the input that shows it is kept
# in build-fuzz/findings/<target>/ (until the next run) and the log in
# build-fuzz/logs/.
#
# Usage: bash scripts/fuzz.sh [SECONDS]
#
# A longer run, say an hour for each target on every core:
#   FUZZ_JOBS=$(nproc) bash scripts/fuzz.sh 3600
# The inputs that reach new code gather in build-fuzz/corpus/<target>/ and are
# kept from run to run. Every finding is copied to fuzz/regressions/<target>/,
# where the replay tests of the normal build run it ever after, and fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=${FUZZ_JOBS:-1}
targets=(dropfile doorsys userlist template keys look)

bash scripts/setup.sh
CXX=clang++ cmake -S . -B build-fuzz -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# The longest input each target is given: a record past the first few, a
# template a little past the 16-bit size, a drop file with long lines.
declare -A max_len=([dropfile]=4096 [doorsys]=4096 [userlist]=4200 [template]=8192 [keys]=256 [look]=256)

mkdir -p build-fuzz/logs
failed=()
summary=()
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  log=build-fuzz/logs/$target.log
  rm -rf "$findings"  # each run reports its own findings only
  mkdir -p "$corpus" "$findings" "fuzz/regressions/$target"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
           -max_len="${max_len[$target]}" -print_final_stats=1
           -artifact_prefix="$findings/")
  [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
  echo "fuzzing $target for ${seconds}s"
  # New inputs go to the first directory; the seeds and saved findings are
  # run first and never changed.
  if ! build-fuzz/fuzz/fuzz_"$target" "${options[@]}" "$corpus" \
      "fuzz/corpus/$target" "fuzz/regressions/$target" >"$log" 2>&1; then
    failed+=("$target")
  fi
  if [ -n "$(ls -A "$findings")" ]; then
    [[ " ${failed[*]} " == *" $target "* ]] || failed+=("$target")
  fi
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -n 1 | awk '{print $2}')
  [ -n "$executions" ] ||
    executions=$(grep -Eo '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
  summary+=("$(printf '%-9s %12s executions' "$target" "${executions:-?}")")
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  for target in "${failed[@]}"; do
    echo "== $target found something (build-fuzz/logs/$target.log):"
    grep -E 'invariant broken|first difference|got:|want:|ERROR:|SUMMARY:|Test unit written' \
      "build-fuzz/logs/$target.log" | head -n 20
  done
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "fuzzing found nothing"
