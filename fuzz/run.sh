#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them all at once for SECONDS each (default 60);
# fails when any target finds a crash, leak, timeout or memory blow-up.
# Usage: fuzz/run.sh [SECONDS]   e.g. fuzz/run.sh 3600 for an hour's run by hand.
# The corpora grow in build-fuzz/corpus and are reused by later runs; the findings of a run
# are kept in build-fuzz/findings until the next one.
set -uo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."
build=build-fuzz

CXX=${FUZZ_CXX:-clang++-14} cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVOLIX_FUZZ=ON -DTARVOLIX_TESTS=OFF -DTARVOLIX_WERROR=ON >/dev/null || exit 2
cmake --build "$build" >/dev/null || { cmake --build "$build"; exit 2; }

seeds=$build/fuzz/seeds
declare -A seedFolder=([load_image]=images [round_trip]=images [command_line]=command_lines
  [tail_dump]=tails [salvage]=images [exports]=tails [skip_ahead]=images)
# The mount's model and index where the build could mount (the index's input is laid over a
# valid index: any bytes will do as seeds).
[ -x "$build/fuzz/fuzz_mount_model" ] && seedFolder[mount_model]=images
[ -x "$build/fuzz/fuzz_mount_index" ] && seedFolder[mount_index]=images
rm -rf "$build/findings"
mkdir -p "$build/findings"
pids=()
for target in "${!seedFolder[@]}"; do
  mkdir -p "$build/corpus/$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "$seeds/${seedFolder[$target]}" >"$build/fuzz-$target.log" 2>&1 &
  pids+=("$!:$target")
done

failed=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  target=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$target.log" | grep -o '[0-9]*$')
    echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, no finding"
  else
    echo "fuzz $target: FINDING (log: $build/fuzz-$target.log)"
    grep -E 'ERROR|SUMMARY|Test unit written' "$build/fuzz-$target.log" | head -n 5
    # The inputs themselves, so that a finding in a CI log can be replayed anywhere.
    for finding in "$build/findings/$target-"*; do
      [ -f "$finding" ] && echo "  $(basename "$finding") (base64): $(head -c 8192 "$finding" | base64 -w0)"
    done
    failed=$((failed + 1))
  fi
done
echo "fuzz: $((${#pids[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
