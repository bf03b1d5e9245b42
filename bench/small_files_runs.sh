#!/usr/bin/env bash
# Times --extract and --add of a tree of small files beside GNU tar and bsdtar doing the same,
# taken in turn round by round: 975 files of 512 B to 16 KiB in 25 folders, which with the root
# make the 1,001 entries an image may hold. --extract writes the image of the tree into an
# empty folder, beside tar -xf and bsdtar -xf of a tar of the tree; --add copies the tree into
# an image holding only the root (and flushes the image), beside tar -cf and bsdtar -cf of it.
# Prints each pair's median time with the fastest and slowest run and the peer's time divided
# by the tool's round by round (the aim: at least 1, as fast as GNU tar), with peak memory.
# Usage: bench/small_files_runs.sh [BUILD_DIR [WORK_DIR]]   (defaults: build, a new folder in /tmp)
# Environment: RUNS (rounds, default 11).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/tarvolix
generator=$build/make_image
sample=$(cd "$(dirname "$0")/.." && pwd)/examples/Backup.dat
runs=${RUNS:-11}
need_gnu_time
need_built "$tool" "$generator"
command -v bsdtar >/dev/null || { echo "needs bsdtar: apt-get install libarchive-tools" >&2; exit 2; }
use_work_folder "${2:-}"
rm -rf tree out root.dat full.dat
results=$work/small-files-results
: >"$results"

make_small_tree "$generator" 975 25
cp "$sample" root.dat
"$tool" root.dat -rf '\'
cp root.dat full.dat
"$tool" full.dat --add tree/.
tar -cf tree.tar -C tree .
cat $(find tree -type f) full.dat tree.tar >/dev/null  # in the page cache, as for every later run

prepare_extract() { rm -rf out; mkdir out; }
run_extract() { timed "$tool" full.dat --extract '\' out; }
prepare_tar_x() { rm -rf out; mkdir out; }
run_tar_x() { timed tar -xf tree.tar -C out; }
prepare_bsdtar_x() { rm -rf out; mkdir out; }
run_bsdtar_x() { timed bsdtar -xf tree.tar -C out; }
prepare_add() { cp root.dat work.dat; }
run_add() { timed "$tool" work.dat --add tree/.; }
prepare_tar_c() { rm -f made.tar; }
run_tar_c() { timed tar -cf made.tar tree; }
prepare_bsdtar_c() { rm -f made.tar; }
run_bsdtar_c() { timed bsdtar -cf made.tar tree; }

machine_line
load_line
echo "tree: $(find tree -type f | wc -l) files in $(find tree -mindepth 1 -type d | wc -l) folders," \
  "$(du -sb tree | cut -f1) bytes; $runs rounds"
interleaved "$runs" extract tar_x bsdtar_x add tar_c bsdtar_c
rm -rf out
"$tool" full.dat --extract '\' out
diff -r tree out >/dev/null || { echo "--extract gave another tree than --add took" >&2; exit 1; }
pace_header
pace_line tar_x extract
pace_line bsdtar_x extract
pace_line tar_c add
pace_line bsdtar_c add
load_line
