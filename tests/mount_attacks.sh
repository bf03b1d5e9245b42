#!/usr/bin/env bash
# What a hostile user sharing the machine, or a hostile image, can do to a mount, each as the
# attack would be run: the staging folder exchanged for a link between two writes (the image
# in the attacker's folder, root mounting it) and for a folder of the attacker's in a 2775
# group folder; an image renamed over the image's name just after an fsync's save; SIGTERM and
# SIGINT while a program holds a file open for writing; names holding ESC, BEL and CR in the
# mount's notices on a terminal; a mount folder that is not empty; the leftovers of a save
# killed by SIGKILL, which the next edit removes and names.
# Usage: mount_attacks.sh TOOL SAMPLE MAKE_NAMED_IMAGE. Skipped (77), saying why, where FUSE
# is missing; a check this system cannot set up (another user needs root) is skipped alone.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
. "$(dirname "${BASH_SOURCE[0]}")/mount_support.sh"
tool=$(absolute "$1")
sample=$(absolute "$2")
named_maker=$(absolute "$3")
export TZ=UTC LC_ALL=C.UTF-8

[ -c /dev/fuse ] || { echo "SKIPPED: mount attacks: no /dev/fuse on this system"; exit 77; }
need_tools "mount attacks" fusermount3 mountpoint stat mkfifo timeout
if "$tool" "$sample" --mount /nonexistent 2>&1 | grep -q FUSE; then
  echo "SKIPPED: mount attacks: this build has no FUSE"
  exit 77
fi

work=$(mktemp -d)
cleanup() {
  cd /
  for folder in "$work"/mnt*; do
    mountpoint -q "$folder" 2>/dev/null && fusermount3 -uz "$folder"
  done
  rm -rf "$work"
}
trap cleanup EXIT
# The attacker must reach the folders of the attacks below.
chmod 755 "$work"
cd "$work" || exit 1
umask 022
# The private staging folder of this run's user: a cache folder of the test's own.
export XDG_CACHE_HOME=$work/cache
check() {
  checks=$((checks + 1))
  "$@"
}
attacker=65533
group=4242
as_attacker=(setpriv --reuid=$attacker --regid=$attacker --groups=$group)
can_attack=0
[ "$(id -u)" -eq 0 ] && "${as_attacker[@]}" true 2>/dev/null && can_attack=1

# kept_folder ERRORS: the folder the run's messages name as keeping the changed files.
kept_folder() { grep -ao "$XDG_CACHE_HOME/tarvolix/[^ ]*\.mount-[A-Za-z0-9]*" "$1" | head -1; }

start_mount "$sample" mnt-probe || { echo "SKIPPED: mount attacks: FUSE refused to mount here"; exit 77; }
stop_mount mnt-probe

