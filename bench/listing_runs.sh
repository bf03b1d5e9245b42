#!/usr/bin/env bash
# Times -t of generated images of mixed content beside `cat` of the same image, the two taken
# in turn round by round, and prints for each size the median time of both with the fastest
# and the slowest run, and -t's time divided by cat's round by round (the aim: at most 1.1,
# the decoding hidden behind the reading), with each one's peak memory.
# Usage: bench/listing_runs.sh [BUILD_DIR [WORK_DIR]]   (defaults: build, a new folder in /tmp)
# Environment: SIZES (image sizes in MiB, default "16 64 256 1024 2048"), RUNS (rounds, default
# 11).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/tarvolix
generator=$build/make_image
sizes=${SIZES:-16 64 256 1024 2048}
runs=${RUNS:-11}
need_gnu_time
need_built "$tool" "$generator"
use_work_folder "${2:-}"
results=$work/listing-results
: >"$results"

machine_line
load_line
pace_header
for size in $sizes; do
  "$generator" image "image-$size.dat" "$size" >/dev/null
  cat "image-$size.dat" >/dev/null  # in the page cache, as for every later run
  run_cat() { timed cat "image-$size.dat"; }
  run_list() { timed "$tool" "image-$size.dat" -t; }
  interleaved "$runs" list cat
  sed -i "s/^list /-t-$size /; s/^cat /cat-$size /" "$results"
  pace_line "-t-$size" "cat-$size"
  rm -f "image-$size.dat"
done
load_line
