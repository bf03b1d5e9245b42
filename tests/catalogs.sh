#!/usr/bin/env bash
# Every text of the tool marked for the catalogs has a translation in each catalog of po/, so
# that no message added to the tool is left in English for the languages the tool speaks.
# Usage: catalogs.sh SOURCE_FOLDER
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
source_folder=$1
need_tools catalogs xgettext msgcmp msgfmt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$source_folder/po/make_template.sh" xgettext "$source_folder" "$work/tarvolix.pot" || exit 1
for catalog in "$source_folder"/po/*.po; do
  # msgcmp counts an untranslated or fuzzy entry as missing.
  msgcmp "$catalog" "$work/tarvolix.pot" 2>"$work/missing" ||
    fail "$(basename "$catalog"): untranslated: $(grep -c 'this message' "$work/missing") texts
$(head -20 "$work/missing")"
  msgfmt --check -o /dev/null "$catalog" 2>"$work/check" || fail "$(basename "$catalog"): $(cat "$work/check")"
done
finish catalogs
