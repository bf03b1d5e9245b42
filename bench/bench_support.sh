# What the benchmark scripts share: their checks before a run, their work folder, a timed run
# and a series of them, the median and largest of timings and peaks, and the machine's line.
# Each benchmark script sources it first: . "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"

# need_gnu_time: exits 2 unless GNU time, which reports a run's peak memory, is installed.
need_gnu_time() {
  [ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 2; }
}

# need_built PROGRAM...: exits 2 unless every program has been built.
need_built() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 2; }
  done
}

# use_work_folder [FOLDER]: makes FOLDER (or, without one, a new folder in /tmp that is removed
# at exit) the current folder and $work.
use_work_folder() {
  if [ -n "${1:-}" ]; then
    work=$1
    mkdir -p "$work"
  else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
  fi
  cd "$work"
}

# make_tree GENERATOR MIB FILES FOLDERS: makes ./tree, one file of MIB MiB of mixed content
# (from GENERATOR) cut into FILES equal pieces spread over FOLDERS folders.
make_tree() {
  local generator=$1 mib=$2 files=$3 folders=$4 piece i=0
  "$generator" file content.bin "$mib" >/dev/null
  mkdir -p tree pieces
  split -n "$files" -a 4 -d content.bin pieces/part
  for piece in pieces/part*; do
    mkdir -p "tree/folder$((i % folders))"
    mv "$piece" "tree/folder$((i % folders))/file$i.bin"
    i=$((i + 1))
  done
  rm -rf pieces content.bin
}

# timed COMMAND...: runs the command once under GNU time, its output dropped, and leaves its
# wall time in nanoseconds in $took and its peak resident set in KiB in $peak_kib.
timed() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null
  end=$(date +%s%N)
  took=$((end - start))
  peak_kib=$(tail -1 "$work/peak")
}

# timed_runs COUNT COMMAND...: runs the command COUNT times under `timed`, each after `prepare`
# (not timed), and leaves the median wall time in $median_took, the fastest and slowest in
# $fastest_took and $slowest_took, and the largest peak resident set in $largest_peak.
timed_runs() {
  local count=$1 times=() peaks=() run
  shift
  for ((run = 0; run < count; run++)); do
    prepare
    timed "$@"
    times+=("$took")
    peaks+=("$peak_kib")
  done
  median_took=$(median_of "${times[@]}")
  fastest_took=$(printf '%s\n' "${times[@]}" | sort -n | head -1)
  slowest_took=$(largest_of "${times[@]}")
  largest_peak=$(largest_of "${peaks[@]}")
}

# median_of NUMBER...: the middle one in order (of an even count, the lower middle one).
median_of() {
  printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"
}

# largest_of NUMBER...
largest_of() {
  printf '%s\n' "$@" | sort -n | tail -1
}

# machine_line: the CPUs and memory the figures were taken on.
machine_line() {
  echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), \
$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo) memory"
}
