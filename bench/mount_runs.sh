#!/usr/bin/env bash
# Times the mounted image beside the commands that do the same without it, on the image of a
# tree of 950 files in 50 folders (256 MiB, 1,001 entries): cp -r out of the mount beside
# --extract into the same file system, 1,000 random 4 KiB reads spread over its files beside
# one whole-image -t, and ls -lR of the mount beside -l; for reference, cp -r of the same tree
# from memory (tmpfs), which is what cp itself costs. Every timed run but --extract, -t and
# -l (and the reference) gets a fresh mount, so that no run reads what the kernel cached of an earlier one; the
# mount's own start (its load and checkpoint pass) comes before the clock starts, and is shown
# on a line of its own. Prints each one's median time with the fastest and slowest run, its
# ratio, the mount process's peak memory and the machine's load before and after. Then the
# mount's start, from the command to the first listing of its root, beside a whole -t of the
# image and beside archivemount over a tar and squashfuse over a squashfs of the same tree
# where they are installed, in turns round by round, pinned, each timed alike by mount_start:
# a first mount (an empty cache folder each time) and a later one (from the index the mount
# keeps in its cache folder, here one in the work folder), with each one's median and range
# and their ratios round by round (median and range).
# Usage: bench/mount_runs.sh [BUILD_DIR [WORK_DIR]]   (defaults: build, a new folder in /tmp)
# Environment: TREE_MIB (the tree's size, default 256), RUNS (per command, default 5),
# START_RUNS (rounds of the start, default 11), CORES (the processors the start is pinned to,
# default the last four), START_ONLY=1 (only the start).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/tarvolix
generator=$build/make_image
reader=$build/random_reads
starter=$build/mount_start
sample=$(cd "$(dirname "$0")/.." && pwd)/examples/Backup.dat
mib=${TREE_MIB:-256}
runs=${RUNS:-5}
start_runs=${START_RUNS:-11}
# The last four processors: the first ones take most of the machine's interrupts.
cores=${CORES:-$(($(nproc) > 4 ? $(nproc) - 4 : 0))-$(($(nproc) - 1))}
folders=50
files=950
need_gnu_time
need_built "$tool" "$generator" "$reader" "$starter"
command -v fusermount3 >/dev/null || { echo "needs fusermount3: apt-get install fuse3" >&2; exit 2; }
use_work_folder "${2:-}"
rm -rf tree out copy mnt
mkdir mnt
results=$work/mount-results
: >"$results"
: >"$work/mount-peaks"
: >"$work/mount-starts"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The mount's index goes to a cache folder of the run's, never the user's.
export XDG_CACHE_HOME=$work/cache
rm -rf "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_CACHE_HOME"
mount_pid=""
trap 'mountpoint -q "$work/mnt" && fusermount3 -u "$work/mnt"; [ -n "${memory:-}" ] && rm -rf "$memory"
  [ -z "${2:-}" ] && rm -rf "$work"' EXIT

# The tree and its image, as bench/tree_runs.sh makes them.
make_tree "$generator" "$mib" "$files" "$folders"
cp "$sample" image.dat
"$tool" image.dat -rf '\'
"$tool" image.dat --add tree/. 2>/dev/null
mapfile -t mounted_files < <(cd tree && find . -type f | sort | sed 's|^\./|mnt/|')

# remount: a fresh read-only mount of the image, under GNU time for its peak memory.
unmount() {
  if [ -n "$mount_pid" ]; then
    fusermount3 -u mnt
    wait "$mount_pid"
    tail -1 "$work/mount-peak" >>"$work/mount-peaks"
    mount_pid=""
  fi
}
remount() {
  unmount
  local start
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/mount-peak" "$tool" image.dat --mount mnt 2>/dev/null &
  mount_pid=$!
  until mountpoint -q mnt; do sleep 0.005; done
  echo $(($(date +%s%N) - start)) >>"$work/mount-starts"
}

measure() {
  local name=$1
  shift
  timed_runs "$runs" "$@"
  echo "$name $median_took $fastest_took $slowest_took" >>"$results"
}

cat $(find tree -type f) image.dat >/dev/null  # in the page cache, as for every later run
if [ -z "${START_ONLY:-}" ]; then
prepare() { unmount; rm -rf out; mkdir out; sync; }
measure --extract "$tool" image.dat --extract '\' out
prepare() { rm -rf copy; mkdir copy; sync; remount; }
measure cp-r cp -r mnt/. copy
diff -r tree copy >/dev/null || { echo "cp -r out of the mount gave another tree" >&2; exit 1; }
# For reference: the same cp -r from a copy of the tree in memory (tmpfs), where the files'
# bytes are in the page cache already: what cp costs here from any file system.
memory=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  memory=$(mktemp -d /dev/shm/mount-runs-XXXXXX)
  cp -r tree/. "$memory"
  prepare() { unmount; rm -rf copy; mkdir copy; sync; }
  measure cp-r-memory cp -r "$memory/." copy
  rm -rf "$memory"
