#!/usr/bin/env bash
# Writes po/tarvolix.pot, the catalog template: every text of the tool marked english("...").
# Usage: make_template.sh XGETTEXT SOURCE_FOLDER OUTPUT
set -euo pipefail
xgettext=$1
cd "$2"
output=$3
# The header's date would change on every run and make every two updates of the template
# clash: it is left out.
new=$(mktemp)
trap 'rm -f "$new"' EXIT
"$xgettext" --from-code=UTF-8 --language=C++ --keyword= --keyword=english --add-comments=TRANSLATORS: \
  --package-name=tarvolix --sort-by-file --add-location=file --output="$new" $(find src -name '*.cpp' | LC_ALL=C sort)
grep -v '^"POT-Creation-Date' "$new" >"$output"