# --- The staging folder exchanged for a link between two writes. Root mounts an image that
# lies in the attacker's folder; after the first write the attacker renames whatever staging
# folder lies beside the image away, puts a link to a folder only root may enter in its place,
# and after the second write replaces the image so that the save fails and the changes are
# kept. In a 2775 group folder the attacker, a member, puts a folder of their own with 0666
# files in the staging folder's place instead, and the save goes through.
if [ "$can_attack" = 1 ]; then
  for place in owned group; do
    export XDG_CACHE_HOME=$work/cache-$place
    mkdir "$place" rootonly-$place
    chmod 700 rootonly-$place
    if [ "$place" = owned ]; then
      chown $attacker:$attacker owned
    else
      chown 0:$group group && chmod 2775 group
    fi
    cp "$sample" $place/Backup.dat
    chmod 644 $place/Backup.dat
    start_mount $place/Backup.dat mnt-$place --writable || fail "$place: the writable mount did not start"
    printf 'first change' >mnt-$place/first.txt
    "${as_attacker[@]}" sh -c '
      for staging in "$1"/Backup.dat.mount-*; do
        [ -d "$staging" ] || continue
        mv "$staging" "$staging.away"
        if [ "$2" = owned ]; then
          ln -s "$3" "$staging"
        else
          mkdir "$staging" && chmod 777 "$staging"
          for n in 1 2 3; do : >"$staging/$n" && chmod 666 "$staging/$n"; done
        fi
      done' attack "$place" "$work/rootonly-$place"
    printf 'second change' >mnt-$place/second.txt
    printf 'first, changed again' >mnt-$place/first.txt
    if [ "$place" = owned ]; then
      "${as_attacker[@]}" sh -c 'cp owned/Backup.dat owned/mine && mv -f owned/mine owned/Backup.dat'
    fi
    stop_mount mnt-$place
    check [ -z "$(ls -A rootonly-$place)" ] || fail "$place: the mount wrote into the link's target"
    for planted in $place/Backup.dat.mount-??????/[123]; do
      [ -f "$planted" ] || continue
      check [ ! -s "$planted" ] || fail "$place: the victim's bytes went into the attacker's $planted"
    done
    check [ -z "$(ls -d $place/Backup.dat.mount-* 2>/dev/null)" ] ||
      fail "$place: a staging folder was made in a folder the attacker may change"
    if [ "$place" = owned ]; then
      check [ "$mount_status" = 2 ] || fail "owned: the failed save ended with $mount_status"
      kept=$(kept_folder mnt-owned.err)
      check [ -n "$kept" ] || fail "owned: no private folder was named: $(cat mnt-owned.err)"
      check [ "$(stat -c '%u %a' "$kept" 2>/dev/null)" = "0 700" ] ||
        fail "owned: the kept changes are not in a folder of root's own: $kept"
      check [ "$(cat "$kept/second.txt" 2>/dev/null)" = "second change" ] ||
        fail "owned: the second change is not kept under its name"
      check [ "$(cat "$kept/first.txt" 2>/dev/null)" = "first, changed again" ] ||
        fail "owned: the first change is not kept under its name"
    else
      check [ "$mount_status" = 0 ] || fail "group: the save ended with $mount_status: $(cat mnt-group.err)"
      "$tool" group/Backup.dat -x '\second.txt' 2>/dev/null
      check [ "$(cat second.txt 2>/dev/null)" = "second change" ] || fail "group: the change was not saved"
      check [ -z "$(ls -A "$XDG_CACHE_HOME/tarvolix" 2>/dev/null)" ] ||
        fail "group: the private staging folder stayed after the save"
    fi
  done
  export XDG_CACHE_HOME=$work/cache
else
  echo "SKIPPED: mount attacks, staging folder: another user needs root and setpriv"
fi

# --- An image renamed over the image's name right after an fsync's save, before the mount
# opens it again. The mount's standard error is a pipe kept full meanwhile, so that the mount
# waits in its report of the save, between the save and the reopening, until the attacker has
# put their image in place. The mount must not go on with the attacker's image: the next
# change goes nowhere, the run says that the name was taken and where the changes are kept,
# status 2, and the attacker's image is not touched.
if [ "$can_attack" = 1 ]; then
  mkdir taken && chown $attacker:$attacker taken
  cp "$sample" taken/Backup.dat
  "${as_attacker[@]}" sh -c "cp '$sample' taken/theirs.dat"
  cp taken/theirs.dat theirs-before.dat
  mkfifo errors.fifo
  cat errors.fifo >mnt-taken.err &
  reader=$!
  mkdir mnt-taken
  "$tool" taken/Backup.dat --mount mnt-taken --writable 2>errors.fifo &
  mount_pid=$!
  while ! mountpoint -q mnt-taken && kill -0 "$mount_pid" 2>/dev/null; do sleep 0.05; done
  printf 'saved by fsync' >mnt-taken/synced.txt
  kill -STOP "$reader"
  timeout 2 dd if=/dev/zero of=errors.fifo bs=4096 count=64 2>/dev/null
  before=$(stat -c %i taken/Backup.dat)
  sync mnt-taken/synced.txt &
  syncer=$!
  for _ in $(seq 200); do
    [ "$(stat -c %i taken/Backup.dat)" != "$before" ] && break
    sleep 0.05
  done
  "${as_attacker[@]}" mv -f taken/theirs.dat taken/Backup.dat
  kill -CONT "$reader"
  wait "$syncer"
  synced=$?
  checks=$((checks + 1))
  [ "$synced" = 0 ] && fail "the fsync whose image was taken succeeded"
  checks=$((checks + 1))
  if printf 'secret' 2>/dev/null >mnt-taken/secret.txt; then
    fail "the mount took a change after its image's name was taken"
  fi
  stop_mount mnt-taken
  wait "$reader"
  check [ "$mount_status" = 2 ] || fail "the mount whose image was taken ended with $mount_status"
  check cmp -s taken/Backup.dat theirs-before.dat || fail "the attacker's image was written"
  check grep -aq "another file took the image's name" mnt-taken.err ||
    fail "the taken name was not reported: $(tr -d '\0' <mnt-taken.err)"
  check [ "$(grep -ac 'changes are saved' mnt-taken.err)" = 1 ] || fail "a save was reported twice"
  kept=$(kept_folder mnt-taken.err)
  check [ "$(cat "$kept/synced.txt" 2>/dev/null)" = "saved by fsync" ] ||
    fail "the changed file is not kept privately: $(tr -d '\0' <mnt-taken.err)"