fi
prepare() { unmount; }
measure -t "$tool" image.dat -t
prepare() { remount; }
measure random "$reader" 1000 26 "${mounted_files[@]}"
prepare() { unmount; }
measure -l "$tool" image.dat -l
prepare() { remount; }
measure ls-lR ls -lR mnt
unmount

peak=$(sort -n "$work/mount-peaks" | tail -1)
mapfile -t starts <"$work/mount-starts"
echo "mount-start $(median_of "${starts[@]}") $(printf '%s\n' "${starts[@]}" | sort -n | head -1) \
$(largest_of "${starts[@]}")" >>"$results"
echo "image: $files files in $folders folders, $mib MiB, $(($(stat -c %s image.dat) / 1048576)) MiB on disk"
echo "median of $runs timings per command (fastest-slowest); the mount's peak memory: the largest of $(wc -l <"$work/mount-peaks") mounts"
awk -v peak="$peak" '
  { median[$1] = $2 / 1e9; fastest[$1] = $3 / 1e9; slowest[$1] = $4 / 1e9; order[NR] = $1 }
  END {
    printf "%-11s %9s %-15s  %-16s %s\n", "run", "ms", "(range)", "ratio", "limit"
    for (i = 1; i <= NR; i++) {
      name = order[i]
      base = name == "cp-r" ? "--extract" : name == "random" ? "-t" : name == "ls-lR" ? "-l" : ""
      limit = name == "cp-r" ? "2x" : name == "random" ? "10x" : name == "ls-lR" ? "2x" : ""
      ratio = base == "" ? "" : sprintf("%.2fx %s", median[name] / median[base], base)
      if (name == "mount-start") ratio = "(before each mount run, not timed in it)"
      if (name == "cp-r-memory") ratio = sprintf("%.2fx --extract (cp -r from tmpfs)", median[name] / median["--extract"])
      range = sprintf("(%.0f-%.0f)", 1000 * fastest[name], 1000 * slowest[name])
      line = sprintf("%-11s %9.1f %-15s  %-16s %s", name, 1000 * median[name], range, ratio, limit)
      sub(/ +$/, "", line)
      print line
    }
    printf "mount peak memory: %.1f MiB (limit 32 MiB)\n", peak / 1024
  }' "$results"
fi

# --- The start: from the command to the first listing of the root, each in turn, round by
# round. What is timed is the same for every one: mount_start starts the command (pinned to the
# same processors) and gives the nanoseconds until a listing of the mount's root returns its
# first entry (the command loaded what it needs, mounted, and answered the kernel's first
# requests), or, for -t, until it ended, its listing written to /dev/null. Every one reads
# files in the page cache: the image (and the tar and the squashfs) were read before.
# first: a first mount (an empty cache folder each time); later: a mount from the index a
# mount before it kept in the cache folder.
command -v taskset >/dev/null && pinned=(taskset -c "$cores") || pinned=()
start_run() {
  /usr/bin/time -f %M -o "$work/peak" "${pinned[@]}" "$starter" "$@" >"$work/took"
  took=$(cat "$work/took")
  peak_kib=$(tail -1 "$work/peak")
  # A peer that did not unmount at SIGTERM is unmounted here, untimed.
  if mountpoint -q mnt; then fusermount3 -u mnt; fi
}
prepare_first() { rm -rf "$work/first-cache" && mkdir -m 700 "$work/first-cache"; }
run_first() { XDG_CACHE_HOME=$work/first-cache start_run mnt "$tool" image.dat --mount mnt; }
run_later() { start_run mnt "$tool" image.dat --mount mnt; }
run_t() { start_run --exit "$tool" image.dat -t; }
run_archivemount() { start_run mnt archivemount -f -o ro tree.tar mnt; }
run_squashfuse() { start_run mnt squashfuse -f tree.sqfs mnt; }
peers=(first later t)
command -v archivemount >/dev/null && tar -cf tree.tar -C tree . && peers+=(archivemount)
# The squashfs made on four processors, not on all of a shared machine's.
command -v squashfuse >/dev/null && command -v mksquashfs >/dev/null &&
  mksquashfs tree tree.sqfs -noappend -quiet -processors 4 >/dev/null 2>&1 && peers+=(squashfuse)
cat tree.tar tree.sqfs >/dev/null 2>&1 || true
run_later  # keeps the index the later mounts start from
results=$work/start-results
: >"$results"
interleaved "$start_runs" "${peers[@]}"
sed -i 's/^t /-t /' "$results"
echo "the start, from the command to the root's first listing ($start_runs rounds in turns, \
pinned to processors $cores; A/B: round by round; aims: first / -t <= 1.1, later / archivemount <= 2):"
pace_header
pace_line first -t
for peer in archivemount squashfuse; do
  if [[ " ${peers[*]} " == *" $peer "* ]]; then
    pace_line first "$peer"
    pace_line later "$peer"
  fi
done
pace_line later -t
rm -f tree.tar tree.sqfs

machine_line
echo "load average (1, 5, 15 min) before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
