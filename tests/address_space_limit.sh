#!/usr/bin/env bash
# Runs the tool under a limited address space (ulimit -v) at limits from the least with which
# it starts upwards, on an image whose tail holds 256 MiB of zeros. Every run must
# either do its work or end with the out-of-memory message and status 2, with the image as it
# was and nothing left beside it; never an abort. With a limit far below what holding the
# image would take, every command must succeed.
# Usage: address_space_limit.sh TOOL MAKE_STRESS_IMAGE
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$(absolute "$1")
stress=$(absolute "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir in out
refusals=0
# Fine steps where the first allocations fail, coarse ones up to the end of the span.
fine_kib=128
fine_span_kib=$((3 * 1024))
coarse_kib=$((4 * 1024))
span_kib=$((40 * 1024))
# The out-of-memory message in the locale's narrow text (UTF-8 where that is ASCII).
charmap=$(locale charmap 2>/dev/null)
case $charmap in
  ANSI_X3.4-1968 | ASCII | UTF-8 | '') out_of_memory=$(printf 'メモリが足りません') ;;
  *) out_of_memory=$(printf 'メモリが足りません' | iconv -f UTF-8 -t "$charmap") ;;
esac

limited() {
  local limit=$1
  shift
  (ulimit -v "$limit" && exec "$tool" "$@")
}

"$stress" zero-tail zero.dat 256 || exit 1
: >stdout
: >stderr
head -c 3000000 /dev/urandom >in/added.bin
listing=$(printf '<DIR>   \\\n<DIR>   \\Data\\\n      7 \\Data\\small.txt')

# The least limit with which the tool starts, its locale and converter loaded: it prints the
# usage text of -? as it does without a limit. Below it the start fails, and says so.
usage=$("$tool" -? 2>&1)
floor=1024
while [ "$floor" -lt $((256 * 1024)) ] && [ "$(limited "$floor" -? 2>&1)" != "$usage" ]; do
  floor=$((floor + 128))
done
[ "$floor" -lt $((256 * 1024)) ] || { echo "FAILED: the tool does not start below 256 MiB"; exit 1; }

# Below that floor memory runs out while the runtime and the locale are set up, where even
# the exception that would report it may find none: the run still ends with a message and
# status 2, never an abort. (127 is the loader failing to map the program, before it runs.)
for ((limit = floor - 640; limit < floor; limit += 8)); do
  limited "$limit" -? >/dev/null 2>stderr
  status=$?
  case $status in
    2 | 127) ;;
    *) fail "limit $limit KiB, -?: status $status, $(head -c 200 stderr)" ;;
  esac
done

# attempt LIMIT FOLDER CHECK ARGUMENTS...: one limited run in FOLDER on a copy of zero.dat
# named edit.dat. A success must pass CHECK; a refusal must be the message alone with
# edit.dat untouched and nothing new in FOLDER or beside the image.
attempt() {
  local limit=$1 folder=$2 check=$3
  shift 3
  cp zero.dat edit.dat
  rm -f out/*
  local before
  before=$(ls -A . "$folder")
  (cd "$folder" && limited "$limit" ../edit.dat "$@" >../stdout 2>../stderr)
  local status=$?
  if [ "$status" -eq 0 ]; then
    "$check" || fail "limit $limit KiB, $*: succeeded with a wrong result"
  elif [ "$status" -eq 2 ] && [ "$(cat stderr)" = "$out_of_memory" ]; then
    refusals=$((refusals + 1))
    cmp -s edit.dat zero.dat || fail "limit $limit KiB, $*: the image changed"
    [ "$(ls -A . "$folder")" = "$before" ] || fail "limit $limit KiB, $*: left $(ls -A . "$folder")"
  else
    fail "limit $limit KiB, $*: status $status, $(head -c 200 stderr | iconv -f CP932 -t UTF-8)"
  fi
  last_status=$status
}

listed() { [ "$(cat stdout)" = "$listing" ]; }
dumped() { [ "$(tail -1 stdout)" = "  data continues..." ]; }
extracted() { [ "$(cat out/small.txt)" = "$(printf 'small\r')" ]; }
added() { "$tool" edit.dat -x '\Data\added.bin' >/dev/null && cmp -s added.bin in/added.bin; }
made() { "$tool" edit.dat -e '\Data\New\'; }

for ((limit = floor; limit <= floor + span_kib; )); do
  attempt "$limit" out listed -t
  attempt "$limit" out dumped -v
  attempt "$limit" out extracted -x '\Data\small.txt'
  attempt "$limit" in added -c '\Data\added.bin'
  rm -f added.bin
  attempt "$limit" out made -m '\Data\New'
  if [ "$limit" -lt $((floor + fine_span_kib)) ]; then
    limit=$((limit + fine_kib))
  else
    limit=$((limit + coarse_kib))
  fi
done
# The last limit leaves every command enough, and each still gives what the loop checks.
attempt $((floor + span_kib)) out listed -t
[ "$last_status" -eq 0 ] || fail "-t fails with $((floor + span_kib)) KiB"
attempt $((floor + span_kib)) out dumped -v
[ "$last_status" -eq 0 ] || fail "-v fails with $((floor + span_kib)) KiB"
attempt $((floor + span_kib)) in added -c '\Data\added.bin'
[ "$last_status" -eq 0 ] || fail "-c fails with $((floor + span_kib)) KiB"
[ "$refusals" -gt 0 ] || fail "no run was refused for want of memory: the limits are too high"
echo "address space: from $floor KiB up $span_kib KiB, $refusals runs refused for want of" \
  "memory, $failures failures"
[ "$failures" -eq 0 ]
