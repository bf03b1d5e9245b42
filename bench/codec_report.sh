#!/usr/bin/env bash
# Runs the codec benchmark and prints the median rates in MB/s (10^6 bytes), each decoding
# rate also as a share of the memcpy of the same bytes; skipping is decoding without keeping
# the bytes, as a listing passes over file contents.
# Usage: bench/codec_report.sh [BUILD_DIR]   (default: build)
set -euo pipefail
benchmark=${1:-build}/codec_benchmark
[ -x "$benchmark" ] || { echo "no $benchmark: install libbenchmark-dev and rebuild" >&2; exit 2; }
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$benchmark" --benchmark_format=json >"$json"

awk '
  /"name":/ { name = $2; gsub(/[",]/, "", name); sub(/\/min_time.*/, "", name) }
  /"aggregate_name": "median"/ { median = 1 }
  /"bytes_per_second":/ {
    if (median) { rate = $2; sub(/,/, "", rate); split(name, part, "/"); mbs[part[1], part[2], part[3]] = rate / 1e6 }
    median = 0
  }
  END {
    printf "%-6s %-6s %12s %12s %10s %12s %12s\n", "data", "size", "memcpy MB/s", "decode MB/s", "of memcpy",
           "skip MB/s", "encode MB/s"
    split("1MiB 64MiB", sizes, " "); split("runs text noise", kinds, " ")
    for (s = 1; s <= 2; s++) for (k = 1; k <= 3; k++) {
      size = sizes[s]; kind = kinds[k]; copy = mbs["memcpy", kind, size]
      printf "%-6s %-6s %12.0f %12.0f %9.0f%% %12.0f %12.0f\n", kind, size, copy, mbs["decode", kind, size],
             100 * mbs["decode", kind, size] / copy, mbs["skip", kind, size], mbs["encode", kind, size]
    }
  }' "$json"