else
  echo "SKIPPED: mount attacks, image taken after a save: another user needs root and setpriv"
fi

# --- SIGTERM and SIGINT while a program holds a file open for writing: the mount names it and
# waits until it is closed, then saves it whole; a second signal ends the mount, saves what
# was closed, keeps the open file's part staged and named, status 2.
for signal in TERM INT; do
  cp "$sample" signal-$signal.dat
  start_mount signal-$signal.dat mnt-$signal --writable || fail "$signal: the mount did not start"
  printf 'closed' >mnt-$signal/closed.txt
  exec 7>mnt-$signal/open.txt
  printf 'part1-' >&7
  # SIGINT as Ctrl+C sends it, to a run that keeps the default action the shell gave it.
  kill -$signal "$mount_pid"
  sleep 0.5
  check mountpoint -q mnt-$signal || fail "$signal: the mount ended under a writer"
  check grep -q "open.txt: still open for writing" mnt-$signal.err ||
    fail "$signal: the open file was not named: $(cat mnt-$signal.err)"
  printf 'part2' >&7
  exec 7>&-
  end_mount
  check [ "$mount_status" = 0 ] || fail "$signal: the mount ended with $mount_status once the file was closed"
  "$tool" signal-$signal.dat -x '\open.txt' 2>/dev/null
  check [ "$(cat open.txt 2>/dev/null)" = part1-part2 ] || fail "$signal: the closed file was not saved whole"
  rm -f open.txt

  cp "$sample" second-$signal.dat
  start_mount second-$signal.dat mnt-2$signal --writable || fail "$signal: the mount did not start again"
  printf 'closed' >mnt-2$signal/closed.txt
  printf 'before' >'mnt-2'$signal'/My Documents/memo.txt'
  exec 7>>'mnt-2'$signal'/My Documents/memo.txt'
  exec 8>mnt-2$signal/new.txt
  printf -- '-part1-' >&7
  printf 'part1-' >&8
  kill -$signal "$mount_pid"
  sleep 0.5
  kill -$signal "$mount_pid"
  end_mount
  exec 7>&- 8>&-
  check [ "$mount_status" = 2 ] || fail "$signal: a second signal ended the mount with $mount_status"
  check "$tool" second-$signal.dat -e '\closed.txt' || fail "$signal: the closed file was not saved"
  checks=$((checks + 1))
  "$tool" second-$signal.dat -e '\new.txt' && fail "$signal: a file still being written was saved"
  mkdir -p memo-$signal
  (cd memo-$signal && "$tool" "$sample" -x '\My Documents\memo.txt' 2>/dev/null && mv memo.txt sample-memo.txt
   "$tool" ../second-$signal.dat -x '\My Documents\memo.txt' 2>/dev/null)
  check cmp -s memo-$signal/sample-memo.txt memo-$signal/memo.txt ||
    fail "$signal: a file still being written was saved as far as it was written"
  for name in '\new.txt' '\My Documents\memo.txt'; do
    check grep -qF "$name: still open for writing when the mount ended" mnt-2$signal.err ||
      fail "$signal: $name was not named as not saved: $(cat mnt-2$signal.err)"
  done
  kept=$(grep -o "kept in .*/new.txt$" mnt-2$signal.err | sed 's/^kept in //')
  check [ "$(cat "$kept" 2>/dev/null)" = part1- ] || fail "$signal: what new.txt held is not kept where named"
  kept=$(grep -o "kept in .*/memo.txt$" mnt-2$signal.err | sed 's/^kept in //')
  check [ "$(cat "$kept" 2>/dev/null)" = before-part1- ] || fail "$signal: what memo.txt held is not kept where named"
done

