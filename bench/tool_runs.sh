#!/usr/bin/env bash
# Times whole runs of the tool on generated images of mixed content beside `cat` of the image
# and a copy of it flushed to disk, and prints each command's median time, its ratio to the
# baseline, its time per MiB and its peak memory against the memory it may use. -c copies a
# 100 MiB file into the image; -x copies it out of the result and -d deletes it from there.
# Usage: bench/tool_runs.sh [BUILD_DIR [WORK_DIR]]   (defaults: build, a new folder in /tmp)
# Environment: SIZES (image sizes in MiB, default "16 64 256"), RUNS (per command, default 7).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/tarvolix
generator=$build/make_image
sizes=${SIZES:-16 64 256}
runs=${RUNS:-7}
added_mib=100
need_gnu_time
need_built "$tool" "$generator"
use_work_folder "${2:-}"
mkdir -p in out
results=$work/results

# measure NAME COMMAND...: times the command $runs times, each time after `prepare` (untimed)
# and `repeat` times in a row (for runs too short to time one by one), and records the
# median wall time of one run in nanoseconds and the largest peak resident set in KiB.
prepare() { :; }
repeat=1
measure() {
  local name=$1
  shift
  timed_runs "$runs" bash -c 'for ((k = 0; k < $0; k++)); do "$@" >/dev/null || exit; done' \
    "$repeat" "$@"
  echo "$size $name $((median_took / repeat)) $largest_peak ${current_mib} ${current_decoded}" \
    >>"$results"
}
mib_of() { stat -c %s "$1" | awk '{print $1 / 1048576}'; }

"$generator" file in/big.bin $added_mib >/dev/null
ce_name='\My Documents\big.bin'
: >"$results"
for size in $sizes; do
  report=$("$generator" image "image-$size.dat" "$size")
  decoded=$(echo "$report" | awk '{print $3}')
  cat "image-$size.dat" >/dev/null  # in the page cache, as for every later run
  current_mib=$(mib_of "image-$size.dat")
  current_decoded=$decoded

  prepare() { :; }
  repeat=10
  measure cat cat "image-$size.dat"
  repeat=1
  prepare() { rm -f "$work/copy.dat"; sync; }
  measure dd dd if="image-$size.dat" of="$work/copy.dat" bs=1M conv=fsync status=none
  prepare() { :; }
  repeat=10
  measure -t "$tool" "image-$size.dat" -t
  repeat=1

  # -c adds the file to a fresh copy each time; the last result is kept for -x and -d.
  prepare() { cp "$work/image-$size.dat" "$work/work.dat"; sync; }
  (cd in && measure -c "$tool" ../work.dat -c "$ce_name")
  mv work.dat "with-$size.dat"
  sync
  current_mib=$(mib_of "with-$size.dat")
  current_decoded=$((decoded + added_mib * 1048576))

  prepare() { rm -f "$work/out/big.bin"; sync; }
  (cd out && measure -x "$tool" "../with-$size.dat" -x "$ce_name")
  cmp -s out/big.bin in/big.bin || { echo "-x gave other bytes than -c took" >&2; exit 1; }
  prepare() { cp "with-$size.dat" work.dat; sync; }
  measure -d "$tool" work.dat -d "$ce_name"
  cmp -s <("$tool" work.dat -t) <("$tool" "image-$size.dat" -t) ||
    { echo "-d did not give back the tree before -c" >&2; exit 1; }
  rm -f work.dat copy.dat out/big.bin "with-$size.dat"
done

machine_line
echo "median of $runs timings per command (cat and -t: of 10 runs in a row each);" \
  "peak memory: the largest of them"
awk -v added=$added_mib '
  {
    image = $1; name = $2; seconds = $3 / 1e9; peak = $4 / 1024; mib = $5; decoded = $6 / 1048576
    time[image, name] = seconds
    if (!(image in seen)) { seen[image] = 1; order[++count] = image }
    base = (name == "-t" || name == "-x") ? "cat" : (name == "-c" || name == "-d") ? "dd" : ""
    ratio = base == "" ? "" : sprintf("%.2fx %s", seconds / time[image, base], base)
    # Whatever the image holds, a run needs the table and a few buffers.
    limit = (name == "-t" || name == "-x" || name == "-c" || name == "-d") ? 32 : 0
    # -c handles the added file besides the image it reads.
    size[$1, name] = name == "-c" ? mib + added : mib
    perMib[$1, name] = 1000 * seconds / size[$1, name]
    line[NR] = sprintf("%6s  %-4s %9.1f  %-9s %8.2f %10.0f %10s %10s", image, name, 1000 * seconds, ratio,
                       perMib[image, name], mib, sprintf("%.0f", peak),
                       limit ? sprintf("%.0f", limit) : "")
    sub(/ +$/, "", line[NR])
  }
  END {
    printf "%6s  %-4s %9s  %-9s %8s %10s %10s %10s\n", "MiB", "run", "ms", "ratio",
           "ms/MiB", "image MiB", "peak MiB", "limit MiB"
    for (i = 1; i <= NR; i++) print line[i]
    # The time each further MiB costs, between one size and the next: fixed costs such as
    # starting the process or the added file cancel out, so equal values mean linear growth.
    # What -t spends beyond reading the image: decoding and listing.
    for (s = 1; s <= count; s++) {
      time[order[s], "-t-cat"] = time[order[s], "-t"] - time[order[s], "cat"]
      size[order[s], "-t-cat"] = size[order[s], "-t"]
    }
    split("cat dd -t -t-cat -c -x -d", names, " ")
    printf "\nms per further MiB"
    for (s = 2; s <= count; s++) printf "  %s to %s MiB", order[s - 1], order[s]
    printf "  largest/smallest\n"
    for (n = 1; n <= 7; n++) {
      name = names[n]; low = high = 0
      printf "%-17s", name
      for (s = 2; s <= count; s++) {
        a = order[s - 1]; b = order[s]
        slope = 1000 * (time[b, name] - time[a, name]) / (size[b, name] - size[a, name])
        if (s == 2 || slope < low) low = slope
        if (s == 2 || slope > high) high = slope
        printf "  %" length(a " to " b " MiB") ".3f", slope
      }
      printf "  %16s\n", (low > 0 ? sprintf("%.2f", high / low) : "-")
    }
  }' "$results"
