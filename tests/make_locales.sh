#!/usr/bin/env bash
# Compiles the locales the tests run under into a folder of the build tree (used through
# LOCPATH), so that no locale has to be installed on the machine.
# Usage: make_locales.sh FOLDER. Exits 77 (skipped), saying why, where they cannot be made.
set -u
folder=$1
if ! command -v localedef >/dev/null 2>&1; then
  echo "SKIPPED: make locales: no localedef on this system"
  exit 77
fi
mkdir -p "$folder" || exit 1
for locale in ja_JP.WINDOWS-31J ja_JP.EUC-JP ja_JP.UTF-8 C.UTF-8 en_US.UTF-8; do
  [ -d "$folder/$locale" ] && continue
  if ! localedef -i "${locale%%.*}" -f "${locale#*.}" "$folder/$locale"; then
    rm -rf "${folder:?}/$locale"
    echo "SKIPPED: make locales: localedef cannot compile $locale here"
    exit 77
  fi
done
