#!/usr/bin/env bash
# Runs the tool where the rewrite of the image cannot succeed on a real file system: the disk
# fills up partway, the image's folder is not writable, the image is read-only. Each run must
# fail with the system's reason and status 2, and leave the image and its folder as they were.
# Usage: save_faults.sh TOOL MAKE_LARGE_IMAGE
set -u
tool=$(realpath "$1")
maker=$(realpath "$2")
work=$(mktemp -d)
cleanup() {
  chattr -R -i "$work" 2>/dev/null
  mountpoint -q "$work/full" 2>/dev/null && umount "$work/full"
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
cd "$work" || exit 1
failures=0
checks=0
skipped=0

skip() {
  echo "SKIPPED: $*"
  skipped=$((skipped + 1))
}

# Runs as an unprivileged user: root would write through any permission bits.
if [ "$(id -u)" -eq 0 ]; then
  if setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    asUser=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    userId=65534
  else
    asUser=()
  fi
else
  asUser=(env)
  userId=$(id -u)
fi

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
    echo "FAILED: $name (status $status)"
    echo "  stderr: $(cat "$work/err")"
    echo "  folder: $(ls -A "$folder" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
}

# The disk fills up partway: a 1 MiB file system holding an image of 600 KiB.
mkdir full
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1m tmpfs full 2>/dev/null; then
  "$maker" full/Backup.dat 600
  refused "disk full" full "Backup.dat: No space left on device" env
  umount full
else
  skip "disk full: mounting a small tmpfs needs root and mount rights"
fi

"$maker" image.dat 64

if [ ${#asUser[@]} -gt 0 ]; then
  # The folder is not writable, the image is: no new file can be made beside it.
  mkdir locked
  cp image.dat locked/Backup.dat
  chown "$userId" locked/Backup.dat
  chmod 755 locked
  [ "$(id -u)" -eq 0 ] || chmod 555 locked
  refused "folder not writable" locked "Backup.dat: Permission denied" "${asUser[@]}"
  chmod 755 locked

  # The image is read-only in a folder that is writable.
  mkdir open
  cp image.dat open/Backup.dat
  chmod 444 open/Backup.dat
  chown -R "$userId" open
  refused "image read-only" open "Backup.dat: Permission denied" "${asUser[@]}"
else
  skip "folder not writable, image read-only: no unprivileged user to run as"
fi

# Even root cannot write to an immutable image or into an immutable folder.
if [ "$(id -u)" -eq 0 ]; then
  mkdir immutable-image immutable-folder
  cp image.dat immutable-image/Backup.dat
  cp image.dat immutable-folder/Backup.dat
  if chattr +i immutable-image/Backup.dat immutable-folder 2>/dev/null; then
    refused "immutable image, as root" immutable-image "Backup.dat: Operation not permitted" env
    refused "immutable folder, as root" immutable-folder "Backup.dat: Operation not permitted" env
    chattr -i immutable-image/Backup.dat immutable-folder
  else
    skip "immutable image and folder: this file system has no immutable attribute"
  fi
fi

echo "save faults: $((checks - failures)) passed, $failures failed, $skipped skipped"
[ "$failures" -eq 0 ]
