#!/usr/bin/env bash
# Runs the tool where the rewrite of the image cannot succeed on a real file system: the disk
# fills up partway, the image's folder is not writable, the image is read-only, the image or
# its folder is immutable. Each run must fail with the system's reason and status 2, and leave
# the image and its folder as they were.
# Usage: save_faults.sh TOOL MAKE_LARGE_IMAGE GROUP, GROUP one of full-disk, permissions,
# immutable. A group this system cannot set up prints why and exits 77 (skipped).
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$(absolute "$1")
maker=$(absolute "$2")
group=$3
work=$(mktemp -d)
mounted=""
cleanup() {
  cd /
  if command -v chattr >/dev/null 2>&1; then chattr -R -i "$work" 2>/dev/null; fi
  [ -n "$mounted" ] && umount "$mounted"
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
cd "$work" || exit 1

skip() {
  echo "SKIPPED: save faults, $group: $*"
  exit 77
}
# need TOOL...: skips the group unless every tool is there.
need() {
  local name
  for name in "$@"; do
    command -v "$name" >/dev/null 2>&1 || skip "no $name on this system"
  done
}

# refused NAME FOLDER EXPECTED_ERR [RUNNER...]: rewriting FOLDER/Backup.dat fails with
# EXPECTED_ERR and status 2, and the folder's names and the image's bytes stay as they were.
refused() {
  local name=$1 folder=$2 expected=$3
  shift 3
  checks=$((checks + 1))
  cp "$folder/Backup.dat" before.dat
  local names
  names=$(ls -A "$folder")
  (cd "$folder" && "$@" "$tool" -m '\New' >"$work/out" 2>"$work/err" </dev/null)
  local status=$?
  if [ "$status" -ne 2 ] || [ "$(cat "$work/err")" != "$expected" ] || [ -s "$work/out" ] ||
     ! cmp -s before.dat "$folder/Backup.dat" || [ "$(ls -A "$folder")" != "$names" ]; then
    fail "$name (status $status)"
    echo "  stderr: $(cat "$work/err")"
    echo "  folder: $(ls -A "$folder" | tr '\n' ' ')"
  fi
}

root=no
[ "$(id -u)" -eq 0 ] && root=yes

case $group in
full-disk)
  # A 1 MiB file system holding an image of 600 KiB.
  [ $root = yes ] || skip "mounting a small tmpfs needs root"
  need mount umount
  mkdir full
  mount -t tmpfs -o size=1m tmpfs full 2>/dev/null || skip "this system cannot mount a tmpfs here"
  mounted=$work/full
  "$maker" full/Backup.dat 600 || exit 1
  refused "disk full" full "Backup.dat: No space left on device" env
  ;;
permissions)
  # Runs as an unprivileged user: root would write through any permission bits.
  if [ $root = yes ]; then
    need setpriv
    asUser=("${unprivileged[@]}")
    "${asUser[@]}" true 2>/dev/null || skip "setpriv cannot switch to an unprivileged user here"
    userId=65534
  else
    asUser=(env)
    userId=$(id -u)
  fi
  "$maker" image.dat 64 || exit 1

  # The folder is not writable, the image is: no new file can be made beside it.
  mkdir locked
  cp image.dat locked/Backup.dat
  chown "$userId" locked/Backup.dat
  chmod 755 locked
  [ $root = yes ] || chmod 555 locked
  refused "folder not writable" locked "Backup.dat: Permission denied" "${asUser[@]}"
  chmod 755 locked

  # The image is read-only in a folder that is writable.
  mkdir open
  cp image.dat open/Backup.dat
  chmod 444 open/Backup.dat
  chown -R "$userId" open
  refused "image read-only" open "Backup.dat: Permission denied" "${asUser[@]}"
  ;;
immutable)
  # Even root cannot write to an immutable image or into an immutable folder.
  [ $root = yes ] || skip "setting the immutable attribute needs root"
  need chattr
  "$maker" image.dat 64 || exit 1
  mkdir immutable-image immutable-folder
  cp image.dat immutable-image/Backup.dat
  cp image.dat immutable-folder/Backup.dat
  chattr +i immutable-image/Backup.dat immutable-folder 2>/dev/null ||
    skip "this file system has no immutable attribute"
  refused "immutable image, as root" immutable-image "Backup.dat: Operation not permitted" env
  refused "immutable folder, as root" immutable-folder "Backup.dat: Operation not permitted" env
  chattr -i immutable-image/Backup.dat immutable-folder
  ;;
*)
  echo "unknown group: $group"
  exit 2
  ;;
esac

echo "save faults, $group: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
