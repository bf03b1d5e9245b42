#!/usr/bin/env bash
# Round trips through the local file system: sparse files out of an image and back in, the
# same bytes both ways with the zeros left as holes, and --extract onto a file system that
# keeps no records of attributes (ramfs, mounted where root may), which says so once.
# Usage: round_trip.sh TOOL SAMPLE_IMAGE
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$1
sample=$2
need_tools round_trip truncate du cmp dd head
work=$(mktemp -d)
cleanup() {
  [ -n "${mounted:-}" ] && umount "$mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 2

# kib FILE: the disk space FILE takes, in KiB.
kib() { du -k "$1" | cut -f1; }

# Local files with holes: one all zeros, one with data between holes that lie off any block
# boundary, one of data alone.
mkdir -p in/sparse
truncate -s 64M in/sparse/zeros.bin
head -c 5000 /dev/urandom >in/sparse/mixed.bin
dd if=/dev/urandom of=in/sparse/mixed.bin bs=1 count=777 seek=$((3 * 1048576 + 123)) \
  conv=notrunc 2>/dev/null
truncate -s $((9 * 1048576 + 5)) in/sparse/mixed.bin
head -c 300000 /dev/urandom >in/sparse/dense.bin
holes=1
if [ "$(kib in/sparse/zeros.bin)" -ge 1024 ]; then
  echo "NOTE: the temporary folder's file system keeps no holes: disk use is not checked"
  holes=0
fi

cp "$sample" image.dat
"$tool" image.dat -rf '\' || fail "emptying the sample"
"$tool" image.dat --add in/sparse || fail "--add of sparse files"
mkdir out
"$tool" image.dat --extract '\' out || fail "--extract of sparse files"
for file in zeros.bin mixed.bin dense.bin; do
  cmp -s "in/sparse/$file" "out/sparse/$file" || fail "$file: other bytes after the round trip"
  checks=$((checks + 1))
done
mkdir single && (cd single && "$tool" ../image.dat -x '\sparse\zeros.bin') ||
  fail "-x of a file of zeros"
cmp -s in/sparse/zeros.bin single/zeros.bin || fail "-x: other bytes"
if [ "$holes" = 1 ]; then
  [ "$(kib out/sparse/zeros.bin)" -lt 1024 ] ||
    fail "--extract wrote 64 MiB of zeros to disk: $(kib out/sparse/zeros.bin) KiB"
  [ "$(kib out/sparse/mixed.bin)" -lt 1024 ] ||
    fail "--extract wrote the holes of mixed.bin: $(kib out/sparse/mixed.bin) KiB"
  [ "$(kib single/zeros.bin)" -lt 1024 ] ||
    fail "-x wrote 64 MiB of zeros to disk: $(kib single/zeros.bin) KiB"
  checks=$((checks + 3))
fi

# A file system without extended attributes: the files are written, and one line says what
# they lack.
if [ "$(id -u)" -eq 0 ] && mkdir ramfs && mount -t ramfs ramfs ramfs 2>/dev/null; then
  mounted=$work/ramfs
  LC_ALL=C.UTF-8 "$tool" "$sample" --extract '\' ramfs 2>err.txt
  status=$?
  [ "$status" -eq 0 ] || fail "--extract onto ramfs: status $status"
  [ "$(grep -c '^tarvolix: note: .* of 5 files are not kept$' err.txt)" -eq 1 ] ||
    fail "--extract onto ramfs said other than one line: $(cat err.txt)"
  cmp -s ramfs/Windows/readme.txt <("$tool" "$sample" -x '\Windows\readme.txt' >/dev/null;
    cat readme.txt) || fail "--extract onto ramfs: other bytes"
  checks=$((checks + 3))
else
  echo "NOTE: no ramfs to mount here (needs root): the file system without records is not checked"
fi

finish "round trip"
