#!/usr/bin/env bash
# Extracting onto a file system that folds more letters than the image does (exFAT, on a loop
# device through FUSE): names the image keeps apart that the folder takes for one are reported,
# naming both, and nothing written earlier in the run is replaced.
# Usage: case_folding.sh TOOL SAMPLE_IMAGE
# Exits 77 (skipped), saying why, where no such file system can be mounted here.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$1
sample=$2
need_tools "case folding" mkfs.exfat mount.exfat-fuse losetup fusermount
if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/fuse ]; then
  echo "SKIPPED: case folding: mounting an exFAT image needs root and /dev/fuse"
  exit 77
fi
export LC_ALL=C.UTF-8
work=$(mktemp -d)
loop=""
cleanup() {
  fusermount -u "$work/card" 2>/dev/null
  [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

# An image with names that differ beyond A-Z: Ä.txt and ä.txt, and the folders Ö and ö.
mkdir -p tree/Ö tree/ö
printf 'upper' >tree/Ä.txt
printf 'lower' >tree/ä.txt
printf 'in upper' >tree/Ö/x.txt
printf 'in lower' >tree/ö/y.txt
printf 'plain' >tree/plain.txt
cp "$sample" Backup.dat
"$tool" --add tree '\' || { echo "FAILED: the image with both names could not be made"; exit 1; }

truncate -s 8M card.img
mkfs.exfat card.img >/dev/null 2>&1 || { echo "SKIPPED: case folding: mkfs.exfat failed"; exit 77; }
if ! loop=$(losetup -f --show card.img 2>/dev/null); then
  loop=""
  echo "SKIPPED: case folding: no loop device here"
  exit 77
fi
mkdir card
if ! mount.exfat-fuse "$loop" card >/dev/null 2>&1; then
  echo "SKIPPED: case folding: the exFAT image could not be mounted"
  exit 77
fi
printf 'x' >card/probe
if [ ! -e card/PROBE ]; then
  echo "SKIPPED: case folding: this exFAT mount does not fold letter case"
  exit 77
fi
# A FUSE file system run without its own inode numbers gets one from the kernel per name, so
# that two names of one file look like two files: what tells them apart is then missing.
if [ "$(stat -c %i card/probe)" != "$(stat -c %i card/PROBE)" ]; then
  echo "SKIPPED: case folding: this exFAT mount gives one file a different inode number under each name"
  exit 77
fi
rm card/probe

# The image lists each pair in its own order; the first of a pair is written, the second is
# reported with it, and the run fails.
first_of() { "$tool" -t | cut -c9- | grep -x "\\\\tree\\\\[$1]\(\.txt\|\\\\\)" | head -1; }
check() {
  local label=$1
  shift
  rm -rf card/tree
  "$tool" --extract '\tree\' card "$@" >out 2>err
  local status=$?
  [ "$status" -eq 2 ] || fail "$label: status $status, expected 2"
  local file folder
  file=$(first_of Ää)
  folder=$(first_of Öö)
  for pair in "$file" "$folder"; do
    case $pair in
      '\tree\Ä.txt') other='\tree\ä.txt' ;; '\tree\ä.txt') other='\tree\Ä.txt' ;;
      '\tree\Ö\') other='\tree\ö\' ;; '\tree\ö\') other='\tree\Ö\' ;;
    esac
    grep -qF "$other, $pair: the local folder takes both names for one" err ||
      fail "$label: no message naming $other and $pair: $(cat err)"
  done
  local want=lower
  [ "$file" = '\tree\Ä.txt' ] && want=upper
  [ "$(cat card/tree/ä.txt)" = "$want" ] || fail "$label: the first file written was replaced"
  [ "$(cat card/tree/plain.txt)" = plain ] || fail "$label: an ordinary file was not written"
  [ "$(ls card/tree | wc -l)" -eq 3 ] || fail "$label: the card holds $(ls card/tree | tr '\n' ' ')"
  local inner=x.txt
  [ "$folder" = '\tree\ö\' ] && inner=y.txt
  [ "$(ls card/tree/Ö)" = "$inner" ] || fail "$label: the second folder was written into the first"
}
check "without --overwrite"
check "with --overwrite" --overwrite

finish "case folding"
