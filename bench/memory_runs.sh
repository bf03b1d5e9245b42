#!/usr/bin/env bash
# Runs every command of the tool on a large image of mixed content and on two hostile ones,
# and the exports on the registry bombs (250,000 keys named by 4,000 units each, and half as
# many, so that the time shows itself linear in the tail; one value of 63 MiB of zeros in a
# 1 MiB image),
# and prints each run's median time and peak memory side by side, against the memory a run
# may use whatever the image holds and against the baselines the times are held to: `cat` of
# the image, a flushed copy of the image a -c produces, and decoding the whole image without
# keeping a byte (bench/skip_decode).
# Usage: bench/memory_runs.sh [BUILD_DIR [WORK_DIR]]   (defaults: build, a new folder in /tmp)
# Environment: MIXED_MIB (default 256), ZERO_TAIL_MIB and ONE_FILE_MIB (default 2048),
#              WIDE_KEYS (default 250000), ZERO_VALUE_MIB (default 63),
#              RUNS (per command, default 3).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"
build=$(cd "${1:-build}" && pwd)
tool=$build/tarvolix
runs=${RUNS:-3}
mixed_mib=${MIXED_MIB:-256}
zero_tail_mib=${ZERO_TAIL_MIB:-2048}
one_file_mib=${ONE_FILE_MIB:-2048}
wide_keys=${WIDE_KEYS:-250000}
zero_value_mib=${ZERO_VALUE_MIB:-63}
added_mib=100
limit_mib=32
need_gnu_time
need_built "$build"/{tarvolix,make_image,make_stress_image,skip_decode}
use_work_folder "${2:-}"
mkdir -p in out
results=$work/results
: >"$results"

# measure IMAGE NAME COMMAND...: runs the command $runs times, each after `prepare` (not
# timed), and records the median wall time in ms and the largest peak resident set in KiB.
# The command runs in the folder $in: out/, where -x writes, or in/, where -c reads.
prepare() { :; }
in=out
measure() {
  local image=$1 name=$2 times=() peaks=() start end status
  shift 2
  for ((i = 0; i < runs; i++)); do
    prepare
    start=$(date +%s%N)
    status=0
    (cd "$in" && /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>"$work/err") || status=$?
    end=$(date +%s%N)
    # -e answers by its status; --reg names the keys whose names a .reg file cannot hold (1).
    if [ "$status" -ne 0 ] && [ "$name" != -e ] && ! { [ "$status" -eq 1 ] && [ "$name" = --reg ]; }; then
      echo "$image $name failed with status $status: $(iconv -f CP932 -t UTF-8 "$work/err")" >&2
      exit 1
    fi
    times+=($(((end - start) / 1000)))
    peaks+=($(tail -1 "$work/peak"))
  done
  local median peak
  median=$(median_of "${times[@]}")
  peak=$(largest_of "${peaks[@]}")
  echo "$image $name $median $peak" >>"$results"
}

