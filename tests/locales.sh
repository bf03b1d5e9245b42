#!/usr/bin/env bash
# The native tool in each kind of locale: the sample listed, dumped and edited in UTF-8, ASCII,
# code page 932 and EUC-JP, Japanese names typed in the locale's encoding, a broken iconv,
# absolute image names, and hostile names listed on a terminal and into a pipe.
# Usage: locales.sh TOOL SAMPLE_IMAGE LOCALE_FOLDER
# Exits 77 (skipped), saying why, where a tool or a locale the checks need is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$1
sample=$2
export LOCPATH=$3 TZ=JST-9
need_tools locales iconv cmp od
for locale in ja_JP.WINDOWS-31J ja_JP.EUC-JP ja_JP.UTF-8 C.UTF-8; do
  if [ ! -d "$LOCPATH/$locale" ]; then
    echo "SKIPPED: locales: $locale could not be compiled (see make_locales)"
    exit 77
  fi
done
unset TARVOLIX
skipped=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$sample" Backup.dat

# run LOCALE ARGS...: runs the tool in LOCALE, keeping its output in out and err.
run() {
  local locale=$1
  shift
  LC_ALL=$locale "$tool" "$@" >out 2>err </dev/null
  status=$?
}
# check NAME STATUS OUT ERR: the last run ended so.
check() {
  if [ "$status" -ne "$2" ] || ! cmp -s out <(printf '%s' "$3") || ! cmp -s err <(printf '%s' "$4"); then
    fail "$1 (status $status, expected $2)"
    echo "  stdout: $(od -An -c out | head -c 300)"
    echo "  stderr: $(od -An -c err | head -c 300)"
  fi
}

stamps="  24-05-01 18:30:00  24-05-02 18:30:37  24-05-02 18:30:37"
brief='<DIR>   \
<DIR>   \My Documents\
     53 \My Documents\memo.txt
      0 \My Documents\empty.txt
     20 \My Documents\日記.txt
<DIR>   \My Documents\Photos\
    600 \My Documents\Photos\blank.bmp
<DIR>   \Windows\
     33 \Windows\readme.txt
'
diary="\\My Documents\\日記.txt
        20  00000020$stamps
"
usage_line='usage: tarvolix [Backupファイル名] -option [CEファイル名]'
japanese_usage_line='使い方: tarvolix [IMAGE] OPTION [PATH [ATTR]]'

for pair in C:UTF-8 C.UTF-8:UTF-8 ja_JP.UTF-8:UTF-8 ja_JP.WINDOWS-31J:CP932 ja_JP.EUC-JP:EUC-JP; do
  locale=${pair%%:*}
  codeset=${pair#*:}
  # encode TEXT: sets text to TEXT in the locale's encoding, final line feed kept.
  encode() {
    text=$(printf '%s.' "$1" | iconv -f UTF-8 -t "$codeset")
    text=${text%.}
  }
  run "$locale" -t
  encode "$brief"
  check "$locale: brief listing" 0 "$text" ""
  run "$locale" -v
  encode '日記'
  LC_ALL=C grep -a -A1 -F "$text" out >found
  mv found out
  encode "$diary"
  check "$locale: the detailed entry" 0 "$text" ""
  # A message: the Windows tool's words in code page 932, the locale's language elsewhere.
  run "$locale" -q
  case $locale in
    *.WINDOWS-31J) encode $'エラー: 不明なオプション\n' ;;
    ja_JP.*) encode $'tarvolix: -q: 不明なオプションです。一覧は tarvolix --help\n' ;;
    *) encode $'tarvolix: -q: unknown option; tarvolix --help lists them\n' ;;
  esac
  check "$locale: a message" 2 "" "$text"
  # -? on standard error, status 2: the Windows tool's usage text in code page 932, a short
  # usage in the locale's language elsewhere.
  run "$locale" '-?'
  case $locale in
    *.WINDOWS-31J) sed -n 2p err >line && encode "$usage_line"$'\n' ;;
    ja_JP.*) sed -n 1p err >line && encode "$japanese_usage_line"$'\n' ;;
    *) sed -n 1p err >line && encode $'Usage: tarvolix [IMAGE] OPTION [PATH [ATTR]]\n' ;;
  esac
  mv line err
  check "$locale: the usage text" 2 "" "$text"

  # A name typed in the locale's encoding is found, copied out under that name and back in.
  cp "$sample" edit.dat
  encode '日記.txt'
  local_name=$text
  encode '\My Documents\日記.txt'
  run "$locale" edit.dat -x "$text"
  check "$locale: copy out a Japanese name" 0 "" ""
  if ! cmp -s "$local_name" <(printf '2024-05-01: sunny.\r\n'); then
    fail "$locale: the local file"
  fi
  encode '\Windows\日記.txt'
  run "$locale" edit.dat -c "$text"
  check "$locale: copy it back in" 0 "" ""
  encode '\WINDOWS\日記.txt'
  run "$locale" edit.dat -e "$text"
  check "$locale: found again" 0 "" ""
  rm -f "$local_name"
