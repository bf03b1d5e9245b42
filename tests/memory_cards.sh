#!/usr/bin/env bash
# The file systems of the handhelds' memory cards, mounted as a card reader's user meets them
# on Linux: exFAT through exfat-fuse, which has neither an exclusive rename nor hard links,
# and FAT through fusefat, which cannot set permission bits. -x, --extract (with and without
# --overwrite) and an edit must work on both, saying once what the file system could not
# keep; a full card must stop --extract with one message that names the reason.
# Usage: memory_cards.sh TOOL SAMPLE_IMAGE
# A check this system cannot set up (no root, no /dev/fuse, a tool missing, no loop device) is
# skipped, saying why; the script then exits 77 (skipped) unless a check failed.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$(absolute "$1")
sample=$(absolute "$2")
need_tools "memory cards" iconv diff truncate
need_test_locale "memory cards"
if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/fuse ]; then
  echo "SKIPPED: memory cards: mounting a card image through FUSE needs root and /dev/fuse"
  exit 77
fi
work=$(mktemp -d)
mounts=()
loops=()
cleanup() {
  local point device
  for point in "${mounts[@]}"; do umount "$point" 2>/dev/null || umount -l "$point"; done
  for device in "${loops[@]}"; do losetup -d "$device"; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
skipped=0
skip() {
  echo "SKIPPED: $*"
  skipped=$((skipped + 1))
}

# The sample without its one name outside ASCII: the runs compare the Windows tool's messages
# in a code page 932 locale, whose names the FUSE file systems (UTF-8, or ASCII alone) do not
# take. Its tree as --extract writes it to this machine's own disk, and what a second
# --extract there says of the files it keeps.
cp "$sample" ascii.dat && "$tool" ascii.dat -d "$(sjis '\My Documents\日記.txt')" ||
  fail "making ascii.dat"
mkdir disk && (cd disk && "$tool" ../ascii.dat --extract) || fail "--extract onto the disk failed"
kept=$(cd disk && "$tool" ../ascii.dat --extract 2>&1 >/dev/null | iconv -f CP932 -t UTF-8)
files=$(printf '%s\n' "$kept" | wc -l)
memo=$(cat 'disk/My Documents/memo.txt')

# mounted POINT: waits until POINT is a mount point (a FUSE daemon mounts in the background).
mounted() {
  local tries
  for ((tries = 0; tries < 50; tries++)); do
    grep -q " $1 " /proc/mounts && return 0
    sleep 0.1
  done
  return 1
}

# expect_on_card CHECK STATUS MESSAGE FOLDER COMMAND...: the command, run in FOLDER, ends with STATUS
# and exactly MESSAGE (UTF-8, empty for none) on standard error, and leaves no new file.
expect_trimmed=1
expect_on_card() {
  local name=$1 status=$2 message=$3 folder=$4
  shift 4
  expect "$name" "$status" "$(sjis "$message")" in_folder "$folder" within 30 "$@"
  local left
  left=$(find "$folder" -name '*.tarvolix-*' | tr '\n' ' ')
  [ -z "$left" ] || fail "$name: left $left"
}

# onCard NAME POINT NOTICE X_NOTICE: the runs every card must take, on the card mounted at
# POINT; NOTICE and X_NOTICE are what the file system makes --extract and -x say at the end
# (empty for nothing), COUNT standing for the number of files.
onCard() {
  local name=$1 card=$2 notice=$3 xNotice=$4
  cp ascii.dat "$card/Backup.dat"
  mkdir "$card/out" "$card/x"
  expect_on_card "$name: --extract" 0 "${notice//COUNT/$files}" "$card" "$tool" --extract '\' out
  checks=$((checks + 1))
  diff -r disk "$card/out" >/dev/null ||
    fail "$name: --extract wrote another tree than onto the disk"
  expect_on_card "$name: --extract again, keeping" 1 "$kept" "$card" "$tool" --extract '\' out
  expect_on_card "$name: --extract again, overwriting" 0 "${notice//COUNT/$files}" "$card" \
    "$tool" --extract '\' out --overwrite
  expect_on_card "$name: -x" 0 "$xNotice" "$card/x" "$tool" ../Backup.dat -x '\My Documents\memo.txt'
  expect_on_card "$name: -x again" 0 "$xNotice" "$card/x" "$tool" ../Backup.dat -x '\My Documents\memo.txt'
  checks=$((checks + 1))
  [ "$(cat "$card/x/memo.txt")" = "$memo" ] || fail "$name: -x wrote another file"
  expect_on_card "$name: an edit" 0 "" "$card" "$tool" -m '\Edited'
  "$tool" "$card/Backup.dat" -e '\Edited\' || fail "$name: the edit is missing"
}

# Neither card keeps extended attributes, where --extract records what the local file cannot
# hold itself.
noRecord="注意: このファイルシステムは拡張属性を保存できないため、COUNT 個のファイルの属性と作成日時を残せませんでした"

# exFAT: exfat-fuse mounts only a block device when run by root, so the image goes on a loop
# device.
if ! command -v mkfs.exfat >/dev/null || ! command -v mount.exfat-fuse >/dev/null ||
   ! command -v losetup >/dev/null; then
  skip "exFAT: needs mkfs.exfat (exfatprogs), mount.exfat-fuse (exfat-fuse) and losetup"
elif truncate -s 32M exfat.img && mkfs.exfat exfat.img >/dev/null 2>&1 &&
     device=$(losetup -f --show exfat.img 2>/dev/null); then
  loops+=("$device")
  mkdir exfat
  if mount.exfat-fuse "$device" "$PWD/exfat" >/dev/null 2>&1 && mounted "$PWD/exfat"; then
    mounts+=("$PWD/exfat")
    onCard exFAT "$PWD/exfat" "$noRecord" ""
  else
    skip "exFAT: mount.exfat-fuse could not mount the card image"
  fi
else
  skip "exFAT: no loop device for the card image"
fi

# FAT: fusefat mounts the image file itself. It keeps no permission bits, so every file's
# read-only attribute is lost, which the runs say once (and it takes no name outside ASCII).
notKept="注意: このファイルシステムは属性を保存できません (COUNT 個のファイル)"
if ! command -v mkfs.vfat >/dev/null || ! command -v fusefat >/dev/null; then
  skip "FAT: needs mkfs.vfat (dosfstools) and fusefat"
elif truncate -s 32M fat.img && mkfs.vfat fat.img >/dev/null 2>&1 && mkdir fat &&
     fusefat -o rw+ fat.img "$PWD/fat" >/dev/null 2>&1 && mounted "$PWD/fat"; then
  mounts+=("$PWD/fat")
  onCard FAT "$PWD/fat" "$noRecord
$notKept" "${notKept//COUNT/1}"
else
  skip "FAT: fusefat could not mount the card image"
fi

# A full card (the exFAT one, filled up) and a file-size limit: --extract says why once and
# stops, rather than one line for every file left.
if grep -q " $PWD/exfat " /proc/mounts; then
  mkdir -p 'exfat/full/My Documents/Photos' exfat/full/Windows  # the folders find room
  for size in 64k 4k 512; do dd if=/dev/zero of="exfat/filler-$size" bs=$size 2>/dev/null; done
  expect_on_card "--extract onto a full card" 2 \
    "ファイル書き込みエラー: \\My Documents\\memo.txt: No space left on device" \
    exfat "$tool" --extract '\' full
else
  skip "a full card: no exFAT card mounted"
fi
# Standard error goes through a pipe here: the limit would keep it from a file too.
mkdir limited
checks=$((checks + 1))
got=$(cd limited && ulimit -f 0 && "$tool" ../ascii.dat --extract 2>&1 >/dev/null | iconv -f CP932 -t UTF-8
  echo "status ${PIPESTATUS[0]}")
[ "$got" = "ファイル書き込みエラー: \\My Documents\\memo.txt: File too large
status 2" ] || fail "--extract under a file-size limit: $got"

finish "memory cards"
