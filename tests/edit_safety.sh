#!/usr/bin/env bash
# What a run must never do to the files around the image: write through a link planted at
# -x's local name, replace the image with one of its own files (-x or --extract), wait on or replace a special
# file, drop the image's ACL, extended attributes, owner, group or further names, write to the
# file a flipped link leads to, or leave an unfinished new file behind.
# Usage: edit_safety.sh TOOL SAMPLE_IMAGE MAKE_LARGE_IMAGE
# A check this system cannot set up is skipped, saying why; the script then exits 77 (skipped)
# unless a check failed.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$(absolute "$1")
sample=$(absolute "$2")
maker=$(absolute "$3")
need_tools "edit safety" iconv mkfifo stat
need_test_locale "edit safety"
work=$(mktemp -d)
flipper=
mounted=
cleanup() {
  [ -n "$flipper" ] && kill "$flipper" 2>/dev/null
  [ -n "$mounted" ] && umount "$mounted"
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
cd "$work" || exit 1
skipped=0

skip() {
  echo "SKIPPED: $*"
  skipped=$((skipped + 1))
}
# The unfinished new files in a folder.
leftovers() { find "$1" -maxdepth 1 -name '*.tarvolix-*' | sort; }
# A folder holding a copy of the sample as Backup.dat.
fresh() { mkdir -p "$1" && cp "$sample" "$1/Backup.dat"; }
# statOf FORMAT FILE: GNU stat's %i (inode), %h (links), %u, %g and %a (octal mode), also
# where stat is the BSDs' and macOS's.
if stat -c %i . >/dev/null 2>&1; then
  statOf() { stat -c "$1" "$2"; }
else
  statOf() { stat -f "$(printf '%s' "$1" | sed 's/%h/%l/g; s/%a/%Lp/g')" "$2"; }
fi

# expect_safe NAME STATUS MESSAGE FOLDER COMMAND...: the command, run in FOLDER, ends with STATUS
# and exactly MESSAGE (UTF-8, empty for none) on standard error, within 20 s, and leaves no
# new file in FOLDER.
expect_trimmed=1
expect_safe() {
  local name=$1 status=$2 message=$3 folder=$4
  shift 4
  expect "$name" "$status" "$(sjis "$message")" in_folder "$folder" within 20 "$@"
  [ -z "$(leftovers "$folder")" ] || fail "$name: left $(leftovers "$folder" | tr '\n' ' ')"
}

# A link planted at -x's local name is replaced by the file; what it pointed to stays.
fresh reference
(cd reference && "$tool" -x '\My Documents\memo.txt') || fail "extracting memo.txt"
fresh planted
mkdir victim
printf 'the victim profile\n' >victim/profile
ln -s ../victim/profile planted/memo.txt
expect_safe "-x over a planted link" 0 "" planted "$tool" -x '\My Documents\memo.txt'
[ "$(cat victim/profile)" = "the victim profile" ] || fail "-x wrote through the planted link"
if [ -L planted/memo.txt ] || ! cmp -s planted/memo.txt reference/memo.txt; then
  fail "-x left the planted link or a wrong file at the local name"
fi
[ -z "$(leftovers victim)" ] || fail "-x left a new file in the link's folder"

# -x refuses to put a file of the image in place of the image, or of a link to it.
fresh self
ln -s Backup.dat self/alias.dat
(cd self && "$tool" -c '\Windows\Backup.dat' && "$tool" -c '\Windows\alias.dat') ||
  fail "copying the image into itself"
cp self/Backup.dat self.before
refusal="エラー: 取り出すファイルがバックアップファイル自身です"
expect_safe "-x of the image's own name" 2 "$refusal" self "$tool" -x '\Windows\Backup.dat'
expect_safe "-x of a link to the image" 2 "$refusal" self "$tool" -x '\Windows\alias.dat'
expect_safe "-x of the image named by a link" 2 "$refusal" self "$tool" alias.dat -x '\Windows\Backup.dat'
cmp -s self.before self/Backup.dat && [ -L self/alias.dat ] || fail "-x changed the image or its link"
# Nor does a whole-tree copy out, even when told to overwrite.
fresh selftree
(cd selftree && "$tool" -c '\Backup.dat') || fail "copying the image into its root"
cp selftree/Backup.dat selftree.before
expect_safe "--extract over the image" 2 "バックアップファイル自身は上書きしません: \Backup.dat" selftree \
  "$tool" --extract '\' . --overwrite
cmp -s selftree.before selftree/Backup.dat || fail "--extract replaced the image"

# Special files are refused before anything is read or written, without waiting.
mkdir special special/folder
mkfifo special/fifo
ln -s /dev/stdin special/stdin
# The process's own standard input: /proc on Linux, /dev/fd elsewhere.
fd0=/proc/self/fd/0
[ -d /proc/self/fd ] || fd0=/dev/fd/0
ln -s "$fd0" special/fd0
notRegular=": 通常のファイルではありません"
for command in -t "-m \\N"; do
  # shellcheck disable=SC2086  # the command and its operand
  expect_safe "a FIFO image, $command" 2 "fifo$notRegular" special "$tool" fifo $command
  expect_safe "a link to /dev/stdin, $command" 2 "stdin$notRegular" special "$tool" stdin $command
  expect_safe "a folder, $command" 2 "folder: Is a directory" special "$tool" folder $command
done
checks=$((checks + 1))
(cd special && echo | within 20 "$tool" fd0 -m '\N' 2>"$work/err")
[ $? -eq 2 ] && [ "$(cat "$work/err")" = "$(sjis "fd0$notRegular")" ] || fail "a link to a pipe"
[ -p special/fifo ] && [ "$(readlink special/stdin)" = /dev/stdin ] &&
  [ "$(readlink special/fd0)" = "$fd0" ] || fail "a special file or its link was replaced"

# A second name of the image sees the new image: the image is rewritten in place.
fresh linked
ln linked/Backup.dat linked/second.dat
inode=$(statOf %i linked/Backup.dat)
expect_safe "an image with two names" 0 "" linked "$tool" -m '\Linked'
[ "$(statOf %i:%h linked/Backup.dat)" = "$inode:2" ] && "$tool" linked/second.dat -e '\Linked\' ||
  fail "the image's second name lost the edit"

# A file-size limit makes the write fail with the ordinary message.
mkdir limited
"$maker" limited/Backup.dat 600
cp limited/Backup.dat limited.before
expect_safe "a file-size limit" 2 "Backup.dat: File too large" limited \
  bash -c 'ulimit -f 100 && exec "$0" -m "\\New"' "$tool"
cmp -s limited.before limited/Backup.dat || fail "the file-size limit changed the image"

# The disk filling up while an image with two names grows in place: space is taken before
# the image is written, so it stays as it was.
if [ "$(id -u)" -eq 0 ] && mkdir small && mount -t tmpfs -o size=1200k tmpfs small 2>/dev/null; then
  mounted=$work/small
  "$maker" small/Backup.dat 400
  ln small/Backup.dat small/second.dat
  mkdir grow
  head -c 300000 /dev/urandom >grow/grow.bin
  cp small/Backup.dat small.before
  expect_safe "a full disk while growing in place" 2 "../small/Backup.dat: No space left on device" \
    grow "$tool" ../small/Backup.dat -c '\grow.bin'
  cmp -s small.before small/Backup.dat && [ -z "$(leftovers small)" ] ||
    fail "a full disk changed the image in place or left a new file"
  umount small && mounted=
else
  skip "full disk while growing in place: mounting a small tmpfs needs root and mount rights"
fi

# An ACL and extended attributes stay, whether root edits (a new file given all of them) or
# the user the ACL lets write (the image rewritten in place).
describeAcl() { (cd "$1" && statOf '%a %u %g' Backup.dat && getfacl -p Backup.dat &&
  getfattr -d -m '^user\.' Backup.dat) 2>&1; }
mkdir acl
cp "$sample" acl/Backup.dat
chmod 640 acl/Backup.dat
if ! command -v setfacl >/dev/null 2>&1 || ! command -v getfacl >/dev/null 2>&1 ||
   ! command -v setfattr >/dev/null 2>&1 || ! command -v getfattr >/dev/null 2>&1; then
  skip "ACL and extended attributes: no setfacl, getfacl, setfattr or getfattr here"
elif setfacl -m u:65534:rw acl/Backup.dat 2>/dev/null &&
   setfattr -n user.origin -v handheld acl/Backup.dat 2>/dev/null; then
  setfacl -m u:65534:rwx acl && setfacl -d -m u:65533:r acl  # new files here get an ACL
  before=$(describeAcl acl)
  expect_safe "an image with an ACL, edited by its owner" 0 "" acl "$tool" -m '\ByOwner'
  [ "$(describeAcl acl)" = "$before" ] || fail "the owner's edit changed the ACL or attributes:
$before
$(describeAcl acl)"
  if can_run_unprivileged; then
    expect_safe "an image with an ACL, edited by the user it names" 0 "" acl \
      "${unprivileged[@]}" "$tool" -m '\ByNamedUser'
    [ "$(describeAcl acl)" = "$before" ] || fail "the named user's edit changed the ACL or attributes"
  else
    skip "an ACL's named user editing: needs root and setpriv"
  fi
  "$tool" acl/Backup.dat -e '\ByOwner\' || fail "the owner's edit is missing"
else
  skip "ACL and extended attributes: this file system or system takes none"
fi

# A member of the image's group edits a group-shared image: owner, group and bits stay, and
# the owner can still read it.
if [ "$(id -u)" -eq 0 ] && setpriv --reuid=65534 --regid=65534 --groups=4242 true 2>/dev/null; then
  mkdir shared
  cp "$sample" shared/Backup.dat
  chown 65533:4242 shared shared/Backup.dat
  chmod 2775 shared
  chmod 660 shared/Backup.dat
  expect_safe "a group member's edit" 0 "" shared \
    setpriv --reuid=65534 --regid=65534 --groups=4242 "$tool" -m '\ByMember'
  expect_safe "the owner's edit after it" 0 "" shared \
    setpriv --reuid=65533 --regid=65533 --clear-groups "$tool" -m '\ByOwner'
  [ "$(statOf '%u:%g %a' shared/Backup.dat)" = "65533:4242 660" ] ||
    fail "the group member's edit changed the owner, group or bits: $(statOf '%u:%g %a' shared/Backup.dat)"
  "$tool" shared/Backup.dat -e '\ByMember\' || fail "the group member's edit is missing"
else
  skip "a group member's edit: needs root and setpriv"
fi

# A folder its owner may search and write but not read still takes an edit.
if can_run_unprivileged; then
  fresh unreadable
  chown -R 65534:65534 unreadable
  chmod 300 unreadable
  expect_safe "an edit in a folder that cannot be read" 0 "" unreadable \
    "${unprivileged[@]}" "$tool" -m '\Unread'
  chmod 755 unreadable
  "$tool" unreadable/Backup.dat -e '\Unread\' || fail "the edit in the unreadable folder is missing"
else
  skip "an edit in a folder that cannot be read: needs root and setpriv"
fi

# Another user flips the image's link between a harmless image and a root-only file while
# root edits through it: the root-only file is never written, the image stays whole.
mkdir flip flip/a flip/b
cp "$sample" flip/a/Backup.dat
printf 'root only\n' >flip/b/secret
chmod 600 flip/b/secret
ln -s a/Backup.dat flip/img
# A link renamed over the link: GNU mv is told not to follow it; the others' mv renames over a
# link to a file as it is.
flipOver=(mv -f)
if mv --help 2>&1 | grep -q -- --no-target-directory; then flipOver=(mv -Tf); fi
(cd flip && while :; do
  ln -sfn b/secret .l1 && "${flipOver[@]}" .l1 img && ln -sfn a/Backup.dat .l2 &&
    "${flipOver[@]}" .l2 img
done) &
flipper=$!
edited=0
for ((trial = 1; trial <= 200; trial++)); do
  "$tool" flip/img -m "\\T$trial" 2>/dev/null && edited=$((edited + 1))
done
kill "$flipper" && wait "$flipper" 2>/dev/null
flipper=
checks=$((checks + 1))
[ "$(cat flip/b/secret)" = "root only" ] || fail "a flipped link let the edit replace the root-only file"
[ "$("$tool" flip/a/Backup.dat -t | grep -c '\\T')" -eq "$edited" ] ||
  fail "the image does not hold exactly the $edited edits that succeeded"
# Half the time the link leads to the image, so some edit must get through; none is a fault,
# and would make the count above hold with nothing counted.
[ "$edited" -gt 0 ] || fail "no edit through the flipping link succeeded"
[ -z "$(leftovers flip/a)$(leftovers flip/b)" ] || fail "the flipped link left new files"

finish "edit safety"
