#!/usr/bin/env bash
# Times -t of generated images of mixed content beside `cat` of the same image, the two taken
# in turn round by round, and prints for each image the median time of both with the fastest
# and the slowest run, and -t's time divided by cat's round by round (the aim: at most 1.1,
# the decoding hidden behind the reading), with each one's peak memory.
# Usage: bench/listing_runs.sh [BUILD_DIR [WORK_DIR]]   (defaults: build, a new folder in /tmp)
# Environment: SIZES (image sizes in MiB, default "64 256 1024 2048"), MIXED_MIB (one more
# image of another seed, default 1383: 1.45 GB; 0 for none), RUNS (rounds, default 11), CORES
# (the processors every run is pinned to, default 0-3).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/tarvolix
generator=$build/make_image
sizes=${SIZES:-64 256 1024 2048}
mixed_mib=${MIXED_MIB:-1383}
runs=${RUNS:-11}
cores=${CORES:-0-3}
need_gnu_time
need_built "$tool" "$generator"
use_work_folder "${2:-}"
results=$work/listing-results
: >"$results"
# timed_exactly COMMAND...: `timed`, but where bench/mount_start is built it takes the time, from
# the command's start to its end, without the start of GNU time and of `date` around it (a few
# milliseconds, which would weigh on both commands alike and bring every ratio nearer 1).
starter=$build/mount_start
timed_exactly() {
  if [ -x "$starter" ]; then
    /usr/bin/time -f %M -o "$work/peak" "$starter" --exit "$@" >"$work/took"
    took=$(cat "$work/took")
    peak_kib=$(tail -1 "$work/peak")
  else
    timed "$@"
  fi
}

# list_beside_cat NAME MIB SEED: writes the image, reads it once into the page cache, and times
# both in turns.
list_beside_cat() {
  image=image-$1.dat
  "$generator" image "$image" "$2" "$3" >/dev/null
  cat "$image" >/dev/null  # in the page cache, as for every later run
  run_cat() { timed_exactly cat "$image"; }
  run_list() { timed_exactly "$tool" "$image" -t; }
  interleaved "$runs" list cat
  sed -i "s/^list /-t-$1 /; s/^cat /cat-$1 /" "$results"
  pace_line "-t-$1" "cat-$1"
  rm -f "$image"
}

machine_line
# Both commands and GNU time run on the same processors, as this shell's children.
if command -v taskset >/dev/null; then taskset -cp "$cores" $$ >/dev/null; fi
echo "pinned to processors $cores, $runs rounds"
load_line
pace_header
for size in $sizes; do list_beside_cat "$size" "$size" 1; done
if [ "$mixed_mib" != 0 ]; then list_beside_cat "mixed-$mixed_mib" "$mixed_mib" 7; fi
load_line
