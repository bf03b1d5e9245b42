#!/usr/bin/env bash
# Times the sparse files both ways on the largest file an image holds, 2 GiB - 1 of zeros:
# --extract of the image that holds it, beside -t of that image (the load alone), with the
# disk blocks the extracted file takes; and --add of that file as a sparse local file, beside
# encoding as many zeros read from memory (encode_zeros). Prints each one's median time and
# the ratios, which should stay within 1.5, and the extracted file's disk use (under 1 MiB).
# Usage: bench/sparse_runs.sh [BUILD_DIR [WORK_DIR]]   (defaults: build, a new folder in /tmp)
# Environment: RUNS (per command, default 7).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/tarvolix
encoder=$build/encode_zeros
sample=$(cd "$(dirname "$0")/.." && pwd)/examples/Backup.dat
runs=${RUNS:-7}
need_gnu_time
need_built "$tool" "$encoder"
use_work_folder "${2:-}"
rm -rf out zeros.bin
bytes=$((2147483647))

truncate -s "$bytes" zeros.bin
cp "$sample" root.dat
"$tool" root.dat -rf '\'
cp root.dat full.dat
"$tool" full.dat --add zeros.bin

prepare() { :; }
timed_runs "$runs" "$tool" full.dat -t
listing=$median_took
prepare() { rm -rf out; mkdir out; }
timed_runs "$runs" "$tool" full.dat --extract '\' out
extract=$median_took
cmp -s zeros.bin out/zeros.bin || { echo "--extract gave other bytes" >&2; exit 1; }
disk=$(du -k out/zeros.bin | cut -f1)

prepare() { cp root.dat work.dat; }
timed_runs "$runs" "$tool" work.dat --add zeros.bin
add=$median_took
# The stamps may differ (reading moves the access time); the tree and sizes may not.
[ "$("$tool" work.dat -t)" = "$("$tool" full.dat -t)" ] || { echo "--add gave another tree" >&2; exit 1; }
prepare() { rm -f zeros.rle; }
timed_runs "$runs" "$encoder" zeros.rle "$bytes"
encode=$median_took

machine_line
echo "one file of 2 GiB - 1 zeros; median of $runs timings per command"
awk -v listing="$listing" -v extract="$extract" -v add="$add" -v encode="$encode" \
    -v disk="$disk" 'BEGIN {
  printf "%-22s %8.1f ms\n", "-t", listing / 1e6
  printf "%-22s %8.1f ms  %.2fx -t  (limit 1.5x)  disk %d KiB (limit 1024)\n", "--extract",
         extract / 1e6, extract / listing, disk
  printf "%-22s %8.1f ms\n", "encoding 2 GiB zeros", encode / 1e6
  printf "%-22s %8.1f ms  %.2fx encoding  (limit 1.5x)\n", "--add of the sparse file",
         add / 1e6, add / encode
}'
