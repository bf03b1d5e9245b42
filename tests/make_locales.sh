#!/usr/bin/env bash
# Compiles the locales the tests run under into a folder of the build tree (used through
# LOCPATH), so that no locale has to be installed on the machine.
# Usage: make_locales.sh FOLDER
set -eu
folder=$1
mkdir -p "$folder"
for locale in ja_JP.WINDOWS-31J ja_JP.EUC-JP ja_JP.UTF-8 C.UTF-8; do
  [ -d "$folder/$locale" ] && continue
  localedef -i "${locale%%.*}" -f "${locale#*.}" "$folder/$locale"
done