# every_command IMAGE LABEL FILE FOLDER: every command on IMAGE (editing ones on a fresh copy),
# with FILE a file of the image to copy out and delete and FOLDER a folder to add to.
every_command() {
  # Relative names: a name that begins with a slash would be taken for an option.
  original=$1
  local image=../$1 label=$2 file=$3 folder=$4
  cat "$original" >/dev/null  # in the page cache, as for every later run
  prepare() { :; }
  measure "$label" cat cat "$image"
  measure "$label" decode "$build/skip_decode" "$image"
  measure "$label" -t "$tool" "$image" -t
  measure "$label" -l "$tool" "$image" -l
  measure "$label" -v "$tool" "$image" -v
  measure "$label" -e "$tool" "$image" -e "$folder\\absent"
  measure "$label" -x "$tool" "$image" -x "$file"
  rm -f out/*
  prepare() { cp "$original" edit.dat; sync; }
  in=in
  measure "$label" -c "$tool" ../edit.dat -c "$folder\\added.bin"
  in=out
  cp edit.dat with.dat
  prepare() { rm -f copy.dat; sync; }
  measure "$label" "dd(-c)" dd if=../with.dat of=../copy.dat bs=1M conv=fsync status=none
  prepare() { cp "$original" edit.dat; sync; }
  measure "$label" -d "$tool" ../edit.dat -d "$file"
  measure "$label" -m "$tool" ../edit.dat -m "$folder\\New"
  prepare() { cp "$original" edit.dat; "$tool" edit.dat -m "$folder\\New"; sync; }
  measure "$label" -r "$tool" ../edit.dat -r "$folder\\New"
  prepare() { cp "$original" edit.dat; sync; }
  measure "$label" -rf "$tool" ../edit.dat -rf "$folder"
  rm -f edit.dat with.dat copy.dat
}

"$build/make_image" file in/added.bin $added_mib >/dev/null
"$build/make_image" image mixed.dat "$mixed_mib" >/dev/null
"$build/make_stress_image" zero-tail zero-tail.dat "$zero_tail_mib"
"$build/make_stress_image" one-file one-file.dat "$one_file_mib"
# exports IMAGE LABEL: the commands that read the registry, beside decoding the whole image.
exports() {
  local image=../$1 label=$2
  cat "$1" >/dev/null
  prepare() { :; }
  measure "$label" decode "$build/skip_decode" "$image"
  measure "$label" --reg "$tool" "$image" --reg
  measure "$label" --json "$tool" "$image" --json
  measure "$label" --test "$tool" "$image" --test
  measure "$label" -v "$tool" "$image" -v
}
"$build/make_stress_image" wide-keys wide-half.dat $((wide_keys / 2))
"$build/make_stress_image" wide-keys wide.dat "$wide_keys"
"$build/make_stress_image" zero-value zero-value.dat "$zero_value_mib"
largest=$("$tool" mixed.dat -t | grep -v '^<DIR>' | sort -n | tail -1 | sed 's/^ *[0-9]* //')

every_command mixed.dat "mixed-$mixed_mib" "$largest" '\My Documents'
every_command zero-tail.dat "zero-tail-$zero_tail_mib" '\Data\small.txt' '\Data'
every_command one-file.dat "one-file-$one_file_mib" '\Data\large.bin' '\Data'
exports wide-half.dat "keys-$((wide_keys / 2))"
exports wide.dat "keys-$wide_keys"
exports zero-value.dat "value-$zero_value_mib"

machine_line
echo "images: mixed-$mixed_mib $(du -m mixed.dat | cut -f1) MiB;" \
  "zero-tail-$zero_tail_mib $(du -m zero-tail.dat | cut -f1) MiB, its tail $zero_tail_mib MiB of zeros;" \
  "one-file-$one_file_mib $(du -m one-file.dat | cut -f1) MiB, one file of $one_file_mib MiB;" \
  "keys-N: N subkeys named by 4,000 units, $(du -m wide.dat | cut -f1) MiB for $wide_keys;" \
  "value-$zero_value_mib $(du -m zero-value.dat | cut -f1) MiB, one value of $zero_value_mib MiB of zeros"
echo "median of $runs runs per command; peak memory: the largest of them; -c adds $added_mib MiB"
awk -v limit=$limit_mib '
  {
    image = $1; name = $2; ms = $3 / 1000; peak = $4 / 1024
    time[image, name] = ms
    row[NR] = image; what[NR] = name; took[NR] = ms; most[NR] = peak
  }
  END {
    printf "%-15s %-7s %10s %9s %9s  %s\n", "image", "run", "ms", "peak MiB", "limit MiB", "time against"
    for (i = 1; i <= NR; i++) {
      image = row[i]; name = what[i]; against = ""
      tool = name ~ /^-/
      if (name == "-t") {
        against = sprintf("%.2fx cat  %.2fx decode", took[i] / time[image, "cat"],
                          took[i] / time[image, "decode"])
      } else if (image ~ /^(keys|value)-/ && name != "decode") {
        against = sprintf("%.2fx decode", took[i] / time[image, "decode"])
      } else if (name == "-c") {
        against = sprintf("%.2fx dd(-c)", took[i] / time[image, "dd(-c)"])
      }
      over = tool && most[i] > limit ? "  OVER" : ""
      printf "%-15s %-7s %10.1f %9.1f %9s  %s%s\n", image, name, took[i], most[i],
             tool ? limit : "", against, over
    }
  }' "$results"
