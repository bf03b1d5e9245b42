#!/usr/bin/env bash
# Times the whole-tree commands beside tar on the same tree: --add of a local tree of 950
# files in 50 folders (what it holds, so that the image has 1,001 entries with its root) into an
# image holding only the root, beside tar -cf of that tree, and
# --extract of the result into an empty folder, beside tar -xf of a tar of what it wrote.
# Prints each one's median time, its ratio to tar and its peak memory.
# Usage: bench/tree_runs.sh [BUILD_DIR [WORK_DIR]]   (defaults: build, a new folder in /tmp)
# Environment: TREE_MIB (the tree's size, default 256), RUNS (per command, default 5).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/tarvolix
generator=$build/make_image
sample=$(cd "$(dirname "$0")/.." && pwd)/examples/Backup.dat
mib=${TREE_MIB:-256}
runs=${RUNS:-5}
folders=50
files=950
need_gnu_time
need_built "$tool" "$generator"
use_work_folder "${2:-}"
rm -rf tree out copy
results=$work/tree-results
: >"$results"

make_tree "$generator" "$mib" "$files" "$folders"
largest=$(find tree -type f -printf '%s\n' | sort -n | tail -1)

# An image holding only the root: the sample with everything removed.
cp "$sample" root.dat
"$tool" root.dat -rf '\'

# measure NAME COMMAND...: the median wall time of $runs runs, each after `prepare` (untimed),
# and the largest peak resident set.
prepare() { :; }
measure() {
  local name=$1
  shift
  timed_runs "$runs" "$@"
  echo "$name $median_took $largest_peak" >>"$results"
}

cat $(find tree -type f) >/dev/null  # in the page cache, as for every later run
prepare() { rm -f tree.tar; sync; }
measure tar-c tar -cf tree.tar tree
prepare() { cp root.dat work.dat; sync; }
measure --add "$tool" work.dat --add tree/.
mv work.dat full.dat

prepare() { rm -rf out; mkdir out; sync; }
measure --extract "$tool" full.dat --extract '\' out
diff -r tree out >/dev/null || { echo "--extract gave another tree than --add took" >&2; exit 1; }
tar -cf extracted.tar -C out .
prepare() { rm -rf copy; mkdir copy; sync; }
measure tar-x tar -xf extracted.tar -C copy

echo "tree: $files files in $folders folders, $mib MiB, largest file $((largest / 1024)) KiB"
echo "median of $runs timings per command; peak memory: the largest of them"
awk -v largest="$largest" '
  { seconds[$1] = $2 / 1e9; peak[$1] = $3 / 1024; order[NR] = $1 }
  END {
    printf "%-10s %9s  %-11s %9s %10s\n", "run", "ms", "ratio", "peak MiB", "limit MiB"
    for (i = 1; i <= NR; i++) {
      name = order[i]; base = name == "--add" ? "tar-c" : name == "--extract" ? "tar-x" : ""
      ratio = base == "" ? "" : sprintf("%.2fx %s", seconds[name] / seconds[base], base)
      limit = name == "--extract" ? sprintf("%.0f", largest / 1048576 + 16) : ""
      line = sprintf("%-10s %9.1f  %-11s %9.0f %10s", name, 1000 * seconds[name], ratio,
                     peak[name], limit)
      sub(/ +$/, "", line)
      print line
    }
  }' "$results"
