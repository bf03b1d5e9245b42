#!/usr/bin/env bash
# Editing runs started together on one image: each that succeeds has its change in the final
# image, none is lost; a run that cannot get the image in time fails with the lock message and
# changes nothing; readers are never held up; a lock dies with the run that held it.
# Usage: concurrent_edits.sh TOOL SAMPLE_IMAGE MAKE_LARGE_IMAGE HOLD_IMAGE_LOCK [TRIALS]
# Exits 77 (skipped), saying why, where a tool or the locale the checks need is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$(absolute "$1")
sample=$(absolute "$2")
maker=$(absolute "$3")
holder=$(absolute "$4")
need_tools "concurrent edits" iconv mkfifo
if ! sleep 0.01 2>/dev/null; then
  echo "SKIPPED: concurrent edits: sleep takes no fraction of a second here"
  exit 77
fi
need_test_locale "concurrent edits"
trials=${5:-40}
work=$(mktemp -d)
holding=
cleanup() {
  [ -n "$holding" ] && kill -KILL "$holding" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
busy=$(sjis "Backup.dat: 他の tarvolix が編集中です")

# checkRun NAME STATUS ERR_FILE: a run either succeeded silently or failed with the lock
# message; anything else fails the check. Sets succeeded to 1 when it succeeded, else 0. Called
# in this shell, not in $(...), so that its fail is counted.
checkRun() {
  succeeded=0
  if [ "$2" -eq 0 ] && [ ! -s "$3" ]; then
    succeeded=1
  elif [ "$2" -ne 2 ] || [ "$(cat "$3")" != "$busy" ]; then
    fail "$1: status $2, $(iconv -f CP932 -t UTF-8 "$3")"
  fi
}

# Two folders made at the same moment on a fresh copy of the sample.
lost=0
successes=0
for ((trial = 1; trial <= trials; trial++)); do
  rm -rf m && mkdir m && cp "$sample" m/Backup.dat
  (cd m && "$tool" -m '\A' 2>../a.err) &
  a=$!
  (cd m && "$tool" -m '\B' 2>../b.err) &
  b=$!
  wait "$a"
  aStatus=$?
  wait "$b"
  bStatus=$?
  checkRun "-m \\A" $aStatus a.err
  if [ "$succeeded" = 1 ]; then
    successes=$((successes + 1))
    "$tool" m/Backup.dat -e '\A\' || lost=$((lost + 1))
  fi
  checkRun "-m \\B" $bStatus b.err
  if [ "$succeeded" = 1 ]; then
    successes=$((successes + 1))
    "$tool" m/Backup.dat -e '\B\' || lost=$((lost + 1))
  fi
done
[ "$lost" -eq 0 ] || fail "$lost of $((2 * trials)) folders made by runs that succeeded are missing"
# The run that gets the lock first succeeds, so none succeeding is a fault, not a pass.
[ "$successes" -gt 0 ] || fail "none of $((2 * trials)) runs making a folder succeeded"

# Copies in and a delete at once on a 16 MiB image, where each run takes a while.
mkdir big
"$maker" big.dat 16384 || exit 1
head -c 1000000 /dev/urandom >big/one.bin
head -c 1000000 /dev/urandom >big/two.bin
lost=0
successes=0
for ((trial = 1; trial <= 4; trial++)); do
  cp big.dat big/Backup.dat
  (cd big && "$tool" -c '\Data\one.bin' 2>../one.err) &
  one=$!
  sleep 0.02
  (cd big && "$tool" -c '\Data\two.bin' 2>../two.err) &
  two=$!
  (cd big && "$tool" -d '\Data\large.bin' 2>../del.err) &
  del=$!
  wait "$one"
  oneStatus=$?
  wait "$two"
  twoStatus=$?
  wait "$del"
  delStatus=$?
  rm -rf out && mkdir out
  for name in one two; do
    status=${name}Status
    checkRun "-c $name.bin" "${!status}" $name.err
    if [ "$succeeded" = 1 ]; then
      successes=$((successes + 1))
      (cd out && "$tool" ../big/Backup.dat -x "\\Data\\$name.bin" 2>/dev/null && cmp -s $name.bin ../big/$name.bin) ||
        lost=$((lost + 1))
    fi
  done
  checkRun "-d large.bin" $delStatus del.err
  if [ "$succeeded" = 1 ]; then
    successes=$((successes + 1))
    "$tool" big/Backup.dat -e '\Data\large.bin' && lost=$((lost + 1))
  fi
done
[ "$lost" -eq 0 ] || fail "$lost changes of runs that succeeded on the large image are missing"
# As above, the first run to get the lock succeeds.
[ "$successes" -gt 0 ] || fail "none of the 12 runs on the large image succeeded"

# While another run holds the image: an editing run waits a few seconds, then fails with the
# lock message and changes nothing; readers go on.
rm -rf held && mkdir held && cp "$sample" held/Backup.dat
cp held/Backup.dat held.before
mkfifo hold.in
"$holder" held/Backup.dat <hold.in >hold.out &
holding=$!
exec 3>hold.in
for ((wait = 0; wait < 100; wait++)); do
  [ -s hold.out ] && break
  sleep 0.05
done
[ "$(cat hold.out)" = locked ] || fail "the helper did not get the lock"
(cd held && "$tool" -m '\Held' 2>../held.err)
status=$?
[ "$status" -eq 2 ] && [ "$(cat held.err)" = "$busy" ] || fail "an edit of a held image: status $status"
cmp -s held.before held/Backup.dat && [ "$(ls held)" = Backup.dat ] ||
  fail "an edit of a held image changed it or left a file"
(cd held && "$tool" -t >/dev/null && "$tool" -e '\Windows\' && "$tool" -x '\Windows\readme.txt') ||
  fail "a reader was held up by the lock"
rm -f held/readme.txt
exec 3>&-
wait "$holding"
holding=
(cd held && "$tool" -m '\After') || fail "an edit after the lock was given up"

# A lock dies with its run, however it ends. hold.out is emptied here, not by the background
# redirection, so that the first holder's "locked" is not taken for this one's; the holder
# reads the FIFO, kept open, so that it holds on without a stray process left to end.
: >hold.out
"$holder" held/Backup.dat <hold.in >hold.out &
holding=$!
exec 3>hold.in
# Until it says it holds the lock, or ends, having waited for it in vain.
while [ ! -s hold.out ] && kill -0 "$holding" 2>/dev/null; do
  sleep 0.05
done
# Without the lock held there is nothing for the kill to give up.
[ "$(cat hold.out)" = locked ] || fail "the helper to be killed did not get the lock"
kill -KILL "$holding" 2>/dev/null  # gone already where it ended without the lock
wait "$holding" 2>/dev/null
holding=
exec 3>&-
(cd held && "$tool" -m '\AfterKill') || fail "an edit after the holder was killed"
[ "$(ls held)" = Backup.dat ] || fail "the lock left a file: $(ls held)"

echo "concurrent edits: $trials trials of two runs, 4 of three on 16 MiB, $failures failures"
[ "$failures" -eq 0 ]