done

# A C library whose converters cannot be loaded: UTF-8 needs none, another codeset falls back
# to UTF-8, and a code page 932 locale, which must not, stops with a message.
mkdir gconv
printf 'module UTF-16LE// CP932// NO-SUCH-MODULE 1\nmodule UTF-16LE// EUC-JP// NO-SUCH-MODULE 1\n' \
  >gconv/gconv-modules
for locale in C.UTF-8 ja_JP.EUC-JP; do
  GCONV_PATH=$work/gconv run "$locale" -t
  check "$locale, broken iconv: UTF-8 listing" 0 "$brief" ""
done
GCONV_PATH=$work/gconv run ja_JP.WINDOWS-31J -t
check "code page 932, broken iconv: stops" 2 "" "tarvolix: the locale's codeset WINDOWS-31J needs \
code page 932, which iconv cannot convert here (Invalid argument)"$'\n'

# An absolute image name is the image, not an option.
cp "$sample" absolute.dat
run C.UTF-8 "$work/Backup.dat" -t
check "absolute image name: listing" 0 "$brief" ""
run C.UTF-8 "$work/absolute.dat" -m '\Made'
check "absolute image name: edit" 0 "" ""
run C.UTF-8 "$work/absolute.dat" -e '\Made\'
check "absolute image name: edited" 0 "" ""

# A name that would set the window title and clear the screen: shown with '?' for each control
# character on a terminal, exactly into a pipe.
hostile=$'\e]0;owned\a\e[2J.txt'
printf 'x' >"$hostile"
cp "$sample" hostile.dat
run C.UTF-8 hostile.dat -c "\\$hostile"
check "a hostile name copied in" 0 "" ""
run C.UTF-8 hostile.dat -t
LC_ALL=C grep -a -F "\\$hostile" out >line
mv line out
check "hostile name into a pipe" 0 "      1 \\$hostile"$'\n' ""
if command -v script >/dev/null; then
  # script runs the command through $SHELL; the names go in the environment, so that no shell's
  # quoting rules (dash has no $'...') come between them and the tool.
  LC_ALL=C.UTF-8 SHELL=/bin/sh TOOL=$tool script -qec '"$TOOL" hostile.dat -t' /dev/null </dev/null |
    tr -d '\r' | LC_ALL=C grep -a -F 'owned' >out
  status=${PIPESTATUS[0]}
  : >err
  check "hostile name on a terminal" 0 "      1 \\?]0;owned??[2J.txt"$'\n' ""
  # An entry that --extract leaves out is named on standard error, masked there too.
  LC_ALL=C.UTF-8 SHELL=/bin/sh TOOL=$tool NAME="\\$hostile" \
    script -qec '"$TOOL" hostile.dat --extract "$NAME" .' /dev/null </dev/null | tr -d '\r' >out
  status=${PIPESTATUS[0]}
  check "hostile name of a file kept, on a terminal" 1 \
    "tarvolix: \\?]0;owned??[2J.txt: kept: a local file of that name exists (--overwrite replaces it)"$'\n' ""
else
  echo "SKIPPED: hostile name on a terminal: no script command for a terminal"
  skipped=1
fi

# Local names are bytes here, whatever the locale: an image name, a TARVOLIX and the folders of
# --extract and --add that are no text in it reach their own files, and a message shows them as
# they are.
cp "$sample" $'\xff.dat'
run C.UTF-8 $'\xff.dat' -m '\made\'
check "an image name that is no UTF-8" 0 "" ""
TARVOLIX=$'\xff.dat' run C.UTF-8 -e '\made\'
check "a TARVOLIX that is no UTF-8" 0 "" ""
run C.UTF-8 $'\xff.dat' --extract '\My Documents' $'\xfe out'
check "an --extract folder that is no UTF-8" 0 "" ""
[ -d $'\xfe out/My Documents' ] || fail "--extract did not write into its folder"
mkdir $'\xfd in' && printf 'in' >$'\xfd in/a.txt'
run C.UTF-8 $'\xff.dat' --add $'\xfd in/.' '\made\'
check "the contents of an --add folder that is no UTF-8" 0 "" ""
run C.UTF-8 $'\xff.dat' -e '\made\a.txt'
check "what it added" 0 "" ""
run C.UTF-8 $'\xfc.dat' -t
check "a missing image named by its bytes" 2 "" "tarvolix: "$'\xfc'".dat: No such file or directory"$'\n'

cmp -s Backup.dat "$sample" || fail "the image changed"
# The checks that ran passed; one left out makes the whole test show as skipped.
finish locales
