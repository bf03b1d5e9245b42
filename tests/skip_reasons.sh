#!/usr/bin/env bash
# Prints why each test of the last ctest run in a build folder skipped, one line per test:
# scripts print "SKIPPED: ..." themselves, GoogleTest prints "FILE:LINE: Skipped" and then the
# reason. ctest runs it after the tests (CTestCustom.cmake), so that the reasons reach the
# console. With an allow list (one extended regular expression a line, # for comments), it
# fails when a test skipped for a reason the list does not allow: one that this machine could
# have run, given the packages.
# Usage: skip_reasons.sh BUILD_FOLDER [ALLOWED_SKIPS]
set -u
build=$1
allowed=${2:-}
log=$build/Testing/Temporary/LastTest.log
# While ctest runs its post-test command the log is still being written under another name.
[ -f "$log.tmp" ] && log=$log.tmp
[ -f "$log" ] || exit 0
reasons=$(awk '/^SKIPPED/ { print; next }
     /^\[ RUN +\]/ { test = $NF }
     skipped { sub(/^ +/, ""); print "SKIPPED: " test ": " $0; skipped = 0 }
     /: Skipped$/ { skipped = 1 }' "$log" | sort -u)
[ -n "$reasons" ] || exit 0
echo "Why tests skipped:"
sed "s/^/  /" <<<"$reasons"
[ -n "$allowed" ] || exit 0
patterns=$(grep -v -e '^#' -e '^[[:space:]]*$' "$allowed")
unexpected=$(grep -v -E -f <(printf '%s\n' "$patterns") <<<"$reasons")
if [ -n "$unexpected" ]; then
  echo "Skipped, though this machine could run them (install what they name; see $allowed):"
  sed "s/^/  /" <<<"$unexpected"
  exit 1
fi
exit 0
