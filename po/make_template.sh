#!/usr/bin/env bash
# Writes po/tarvolix.pot, the catalog template: every text of the tool marked english("...").
# Usage: make_template.sh XGETTEXT SOURCE_FOLDER OUTPUT
set -euo pipefail
xgettext=$1
cd "$2"
output=$3
# The header's date changes on every run; a template that only moved in time is left alone.
new=$(mktemp)
trap 'rm -f "$new"' EXIT
"$xgettext" --from-code=UTF-8 --language=C++ --keyword= --keyword=english --add-comments=TRANSLATORS: \
  --package-name=tarvolix --sort-by-file --add-location=file --output="$new" $(find src -name '*.cpp' | LC_ALL=C sort)
if [ -f "$output" ] && diff -q <(grep -v '^"POT-Creation-Date' "$new") \
  <(grep -v '^"POT-Creation-Date' "$output") >/dev/null; then
  exit 0
fi
cp "$new" "$output"
