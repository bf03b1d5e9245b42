#!/usr/bin/env bash
# Ends the tool with SIGKILL, SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGXCPU at random moments
# while it rewrites a large image, and checks that the image is then always the old one or the
# new one, whole, never a mix, and that only SIGKILL can leave the unfinished new file behind;
# then with the others while -x or --extract writes a large file over an earlier one, which must
# then be the earlier file or the whole new one, with no unfinished file left. Also checks that
# a file of several hundred MB lists, extracts and saves. Exits 77 (skipped), saying why,
# where the shell cannot time or sleep in fractions of a second.
# Usage: kill_while_saving.sh TOOL MAKE_LARGE_IMAGE [TRIALS] [MEBIBYTES]
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$(absolute "$1")
maker=$(absolute "$2")
trials=${3:-20}
mebibytes=${4:-256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# now: microseconds since the epoch, from bash 5's clock or else from perl (macOS has bash 3).
if [ -n "${EPOCHREALTIME:-}" ]; then
  now() {
    local time=$EPOCHREALTIME
    echo "${time/[.,]/}"
  }
elif command -v perl >/dev/null 2>&1 && perl -MTime::HiRes -e 1 2>/dev/null; then
  now() { perl -MTime::HiRes=time -e 'printf "%.0f\n", time * 1e6'; }
else
  echo "SKIPPED: kill test: no clock finer than a second (neither bash 5 nor perl)"
  exit 77
fi
if ! env --default-signal=INT true 2>/dev/null; then
  echo "SKIPPED: kill test: env cannot let SIGINT through to a background run here"
  exit 77
fi
if ! sleep 0.001 2>/dev/null; then
  echo "SKIPPED: kill test: sleep takes no fraction of a second here"
  exit 77
fi

"$maker" old.dat $((mebibytes * 1024)) large.bin || exit 1
command=(-m '\Saved by the test')

# The large file lists with its size and comes out whole.
line=$("$tool" old.dat -t | grep 'large.bin')
[ "$line" = "$((mebibytes * 1024 * 1024)) \\Data\\large.bin" ] || fail "listing of the large file: $line"
mkdir out && (cd out && "$tool" ../old.dat -x '\Data\large.bin') && cmp -s out/large.bin large.bin ||
  fail "extracting the large file"
rm -rf out

started=$(now)
"$tool" old.dat -e '\' || fail "loading the large image"
loadTime=$(($(now) - started))
runTime=0
for attempt in 1 2; do
  cp old.dat new.dat
  started=$(now)
  "$tool" new.dat "${command[@]}" || fail "rewriting the large image"
  took=$(($(now) - started))
  [ "$took" -gt "$runTime" ] && runTime=$took
done
"$tool" new.dat -e '\Saved by the test\' || fail "the rewritten image lacks the new folder"
cmp -s old.dat new.dat && fail "the rewrite changed nothing"

# Moments spread from just before the load ends to just after the rewrite would end. The
# signals that end a run are let through to it (a shell starts background runs with SIGINT
# and SIGQUIT ignored). Signals that dump core dump none here.
signals=(KILL INT TERM HUP QUIT XCPU)
letThrough=INT,TERM,HUP,QUIT,XCPU
ulimit -c 0
from=$((loadTime * 9 / 10))
span=$((runTime * 13 / 10 - from))
old=0 new=0 leftovers=0
for ((trial = 1; trial <= trials; trial++)); do
  signal=${signals[trial % ${#signals[@]}]}
  cp old.dat image.dat
  delay=$((from + (RANDOM << 30 | RANDOM << 15 | RANDOM) % span))
  env --default-signal="$letThrough" "$tool" image.dat "${command[@]}" 2>/dev/null &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -"$signal" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  status=$?
  if cmp -s image.dat old.dat; then
    old=$((old + 1))
  elif cmp -s image.dat new.dat; then
    new=$((new + 1))
  else
    fail "trial $trial: SIG$signal after $((delay / 1000)) ms, the image is neither the old nor the new one"
  fi
  # The run either finished (0) or ended by the signal itself.
  if [ "$status" -ne 0 ] && [ "$status" -ne $((128 + $(kill -l "$signal"))) ]; then
    fail "trial $trial: SIG$signal after $((delay / 1000)) ms ended the run with status $status"
  fi
  # A killed run cannot remove its unfinished new file; it never has the image's name.
  for leftover in image.dat.*; do
    [ -e "$leftover" ] || continue
    [ "$signal" = KILL ] || fail "trial $trial: SIG$signal left $leftover"
    leftovers=$((leftovers + 1))
    rm -f "$leftover"
  done
done
echo "kill test: $trials trials on a $mebibytes MiB image (a run takes $((runTime / 1000)) ms):" \
  "$old left the old image, $new the new one, $leftovers left an unfinished new file beside it"

# Extracting the large file over an earlier one, by -x and by --extract in turn, ended by a
# signal at a random moment from shortly before the load ends to past the end of the run.
rm -f image.dat new.dat
mkdir out
echo "an earlier file" >earlier.txt
extracts=("-x '\Data\large.bin'" "--extract '\Data\large.bin' . --overwrite")
extractTime=0
for attempt in 1 2; do
  started=$(now)
  (cd out && "$tool" ../old.dat -x '\Data\large.bin') || fail "extracting the large file again"
  took=$(($(now) - started))
  [ "$took" -gt "$extractTime" ] && extractTime=$took
done
extractTrials=$(((trials + 1) / 2))
span=$((extractTime * 13 / 10 - from))
earlier=0 whole=0
for ((trial = 1; trial <= extractTrials; trial++)); do
  signal=${signals[1 + trial % (${#signals[@]} - 1)]}
  extract=${extracts[trial % 2]}
  cp earlier.txt out/large.bin
  delay=$((from + (RANDOM << 30 | RANDOM << 15 | RANDOM) % span))
  (cd out && eval "exec env --default-signal=\"\$letThrough\" \"\$tool\" ../old.dat $extract" 2>/dev/null) &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -"$signal" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  status=$?
  what="extract trial $trial: SIG$signal after $((delay / 1000)) ms of ${extract%% *}"
  if cmp -s out/large.bin earlier.txt; then
    earlier=$((earlier + 1))
  elif cmp -s out/large.bin large.bin; then
    whole=$((whole + 1))
  else
    fail "$what: the local file is neither the earlier nor the whole new one"
  fi
  if [ "$status" -ne 0 ] && [ "$status" -ne $((128 + $(kill -l "$signal"))) ]; then
    fail "$what ended the run with status $status"
  fi
  left=$(ls -A out)
  [ "$left" = large.bin ] || fail "$what left: $(echo $left)"
  find out -mindepth 1 ! -name large.bin -delete
done
echo "kill test: $extractTrials extracts of a $mebibytes MiB file (one takes $((extractTime / 1000)) ms):" \
  "$earlier left the earlier file, $whole the new one"
echo "kill test: $((trials - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
