#!/usr/bin/env bash
# The Debian package installed as a user installs it, into a fresh Debian 12 root made with
# debootstrap: apt-get installs it with what it depends on and recommends, and the installed
# tool lists the sample, shows its man page and completes a path inside the image in bash and
# zsh. Needs root and Debian's mirror (as apt-get does); a CI step, not a ctest test.
# Usage: fresh_root.sh PACKAGE SAMPLE_IMAGE [MIRROR]
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
package=$(realpath "$1")
sample=$(realpath "$2")
mirror=${3:-http://deb.debian.org/debian}
tests_folder=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
need_tools fresh_root debootstrap chroot mount umount mountpoint
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: fresh root: debootstrap and chroot need root"
  exit 77
fi
work=$(mktemp -d)
root=$work/root
# The root keeps the device files debootstrap made; it gets a /proc and a pseudo-terminal
# file system of its own (a new instance, for zsh's zpty), let go before anything is removed.
# The folder is left whole where one cannot be.
cleanup() {
  local point
  for point in proc dev/pts; do
    mountpoint -q "$root/$point" 2>/dev/null && umount "$root/$point" 2>/dev/null
  done
  for point in proc dev/pts; do
    if mountpoint -q "$root/$point" 2>/dev/null; then
      echo "fresh root: $root/$point is still mounted; $work is left in place"
      return
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { fail "fresh root: debootstrap failed: $(tail -3 "$work/debootstrap.log")"; exit 1; }
mkdir "$root/tmp/check"
cp "$package" "$root/tmp/check/"
cp "$sample" "$root/tmp/check/Backup.dat"
cp "$tests_folder/completions.sh" "$tests_folder/zsh_completion.zsh" "$tests_folder/script_support.sh" \
  "$root/tmp/check/"
mount -t proc proc "$root/proc" && mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" ||
  { fail "fresh root: /proc or /dev/pts not mounted"; exit 1; }
[ -c "$root/dev/ptmx" ] || ln -sf pts/ptmx "$root/dev/ptmx"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }

# As a user installs it: with what it recommends; man-db and zsh to read and complete with.
in_root bash -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  /tmp/check/$(basename "$package") man-db zsh" >"$work/install.log" 2>&1 ||
  { fail "fresh root: the package does not install: $(tail -5 "$work/install.log")"; exit 1; }
for recommended in fuse3 bash-completion; do
  in_root dpkg-query -W -f='${Status}' "$recommended" 2>/dev/null | grep -q "ok installed" ||
    fail "fresh root: $recommended, which the package recommends, was not installed with it"
done
version=$(in_root tarvolix --version 2>&1) || fail "fresh root: tarvolix --version: $version"
listing=$(in_root bash -c 'cd /tmp/check && TZ=UTC tarvolix -l' 2>&1) || fail "fresh root: -l: $listing"
grep -qx '\\Windows\\readme.txt' <<<"$listing" || fail "fresh root: -l does not list the sample: $listing"
shown=$(in_root env MANWIDTH=80 man tarvolix 2>&1)
grep -q '^ *tarvolix - ' <<<"$shown" || fail "fresh root: man tarvolix: $(head -5 <<<"$shown")"
in_root bash -c 'cd /tmp/check && bash completions.sh /usr/bin/tarvolix Backup.dat \
  /usr/share/bash-completion/completions/tarvolix /usr/share/zsh/vendor-completions' ||
  fail "fresh root: the installed completions do not complete"

[ "$failures" -eq 0 ] || exit 1
echo "fresh root: all passed"
