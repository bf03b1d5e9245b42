#!/usr/bin/env bash
# What is installed for users: the man page renders without warnings, `cmake --install` puts
# the tool, the catalogs, the man page and both completions under a prefix, `cpack -G DEB`
# packages the same, the package works as a user meets it (package.sh), and a configure without
# GoogleTest says how to go on.
# Usage: user_files.sh SOURCE_FOLDER BUILD_FOLDER
# Exits 77 (skipped), saying why, where a tool the checks need is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
source_folder=$1
build=$2
need_tools user_files cmake man
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
skipped=0

# The man page: rendered by the build, read by man without a warning.
if [ -f "$build/tarvolix.1" ]; then
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$build/tarvolix.1" 2>&1 >"$work/man.txt")
  [ -z "$warnings" ] || fail "man page: warnings: $warnings"
  grep -q "^ *tarvolix - list, extract from and edit " "$work/man.txt" ||
    fail "man page: NAME line: $(grep -A1 '^NAME' "$work/man.txt" | tail -1)"
  for option in -t -l -v -x -c -d -e -m -rf --extract --add --move --attributes --cat --mount \
    --overwrite --dry-run --help --version; do
    grep -q -e "$option" "$work/man.txt" || fail "man page: no $option"
  done
else
  echo "SKIPPED: man page: not rendered (no scdoc at configure time)"
  skipped=1
fi

# An install into a prefix of its own holds the four kinds of file.
expected="bin/tarvolix
share/bash-completion/completions/tarvolix
share/locale/ja/LC_MESSAGES/tarvolix.mo
share/zsh/site-functions/_tarvolix"
[ "$skipped" -eq 0 ] && expected+=$'\n'"share/man/man1/tarvolix.1"
if cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
  for file in $expected; do
    [ -f "$work/prefix/$file" ] || fail "install: no $file"
  done
  # The installed tool finds its installed catalogs.
  if [ -d "${LOCPATH:-}/ja_JP.UTF-8" ]; then
    out=$(LC_ALL=ja_JP.UTF-8 "$work/prefix/bin/tarvolix" --help 2>&1)
    case $out in *使い方*) ;; *) fail "install: the installed tool speaks no Japanese" ;; esac
  fi
else
  fail "install: cmake --install failed: $(tail -3 "$work/install.log")"
fi

# The Debian package holds the same files under /usr, zsh's completion where Debian's zsh
# looks for it.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
  if (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >cpack.log 2>&1); then
    dpkg-deb -c "$work"/tarvolix_*.deb | awk '{ print $NF }' >"$work/contents"
    for file in ${expected//site-functions/vendor-completions}; do
      grep -qx "./usr/$file" "$work/contents" || fail "package: no /usr/$file"
    done
    bash "$source_folder/tests/package.sh" "$work"/tarvolix_*.deb "$source_folder/examples/Backup.dat" ||
      fail "package: not as a user meets it"
  else
    fail "package: cpack failed: $(tail -3 "$work/cpack.log")"
  fi
else
  echo "SKIPPED: package: no cpack or dpkg-deb"
  skipped=1
fi

# A configure where GoogleTest cannot be found says in one line what to do.
cmake -S "$source_folder" -B "$work/no-gtest" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$work/configure.log" 2>&1 && fail "configure without GoogleTest: succeeded"
grep -q 'GoogleTest not found: install libgtest-dev, or configure with -DTARVOLIX_TESTS=OFF' \
  "$work/configure.log" || fail "configure without GoogleTest: no hint: $(tail -5 "$work/configure.log")"
grep -q 'Could NOT find GTest' "$work/configure.log" && fail "configure without GoogleTest: FindGTest's own failure"

[ "$failures" -eq 0 ] || exit 1
[ "$skipped" -eq 0 ] || exit 77
echo "user_files: all passed"