# --- Names that would act on a terminal, in the notices of what the folder leaves out, shown
# on a pseudo-terminal: masked as the listings mask them, never as ESC, BEL or a lone CR.
if command -v script >/dev/null 2>&1; then
  printf '%s\n' $'title\e]0;owned\a' $'TITLE\e]0;owned\a' $'clear\e[2J' $'CLEAR\e[2J' \
    $'line\rtarvolix: all saved' $'LINE\rtarvolix: all saved' $'a/b\e[31m' >hostile.txt
  "$named_maker" hostile.dat hostile.txt || fail "the hostile image could not be made"
  mkdir mnt-tty
  script -qfec "'$tool' hostile.dat --mount mnt-tty" tty.out >/dev/null 2>&1 &
  script_pid=$!
  for _ in $(seq 100); do mountpoint -q mnt-tty && break; sleep 0.05; done
  sleep 0.2
  fusermount3 -u mnt-tty 2>/dev/null
  wait "$script_pid"
  check grep -aq 'not shown' tty.out || fail "the notices did not reach the terminal: $(cat -v tty.out)"
  check [ "$(grep -ac 'not shown' tty.out)" = 4 ] || fail "each left-out name once: $(cat -v tty.out)"
  check grep -aq 'TITLE?]0;owned?: not shown, as \\title?]0;owned? before it has the same name' tty.out ||
    fail "a name taken by one before it is not named with it: $(cat -v tty.out)"
  # The terminal ends each line with CR LF: a CR anywhere else came from a name.
  check [ "$(grep -ac $'\e\|\a' tty.out)" = 0 ] || fail "a notice put ESC or BEL on the terminal: $(cat -v tty.out)"
  check [ "$(sed 's/\r$//' tty.out | grep -ac $'\r')" = 0 ] ||
    fail "a notice put a lone CR on the terminal: $(cat -v tty.out)"
else
  echo "SKIPPED: mount attacks, terminal: no script(1) to give the mount a pseudo-terminal"
fi

# --- A mount folder that holds entries: refused, as the mount would hide them, unless
# --nonempty asks for it.
mkdir mnt-full && printf 'mine' >mnt-full/mine.txt
checks=$((checks + 1))
if timeout 20 "$tool" "$sample" --mount mnt-full 2>full.err; then
  fail "a mount over a folder holding entries was made"
fi
mountpoint -q mnt-full && { fusermount3 -u mnt-full; fail "the non-empty folder was mounted over"; }
check grep -q -- "--nonempty" full.err || fail "the refusal did not say how to mount anyway: $(cat full.err)"
start_mount "$sample" mnt-full --nonempty || fail "--nonempty did not mount over the folder"
check [ -d "mnt-full/My Documents" ] || fail "--nonempty did not show the image"
stop_mount mnt-full
check [ "$(cat mnt-full/mine.txt)" = mine ] || fail "the folder's own file is not there after the mount"

# --- The leftover of a save killed by SIGKILL, a full-size new image beside the image: the next
# edit that takes the image's lock removes it and says so; a file of the same form that is not
# this user's, or that is a link, stays.
cp "$sample" leftover.dat
cp "$sample" leftover.dat.tarvolix-Ab12Cd
ln -s leftover.dat leftover.dat.tarvolix-LiNk00
printf 'not ours' >leftover.dat.tarvolix-NotOur
[ "$(id -u)" -eq 0 ] && chown $attacker leftover.dat.tarvolix-NotOur
"$tool" leftover.dat -m '\After' 2>leftover.err || fail "the edit after a killed save failed: $(cat leftover.err)"
check [ ! -e leftover.dat.tarvolix-Ab12Cd ] || fail "the leftover of a killed save stayed"
check grep -q "leftover.dat.tarvolix-Ab12Cd: removed" leftover.err || fail "the removal was not said: $(cat leftover.err)"
check [ -L leftover.dat.tarvolix-LiNk00 ] || fail "a link of the leftovers' form was removed"
if [ "$(id -u)" -eq 0 ]; then
  check [ -e leftover.dat.tarvolix-NotOur ] || fail "another user's file of the leftovers' form was removed"
fi
checks=$((checks + 1))
"$tool" leftover.dat -l 2>leftover-read.err >/dev/null
grep -q removed leftover-read.err && fail "a reading run removed something"

echo "$checks checks, $failures failures"
[ "$failures" = 0 ]
