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
    mkdir -p "$1"
    work=$(cd "$1" && pwd)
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

# interleaved ROUNDS NAME...: ROUNDS rounds, in each of which every NAME runs once in the
# order given: prepare_NAME (untimed, where defined), then run_NAME, which times its command
# with `timed`. Taking the commands in turn lets a change in the machine's speed weigh on all
# of them alike. Appends "NAME ROUND NANOSECONDS PEAK_KIB" lines to $results.
interleaved() {
  local rounds=$1 round name
  shift
  for ((round = 1; round <= rounds; round++)); do
    for name in "$@"; do
      if declare -F "prepare_$name" >/dev/null; then "prepare_$name"; fi
      "run_$name"
      echo "$name $round $took $peak_kib" >>"$results"
    done
  done
}

# spread NUMBER...: "median fastest slowest" of the numbers.
spread() {
  echo "$(median_of "$@") $(printf '%s\n' "$@" | sort -g | head -1) $(largest_of "$@")"
}

# pace_line A B: a line of the times of A and B from $results (median, fastest and slowest, in
# ms), of A's time divided by B's round by round (median and range), and of the largest peak
# memory of each in MiB.
pace_line() {
  local a=$1 b=$2 ratios a_ms b_ms
  ratios=$(awk -v a="$a" -v b="$b" '
    $1 == a { t[$2] = $3 } $1 == b { u[$2] = $3 }
    END { for (r in t) if (r in u) printf "%.4f\n", t[r] / u[r] }' "$results")
  a_ms=$(awk -v a="$a" '$1 == a { printf "%.2f\n", $3 / 1e6 }' "$results")
  b_ms=$(awk -v b="$b" '$1 == b { printf "%.2f\n", $3 / 1e6 }' "$results")
  # shellcheck disable=SC2086  # one number a word
  printf "%-13s %-13s %-20s %-20s %-18s %5s %5s\n" "$a" "$b" \
    "$(spread $a_ms | awk '{printf "%.1f (%.1f-%.1f)", $1, $2, $3}')" \
    "$(spread $b_ms | awk '{printf "%.1f (%.1f-%.1f)", $1, $2, $3}')" \
    "$(spread $ratios | awk '{printf "%.2f (%.2f-%.2f)", $1, $2, $3}')" \
    "$(awk -v a="$a" '$1 == a && $4 > m { m = $4 } END { printf "%.1f", m / 1024 }' "$results")" \
    "$(awk -v b="$b" '$1 == b && $4 > m { m = $4 } END { printf "%.1f", m / 1024 }' "$results")"
}

# pace_header: the heading of pace_line's columns.
pace_header() {
  printf "%-13s %-13s %-20s %-20s %-18s %5s %5s\n" "A" "B" "A ms (range)" "B ms (range)" \
    "A/B (range)" "A MiB" "B MiB"
}

# load_line: the machine's load averages, for the figures' context.
load_line() {
  echo "load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
}

# make_small_tree GENERATOR FILES FOLDERS: makes ./tree, FILES files of 512 B to 16 KiB of
# mixed content (from GENERATOR; the same sizes every time) spread over FOLDERS folders.
make_small_tree() {
  local generator=$1 files=$2 folders=$3 i=0 size at=0
  "$generator" file content.bin $(((files * 16 + 1023) / 1024 + 1)) >/dev/null
  mkdir -p tree
  for ((i = 0; i < folders; i++)); do mkdir -p "tree/folder$i"; done
  i=0
  for size in $(awk -v n="$files" 'BEGIN { s = 12345; for (i = 0; i < n; i++) {
                   s = (s * 1103515245 + 12345) % 2147483648; print 512 + s % (16384 - 512 + 1) } }'); do
    # head ends tail early: its broken pipe is no failure.
    { tail -c +$((at + 1)) content.bin || true; } | head -c "$size" >"tree/folder$((i % folders))/file$i.bin"
    at=$((at + size))
    i=$((i + 1))
  done
  rm -f content.bin
}
