#!/usr/bin/env bash
# The image mounted as a folder: the sample read through the mount equals its --extract,
# random reads of a large file equal its bytes, the changes of a writable mount are what -l and
# --extract show after the save, the image's limits answer at the system call, an editing run
# waits for the mount, SIGKILL leaves the image as it was, SIGTERM saves, a full disk at the
# save keeps the image and names the staging folder, and a cut image mounts only read-only.
# An image that holds a path twice shows the first, names the later once, and keeps it saved.
# Usage: mount.sh TOOL SAMPLE MAKE_LARGE_IMAGE MAKE_NAMED_IMAGE. Skipped (77), saying why, where FUSE is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$(absolute "$1")
sample=$(absolute "$2")
maker=$(absolute "$3")
named_maker=$(absolute "$4")
export TZ=UTC LC_ALL=C.UTF-8

[ -c /dev/fuse ] || { echo "SKIPPED: mount: no /dev/fuse on this system"; exit 77; }
need_tools mount fusermount3 mountpoint getfattr setfattr cmp
if "$tool" "$sample" --mount /nonexistent 2>&1 | grep -q FUSE; then
  echo "SKIPPED: mount: this build has no FUSE"
  exit 77
fi

work=$(mktemp -d)
tmpfs=""
cleanup() {
  cd /
  for folder in "$work"/mnt*; do
    mountpoint -q "$folder" 2>/dev/null && fusermount3 -uz "$folder"
  done
  [ -n "$tmpfs" ] && umount "$tmpfs"
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
# The mount's index of an image goes to a cache folder of the test's, never the user's: the
# later mounts of an image below start from the index the first one kept.
export XDG_CACHE_HOME=$work/cache
mkdir -m 700 "$XDG_CACHE_HOME"

. "$(dirname "${BASH_SOURCE[0]}")/mount_support.sh"
check() {
  checks=$((checks + 1))
  "$@"
}
# same_tree EXPECTED ACTUAL WHAT: diff -r finds no difference.
same_tree() {
  check diff -r "$1" "$2" >diff.out 2>&1 || { fail "$3"; cat diff.out; }
}

# --- The sample, read-only: the same tree as --extract, sizes, stamps, attributes, no writes.
mkdir extracted
"$tool" "$sample" --extract '\' extracted 2>/dev/null || fail "the sample did not extract"
cp "$sample" sample.dat
start_mount sample.dat mnt || { cat mnt.err; echo "SKIPPED: mount: FUSE refused to mount here"; exit 77; }
same_tree extracted mnt "the mounted sample differs from its --extract"
check [ "$(stat -c %s 'mnt/My Documents/memo.txt')" = 53 ] || fail "memo.txt's size"
# The last write stamp of the listing (24-05-02 09:30:37 UTC) is the modification time.
check [ "$(stat -c %y 'mnt/My Documents/memo.txt')" = "2024-05-02 09:30:37.000000000 +0000" ] ||
  fail "memo.txt's modification time: $(stat -c %y 'mnt/My Documents/memo.txt')"
check [ "$(getfattr --only-values -n user.tarvolix.attributes mnt/Windows/readme.txt)" = 00000007 ] ||
  fail "readme.txt's attributes"
# Labels, access control lists and trusted attributes are not kept at all (ENOTSUP, which ls -l
# takes as "stop asking"); another user attribute is only missing (ENODATA).
for name in security.selinux system.posix_acl_access trusted.x; do
  check getfattr -n "$name" mnt/Windows/readme.txt 2>&1 | grep -q "Operation not supported" ||
    fail "$name is not answered as not supported"
done
check getfattr -n user.other mnt/Windows/readme.txt 2>&1 | grep -q "No such attribute" ||
  fail "a missing user attribute is not answered as missing"
check [ "$(stat -c %A mnt/Windows/readme.txt)" = -r--r--r-- ] || fail "a read-only mount's file mode"
check [ "$(stat -c %u 'mnt/My Documents')" = "$(id -u)" ] || fail "the owner is the mounting user"
if echo x 2>/dev/null >mnt/new.txt; then fail "a read-only mount took a new file"; fi
if rm 'mnt/My Documents/memo.txt' 2>/dev/null; then fail "a read-only mount removed a file"; fi
stop_mount mnt
check [ "$mount_status" = 0 ] || fail "the read-only mount ended with $mount_status"
check cmp -s "$sample" sample.dat || fail "a read-only mount changed the image"
# The first mount kept an index of the image while it was mounted; a later mount starts from
# it and leaves it as it is (one it could not use it would drop and write anew).
# shellcheck disable=SC2046  # the device and the inode, one word each
index=$XDG_CACHE_HOME/tarvolix/$(printf 'mount-index-%016x%016x' $(stat -c '%d %i' sample.dat))
check [ -f "$index" ] || fail "the first mount kept no index of the image"
kept=$(stat -c %i "$index" 2>/dev/null)
start_mount sample.dat mnt || fail "the sample did not mount from its index"
same_tree extracted mnt "the sample mounted from its index differs from its --extract"
stop_mount mnt
check [ "$(stat -c %i "$index" 2>/dev/null)" = "$kept" ] || fail "the later mount did not start from the index"

# --- A read-only mount takes no lock: an image rewritten in place behind it is not read as
# other contents, a file the kernel does not hold yet can no longer be read.
cp "$sample" inplace.dat
start_mount inplace.dat mnt-i || fail "the image to rewrite in place did not mount"
ls -lR mnt-i >/dev/null || fail "the image to rewrite in place could not be listed"
printf 'X' | dd of=inplace.dat bs=1 seek=900 conv=notrunc 2>/dev/null
checks=$((checks + 1))
if cat 'mnt-i/My Documents/memo.txt' >/dev/null 2>&1; then
  fail "a file of an image rewritten in place was read"
fi
stop_mount mnt-i

# --- Random reads of a 12 MiB file, spread over it and across checkpoints.
"$maker" large.dat 12288 large.bin || exit 1
start_mount large.dat mnt-large || fail "the large image did not mount"
for block in 0 1 255 256 257 1024 2047 2048 2049 3000 2999 100 3071 1500 4; do
  check cmp -s <(dd if=mnt-large/Data/large.bin bs=4096 skip=$block count=1 2>/dev/null) \
    <(dd if=large.bin bs=4096 skip=$block count=1 2>/dev/null) || fail "block $block read back other bytes"
done
check cmp -s mnt-large/Data/large.bin large.bin || fail "the large file read whole differs"
stop_mount mnt-large

# --- Folders copied through the mount, whose next files the mount stores in the kernel's cache
# ahead of the copy: every file reads back its own bytes and size, with two copies at once
# and with files empty, one byte, just over a stored piece (128 KiB) and over a MiB (more than
# is stored ahead). SIGTERM in the middle of a copy still ends the mount.
mkdir -p tree/a tree/b/c
sizes=(0 1 4095 131073 1048579 262144 70000 1 2097152 5)
for folder in tree/a tree/b tree/b/c; do
  for i in "${!sizes[@]}"; do
    head -c "${sizes[$i]}" /dev/urandom >"$folder/file$i.bin"
  done
done
cp "$sample" tree.dat
"$tool" tree.dat -rf '\' 2>/dev/null && "$tool" tree.dat --add tree/. 2>/dev/null ||
  fail "the tree did not go into an image"
start_mount tree.dat mnt-tree || fail "the tree's image did not mount"
cp -r mnt-tree/. copy1 & copy_pid=$!
cp -r mnt-tree/. copy2
wait "$copy_pid"
same_tree tree copy1 "a copy through the mount differs from the tree"
same_tree tree copy2 "a second copy made at the same time differs from the tree"
stop_mount mnt-tree
start_mount tree.dat mnt-tree || fail "the tree's image did not mount again"
(while :; do find mnt-tree -type f -exec cat {} + >/dev/null 2>&1 || break; done) &
reader_pid=$!
sleep 0.3
kill -TERM "$mount_pid"
for _ in $(seq 100); do kill -0 "$mount_pid" 2>/dev/null || break; sleep 0.1; done
checks=$((checks + 1))
if kill -0 "$mount_pid" 2>/dev/null; then
  fail "SIGTERM during a copy did not end the mount"
  kill -KILL "$mount_pid"
fi
kill "$reader_pid" 2>/dev/null
wait "$reader_pid" "$mount_pid" 2>/dev/null
mountpoint -q mnt-tree && fusermount3 -uz mnt-tree

# --- A writable mount: the same changes on a plain copy of the tree give what the saved image
# extracts to.
cp "$sample" edited.dat
cp -r extracted expected
start_mount edited.dat mnt-w --writable || fail "the writable mount did not start"
for root in mnt-w expected; do
  cp -r "$(dirname "$sample")/../src/image" "$root/Copied"
  mv "$root/My Documents/memo.txt" "$root/Copied/memo moved.txt"
  mv "$root/My Documents/Photos" "$root/Windows/Photos"
  rm "$root/Copied/rle.cpp"
  mkdir "$root/New folder" "$root/Gone"
  rmdir "$root/Gone"
  printf 'new file\n' >"$root/New folder/made.txt"
  printf 'changed' | dd of="$root/Windows/readme.txt" bs=1 seek=5 conv=notrunc 2>/dev/null
  truncate -s 3 "$root/Copied/format.h"
done
same_tree expected mnt-w "the writable mount shows other than the changes made"
chmod a-w "mnt-w/New folder/made.txt"
touch -d '2020-01-02 03:04:05' "mnt-w/Copied/memo moved.txt"
setfattr -n user.tarvolix.attributes -v 00000026 mnt-w/Copied/paths.h
check [ "$(getfattr --only-values -n user.tarvolix.attributes mnt-w/Copied/paths.h)" = 00000026 ] ||
  fail "the attributes set did not read back"
check cmp -s "$sample" edited.dat || fail "the image changed before the mount ended"
stop_mount mnt-w
check [ "$mount_status" = 0 ] || fail "the writable mount ended with $mount_status"
check grep -q edited.dat mnt-w.err || fail "the save was not reported: $(cat mnt-w.err)"
mkdir saved
"$tool" edited.dat --extract '\' saved 2>/dev/null || fail "the saved image did not extract"
same_tree expected saved "the saved image differs from the changes made"
"$tool" edited.dat -l >listing
check grep -A1 -F '\New folder\made.txt' listing | grep -q ' 00000021 ' ||
  fail "chmod a-w did not set the read-only attribute"
check grep -A1 -F '\Copied\memo moved.txt' listing | grep -q '20-01-02 03:04:05  20-01-02 03:04:05$' ||
  fail "touch did not set the access and write stamps"
check grep -A1 -F '\Copied\paths.h' listing | grep -q ' 00000026 ' || fail "the attributes set were not saved"
check [ -z "$(ls -d edited.dat.mount-* 2>/dev/null)" ] || fail "the staging folder stayed after a save"

# --- The limits, refused at the call with the errors the image's limits call for.
cp "$sample" limits.dat
start_mount limits.dat mnt-l --writable || fail "the mount for the limits did not start"
expect_error() {  # expect_error TEXT COMMAND...: fails unless the command fails with TEXT
  local text=$1
  shift
  checks=$((checks + 1))
  if "$@" 2>error.out; then
    fail "$* succeeded"
  elif ! grep -q "$text" error.out; then
    fail "$* failed otherwise than with $text: $(cat error.out)"
  fi
}
long=$(printf 'f%.0s' {1..200})
mkdir "mnt-l/$long"
expect_error "File name too long" touch "mnt-l/$long/$(printf 'g%.0s' {1..58})"
touch "mnt-l/$long/$(printf 'g%.0s' {1..57})" || fail "a path of 259 units was refused"
expect_error "Invalid argument" touch 'mnt-l/back\slash'
expect_error "Invalid argument" touch "mnt-l/$(printf 'bad\377')"
expect_error "File too large" truncate -s 2147483648 mnt-l/Windows/readme.txt
expect_error "File too large" dd if=/dev/zero of=mnt-l/big bs=1 count=1 seek=2147483647
rm -f mnt-l/big
# Names equal under A-Z folding are one name.
printf 'one name' >'mnt-l/My Documents/MEMO.TXT'
check [ "$(ls 'mnt-l/My Documents' | grep -ci memo)" = 1 ] || fail "MEMO.TXT became a second file"
check [ "$(cat 'mnt-l/My Documents/memo.txt')" = "one name" ] || fail "MEMO.TXT did not write memo.txt"
# The table holds 1,001 entries: fill it, then one more file or folder is refused.
entries=$("$tool" limits.dat -t | wc -l)
entries=$((entries + 2))  # the folder and file made above
mkdir mnt-l/many
for ((i = entries + 1; i < 1001; i++)); do : >"mnt-l/many/$i"; done
expect_error "No space left on device" touch mnt-l/many/one-more
expect_error "No space left on device" mkdir mnt-l/many/one-more
stop_mount mnt-l
check [ "$mount_status" = 0 ] || fail "the full table could not be saved: $(cat mnt-l.err)"
check [ "$("$tool" limits.dat -t | wc -l)" = 1001 ] || fail "the saved table does not hold 1,001 entries"

# --- An editing run during a writable mount waits for it, then reports.
cp "$sample" locked.dat
start_mount locked.dat mnt-k --writable || fail "the mount for the lock did not start"
checks=$((checks + 1))
if "$tool" locked.dat -m '\Other' 2>lock.err; then fail "-m edited the image under a writable mount"; fi
grep -q "locked.dat" lock.err || fail "the waiting run did not say why: $(cat lock.err)"
mkdir mnt-k/Mine
stop_mount mnt-k
check "$tool" locked.dat -e '\Mine\' || fail "the mount's change was lost"

# --- An fsync saves: the image holds the change while the folder stays mounted, and a later
# change, lost to SIGKILL, leaves the saved one in place.
cp "$sample" synced.dat
start_mount synced.dat mnt-s --writable || fail "the mount to sync did not start"
printf 'synced' >mnt-s/synced.txt
sync mnt-s/synced.txt || fail "fsync of a file in the mount failed"
check "$tool" synced.dat -e '\synced.txt' || fail "fsync did not save the change"
check [ "$(cat mnt-s/synced.txt)" = synced ] || fail "the mount went on with other contents"
printf 'more' >>mnt-s/synced.txt
rm 'mnt-s/My Documents/memo.txt'
check [ "$(cat mnt-s/synced.txt)" = syncedmore ] || fail "a write after the save was lost"
cp synced.dat synced-before-kill.dat
kill -KILL "$mount_pid"
wait "$mount_pid" 2>/dev/null
fusermount3 -uz mnt-s 2>/dev/null
check cmp -s synced.dat synced-before-kill.dat || fail "SIGKILL after a save changed the image"
"$tool" synced.dat -x '\synced.txt' 2>/dev/null && check [ "$(cat synced.txt)" = synced ] ||
  fail "the saved file does not hold what the fsync saved"

# --- SIGKILL leaves the image as it was; SIGTERM unmounts and saves.
cp "$sample" killed.dat
start_mount killed.dat mnt-9 --writable || fail "the mount to kill did not start"
printf 'lost' >mnt-9/new.txt
kill -KILL "$mount_pid"
wait "$mount_pid" 2>/dev/null
fusermount3 -uz mnt-9 2>/dev/null
check cmp -s "$sample" killed.dat || fail "SIGKILL of the mount changed the image"
cp "$sample" termed.dat
start_mount termed.dat mnt-t --writable || fail "the mount to end by SIGTERM did not start"
printf 'kept' >mnt-t/new.txt
kill -TERM "$mount_pid"
wait "$mount_pid"
check [ $? = 0 ] || fail "the mount ended by SIGTERM did not succeed"
checks=$((checks + 1))
if mountpoint -q mnt-t; then fail "SIGTERM left the folder mounted"; fi
check "$tool" termed.dat -e '\new.txt' || fail "SIGTERM did not save the change"

# --- A full disk at the save: the image as it was, the changed files in the staging folder.
if [ "$(id -u)" = 0 ] && mkdir full && mount -t tmpfs -o size=1m tmpfs full 2>/dev/null; then
  tmpfs=$work/full
  cp "$sample" full/Backup.dat
  cp full/Backup.dat before.dat
  head -c 600000 /dev/urandom >random.bin
  start_mount full/Backup.dat mnt-f --writable || fail "the mount on a small disk did not start"
  mkdir mnt-f/Big
  cp random.bin mnt-f/Big/random.bin || fail "the staging folder did not take the file"
  stop_mount mnt-f
  check [ "$mount_status" = 2 ] || fail "a save onto a full disk ended with $mount_status"
  check cmp -s before.dat full/Backup.dat || fail "a save onto a full disk changed the image"
  check grep -q "No space left on device" mnt-f.err || fail "the full disk was not named: $(cat mnt-f.err)"
  staging=$(ls -d full/Backup.dat.mount-* 2>/dev/null)
  check grep -qF "$staging" mnt-f.err || fail "the staging folder was not named: $(cat mnt-f.err)"
  check cmp -s random.bin "$staging/Big/random.bin" || fail "the changed file is not kept under its name"
else
  echo "SKIPPED: mount, full disk: mounting a small tmpfs needs root"
fi

# --- A cut image mounts read-only, with the message of the cut; never writable.
size=$(stat -c %s "$sample")
head -c $((size - 20)) "$sample" >cut.dat
start_mount cut.dat mnt-c || fail "the cut image did not mount read-only"
check grep -q "at offset 0x" mnt-c.err || fail "the cut was not reported at the mount: $(cat mnt-c.err)"
stop_mount mnt-c
checks=$((checks + 1))
if "$tool" cut.dat --mount mnt-c --writable 2>cut.err; then fail "a cut image mounted writable"; fi
mountpoint -q mnt-c && fail "a cut image was mounted writable"

# --- A writable mount over the folder that holds the image (or one above it) is refused: the
# staging folder beside the image would be reached through the mount itself.
mkdir -p own/inner
cp "$sample" own/inner/Backup.dat
cp "$sample" own/inner/before.dat
for folder in own/inner own; do
  checks=$((checks + 1))
  timeout 20 "$tool" own/inner/Backup.dat --mount "$folder" --writable --nonempty 2>own.err
  status=$?
  if mountpoint -q "$folder"; then
    fusermount3 -u "$folder"
    fail "a writable mount over $folder, which holds the image, was made (status $status)"
  elif [ "$status" -ne 2 ]; then
    fail "a writable mount over $folder: status $status: $(cat own.err)"
  fi
  cmp -s own/inner/Backup.dat own/inner/before.dat || fail "$folder: the image changed"
done

# --- The image's name may be a link. One that leads to an image inside the folder is refused
# as well; one that leads through a link inside the folder to an image outside it mounts, and
# an fsync's save, which opens the saved image again, does not wait on the mount itself.
mkdir -p mnt-linked real
cp "$sample" mnt-linked/Backup.dat
ln -s mnt-linked/Backup.dat to-inside.dat
checks=$((checks + 1))
timeout 20 "$tool" to-inside.dat --mount mnt-linked --writable --nonempty 2>linked.err
status=$?
if mountpoint -q mnt-linked; then
  fusermount3 -u mnt-linked
  fail "a writable mount over the folder its image's link leads into was made (status $status)"
elif [ "$status" -ne 2 ]; then
  fail "a writable mount over the folder its image's link leads into: status $status"
fi
check cmp -s "$sample" mnt-linked/Backup.dat || fail "the image behind the link changed"
cp "$sample" real/Backup.dat
ln -s ../real/Backup.dat mnt-linked/inner.dat
ln -s mnt-linked/inner.dat through.dat
start_mount through.dat mnt-linked --writable --nonempty || fail "the image named through a link did not mount"
echo hello >mnt-linked/new.txt
checks=$((checks + 1))
if timeout -s KILL 10 sync mnt-linked/new.txt; then
  stop_mount mnt-linked
  check [ "$mount_status" = 0 ] || fail "the mount through a link ended with $mount_status"
  check "$tool" real/Backup.dat -l 2>/dev/null | grep -q new.txt ||
    fail "the fsync's save through a link is not in the image"
else
  fail "an fsync of a mount whose image name leads through a link inside it did not end"
  kill -9 "$mount_pid"
  fusermount3 -uz mnt-linked
fi

# --- A path held twice (under A-Z folding): the folder shows the first, names the later one
# once when it starts, and a writable mount's save keeps the later one as it was.
printf '%s\n' a.txt A.TXT >twice.txt
"$named_maker" twice.dat twice.txt || fail "the image holding a path twice could not be made"
start_mount twice.dat mnt-twice --writable || fail "the image holding a path twice did not mount"
check [ "$(ls mnt-twice)" = a.txt ] || fail "a path held twice is not shown once: $(ls mnt-twice)"
check [ "$(grep -c 'not shown' mnt-twice.err)" = 1 ] || fail "the later entry is not named once: $(cat mnt-twice.err)"
check grep -qF '\A.TXT: not shown, as \a.txt before it has the same name' mnt-twice.err ||
  fail "the later entry is not named with the first: $(cat mnt-twice.err)"
printf 'changed' >mnt-twice/A.txt
stop_mount mnt-twice
check [ "$mount_status" = 0 ] || fail "the save of an image holding a path twice ended with $mount_status"
"$tool" twice.dat -l >twice.listing 2>&1
check [ "$(grep -A1 -x '\\a.txt' twice.listing | tail -1 | awk '{print $1}')" = 7 ] ||
  fail "the first entry did not take the change: $(cat twice.listing)"
check [ "$(grep -A1 -x '\\A.TXT' twice.listing | tail -1 | awk '{print $1}')" = 3 ] ||
  fail "the later entry did not stay as it was: $(cat twice.listing)"

echo "$checks checks, $failures failures"
[ "$failures" = 0 ]
