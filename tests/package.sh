#!/usr/bin/env bash
# The Debian package as a user meets it, checked on its unpacked tree: every library the tool
# links comes from a package it depends on, it recommends fuse3 and bash-completion, and the
# tool it installs starts by itself, lists the sample, speaks its catalogs' language, shows
# its man page, and completes a path inside the image in bash and in zsh.
# Usage: package.sh PACKAGE SAMPLE_IMAGE
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
package=$(realpath "$1")
sample=$(realpath "$2")
tests_folder=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
need_tools package dpkg-deb dpkg-query readelf ldconfig man
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$package" "$root" || { fail "package: dpkg-deb -x failed"; exit 1; }
tool=$root/usr/bin/tarvolix

# names FIELD: the package names of a relation field, one per line (versions and
# alternatives' bars dropped).
names() {
  dpkg-deb -f "$package" "$1" | tr ',|' '\n\n' | sed 's/(.*)//; s/:.*//; s/[[:space:]]//g' | grep -v '^$'
}
depends=$(names Depends)
recommends=$(names Recommends)
for wanted in fuse3 bash-completion; do
  grep -qx "$wanted" <<<"$recommends" || fail "package: does not recommend $wanted (Recommends: $recommends)"
done

# Each library the tool links, by the package that holds it here.
libraries=$(readelf -d "$tool" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$libraries" ] || fail "package: the tool links no library, or readelf could not tell"
for library in $libraries; do
  path=$(ldconfig -p | awk -v name="$library" '$1 == name && /x86-64|AArch64|64bit/ { print $NF; exit }')
  [ -n "$path" ] || path=$(ldconfig -p | awk -v name="$library" '$1 == name { print $NF; exit }')
  owner=""
  for candidate in "$path" "$(realpath "$path" 2>/dev/null)" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
  done
  if [ -z "$owner" ]; then
    fail "package: $library ($path) belongs to no installed package"
  elif ! grep -qx "$owner" <<<"$depends"; then
    fail "package: links $library of $owner, which it does not depend on (Depends: $(tr '\n' ' ' <<<"$depends"))"
  fi
done

# The installed tool, started from its own tree with nothing of the build around it.
cd "$work" || exit 1
cp "$sample" Backup.dat
version=$(env -u LD_LIBRARY_PATH "$tool" --version 2>&1) || fail "package: --version failed: $version"
case $version in tarvolix*) ;; *) fail "package: --version printed [$version]" ;; esac
listing=$(TZ=UTC LC_ALL=C.UTF-8 "$tool" Backup.dat -l 2>&1) || fail "package: -l failed: $listing"
grep -qx '\\Windows\\readme.txt' <<<"$listing" || fail "package: -l does not list the sample: $listing"
if [ -d "${LOCPATH:-/nonexistent}/ja_JP.UTF-8" ] || locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  out=$(LC_ALL=ja_JP.UTF-8 "$tool" --help 2>&1)
  case $out in *使い方*) ;; *) fail "package: the installed tool does not find its catalogs" ;; esac
fi
man_page=$root/usr/share/man/man1/tarvolix.1
if [ -f "$man_page" ]; then
  shown=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$man_page" 2>&1)
  grep -q '^ *tarvolix - ' <<<"$shown" || fail "package: the man page shows no NAME line: $(head -5 <<<"$shown")"
else
  fail "package: no man page"
fi
bash "$tests_folder/completions.sh" "$tool" "$sample" \
  "$root/usr/share/bash-completion/completions/tarvolix" "$root/usr/share/zsh/vendor-completions" ||
  fail "package: the installed completions do not complete"

[ "$failures" -eq 0 ] || exit 1
echo "package: all passed"
