#!/usr/bin/env bash
# Times the everyday commands against what bounds them, and prints each median with its
# ratio and bound:
#   --cat of the 100 MiB file to /dev/null       within 1.2x (cat of that file + -t of the image)
#   --test of the image                          within 1.2x -t
#   --json of a 1,001-entry image                within 2x -l
#   --move, --attributes of the image            within 5x a flushed copy of the result
# Usage: bench/everyday_runs.sh [BUILD_DIR [WORK_DIR]]   (defaults: build, a new folder in /tmp)
# Environment: SIZE (the image in MiB, default 256), RUNS (per command, default 7).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/tarvolix
generator=$build/make_image
size=${SIZE:-256}
runs=${RUNS:-7}
need_gnu_time
need_built "$tool" "$generator"
use_work_folder "${2:-}"
mkdir -p in out many
: >results

prepare() { :; }
# measure NAME COMMAND...: the median wall time of the command in ms, kept as NAME.
measure() {
  local name=$1
  shift
  timed_runs "$runs" "$@"
  echo "$name $((median_took / 1000))" >>results
}
# time_of NAME: a kept median, in microseconds.
time_of() { awk -v name="$1" '$1 == name { print $2 }' results; }

"$generator" image image.dat "$size" >/dev/null
"$generator" file in/big.bin 100 >/dev/null
cp image.dat with.dat
(cd in && "$tool" ../with.dat -c '\My Documents\big.bin')
cat with.dat in/big.bin >/dev/null  # in the page cache, as for every later run

measure cat-file cat in/big.bin
measure -t "$tool" with.dat -t
measure --cat "$tool" with.dat --cat '\My Documents\big.bin'
cmp -s <("$tool" with.dat --cat '\My Documents\big.bin') in/big.bin ||
  { echo "--cat gave other bytes than -c took" >&2; exit 1; }
measure --test "$tool" with.dat --test

# The edits rewrite a fresh copy each time; the bound is a flushed copy of the result.
prepare() { cp with.dat work.dat; sync; }
measure --move "$tool" work.dat --move '\My Documents\big.bin' '\Windows\'
measure --attributes "$tool" work.dat --attributes '\My Documents\big.bin' +r
prepare() { rm -f copy.dat; sync; }
measure flushed-copy dd if=with.dat of=copy.dat bs=1M conv=fsync status=none

# 1,001 entries: the image's own, then a folder of files to fill it.
"$generator" image small.dat 1 >/dev/null
entries=$("$tool" small.dat -t | wc -l)
for ((i = entries + 1; i < 1001; i++)); do echo "$i" >"many/f$i.txt"; done
"$tool" small.dat --add many >/dev/null
[ "$("$tool" small.dat -t | wc -l)" -eq 1001 ] || { echo "not 1,001 entries" >&2; exit 1; }
prepare() { :; }
measure -l "$tool" small.dat -l
measure --json "$tool" small.dat --json
if command -v python3 >/dev/null; then
  "$tool" small.dat --json | python3 -m json.tool >/dev/null || { echo "--json gave no JSON" >&2; exit 1; }
fi

machine_line
echo "median of $runs runs each, $size MiB image with a 100 MiB file; ms"
check() {  # NAME TIME BASE_TIME BOUND BASE_NAME
  awk -v name="$1" -v t="$2" -v base="$3" -v bound="$4" -v what="$5" 'BEGIN {
    ratio = t / base
    printf "%-13s %9.1f  %5.2fx %-28s bound %.1fx  %s\n", name, t / 1000, ratio, what, bound,
           ratio <= bound ? "ok" : "OVER"
  }'
}
check --cat "$(time_of --cat)" "$(($(time_of cat-file) + $(time_of -t)))" 1.2 "(cat of the file + -t)"
check --test "$(time_of --test)" "$(time_of -t)" 1.2 "-t"
check --json "$(time_of --json)" "$(time_of -l)" 2 "-l (1,001 entries)"
check --move "$(time_of --move)" "$(time_of flushed-copy)" 5 "flushed copy"
check --attributes "$(time_of --attributes)" "$(time_of flushed-copy)" 5 "flushed copy"
