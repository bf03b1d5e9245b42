#!/usr/bin/env bash
# Runs the Windows build under wine in a Japanese locale (ANSI code page 932), where it keeps
# the Windows tool's bytes, and in an English one (code page 1252), where it speaks the user's
# language and names each message's subject: redirected (exact bytes) and on a console (full
# text), with -h, -?, --help, --mount, names Windows cannot hold and long options with one dash.
# Usage: windows_messages.sh LAUNCHER TOOL_EXE SAMPLE_IMAGE WINE...   (LAUNCHER:
# tarvolix_launch.exe; TOOL_EXE: tarvolix.exe; WINE: the command that runs a Windows program,
# with its environment, as separate arguments, LC_ALL among them)
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
launcher=$1
tool_exe=$2
sample=$3
shift 3
japanese=("$@")
english=("${japanese[@]/#LC_ALL=*/LC_ALL=C.UTF-8}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
unset TARVOLIX LANGUAGE

# run ARG...: runs the tool under $wine; its status in $status, standard output in out.lf and
# standard error in err.lf, less the carriage returns of text mode.
run() {
  "${wine[@]}" "$launcher" "Z:$tool_exe" "$@" >out 2>err </dev/null
  status=$?
  tr -d '\r' <out >out.lf
  tr -d '\r' <err >err.lf
}

# expect NAME STATUS STDERR -- ARG...: the status and standard error's exact bytes.
expect() {
  local name=$1 want=$2 message=$3
  shift 4
  run "$@"
  if [ "$status" -ne "$want" ] || ! cmp -s err.lf <(printf '%s' "$message"); then
    fail "$name (status $status, expected $want; stderr: $(head -c 200 err.lf | od -c | head -4))"
  fi
}

# on_console ARG...: runs the tool in a wine console (script(1) gives wine a terminal);
# console.txt is what it shows, less the terminal's control sequences and carriage returns.
on_console() {
  local command
  printf -v command '%q ' "${wine[@]}" "$launcher" "Z:$tool_exe" "$@"
  SHELL=/bin/bash script -qec "$command" /dev/null </dev/null >console.out 2>&1
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b\][^\x07]*\x07//g' console.out |
    tr -d '\r' >console.txt
}

# shows NAME LINE: the console showed LINE, whole.
shows() {
  grep -qxF "$2" console.txt || fail "$1: the console shows $(head -c 300 console.txt | od -c | head -6)"
}

cp "$sample" Backup.dat
printf 'here' >nul.txt
usage=$(sjis 'usage: tarvolix [Backupファイル名] -option [CEファイル名]')
not_local=$(sjis 'ローカルの名前にできません: ')
unknown=$(sjis 'エラー: 不明なオプション')$'\n'
no_mount=$(sjis 'エラー: Windows ではマウントできません (Linux か macOS で。--extract でフォルダごと取り出せます)')$'\n'
open_failed=$(sjis 'ファイルオープンエラー')$'\n'

# The Windows tool's bytes where the ANSI code page is 932: the contract's messages as they
# are, -h an unknown option as the Windows tool has it, -? its usage text.
wine=("${japanese[@]}")
expect "932: a missing image" 2 "gone.dat: No such file or directory"$'\n' -- gone.dat -t
expect "932: a typo option" 2 "$unknown" -- --lsit
expect "932: -h" 2 "$unknown" -- -h
run '-?'
[ "$status" -eq 2 ] && [ "$(sed -n 2p err.lf)" = "$usage" ] || fail "932: -? is not the usage text"
run --help
[ "$status" -eq 0 ] && [ "$(sed -n 2p out.lf)" = "$usage" ] || fail "932: --help"
expect "932: --mount" 2 "$no_mount" -- --mount folder
# (A local file that has such a name all the same, as nul.txt here, is read by its full name.)
for name in '\CON' '\x.txt:stream' '\trail.'; do
  expect "932: -c '$name'" 2 "$open_failed" -- -c "$name"
done
expect "932: -extract is -e" 2 "$(sjis 'エラー: ファイル指定が複数')"$'\n' -- -extract '\' out
# Folders and files Windows cannot give such a name are refused with the rule's message.
for name in 'out\x:y' 'dest.' 'dest2 ' 'NUL'; do
  expect "932: --extract into '$name'" 2 "$not_local$name"$'\n' -- --extract '\Windows' "$name"
done
expect "932: --reg NUL" 2 "${not_local}NUL"$'\n' -- --reg NUL
expect "932: --reg x.reg." 2 "${not_local}x.reg."$'\n' -- --reg x.reg.
[ -z "$(ls | grep -v -e '^Backup.dat$' -e '^nul.txt$' -e '^out' -e '^err' -e '^console')" ] ||
  fail "932: a refused name left something behind: $(ls)"
[ -f out ] || fail "932: a folder was made for out\\x:y"
cmp -s Backup.dat "$sample" || fail "932: the image was changed"

# English where the ANSI code page is 1252: each message names what it concerns.
wine=("${english[@]}")
expect "1252: a missing image" 2 "tarvolix: gone.dat: No such file or directory"$'\n' -- gone.dat -t
expect "1252: a typo option" 2 "tarvolix: --lsit: unknown option; tarvolix --help lists them"$'\n' \
  -- --lsit
expect "1252: a missing file" 1 "tarvolix: \\none: no such file in the image"$'\n' -- -x '\none'
for help in -h /h --help; do
  run "$help"
  [ "$status" -eq 0 ] && [ "$(head -n 1 out.lf)" = 'Usage: tarvolix [IMAGE] OPTION [PATH [ATTR]]' ] &&
    grep -q '^  -h, --help  *print this help$' out.lf && [ ! -s err.lf ] ||
    fail "1252: $help (status $status): $(head -c 200 out.lf)"
done
for usage_option in '-?' '/?'; do
  run "$usage_option"
  [ "$status" -eq 2 ] && [ "$(head -n 1 err.lf)" = 'Usage: tarvolix [IMAGE] OPTION [PATH [ATTR]]' ] &&
    grep -q '^  -x PATH  *copy a file out into the current folder$' err.lf &&
    [ "$(tail -n 1 err.lf)" = 'tarvolix --help lists every option, with examples.' ] ||
    fail "1252: $usage_option (status $status): $(head -c 200 err.lf)"
done
expect "1252: --mount" 2 \
  "tarvolix: --mount: mounting needs Linux or macOS; --extract copies the tree out instead"$'\n' \
  -- --mount folder
for name in '\CON' '\nul.txt' '\x.txt:stream' '\trail.'; do
  expect "1252: -c '$name'" 2 "tarvolix: $name: cannot be a local name here"$'\n' -- -c "$name"
done
for option in -extract /extract; do
  expect "1252: $option" 2 "tarvolix: $option: a long option takes two dashes, as --extract"$'\n' \
    -- "$option" '\' out
done
for name in 'out\x:y' 'dest.' 'dest2 ' 'NUL'; do
  expect "1252: --extract into '$name'" 2 "tarvolix: $name: cannot be a local name here"$'\n' \
    -- --extract '\Windows' "$name"
done
expect "1252: --reg NUL" 2 "tarvolix: NUL: cannot be a local name here"$'\n' -- --reg NUL
expect "1252: --reg x.reg." 2 "tarvolix: x.reg.: cannot be a local name here"$'\n' -- --reg x.reg.
[ -z "$(ls | grep -v -e '^Backup.dat$' -e '^nul.txt$' -e '^out' -e '^err' -e '^console')" ] ||
  fail "1252: a refused name left something behind: $(ls)"
[ -f out ] || fail "1252: a folder was made for out\\x:y"
cmp -s Backup.dat "$sample" || fail "1252: the image was changed"
# Japanese chosen by LANGUAGE: redirected in code page 1252, '?' for every character that has
# no form there.
LANGUAGE=ja expect "1252, LANGUAGE=ja: a missing file" 1 \
  "tarvolix: \\none: ?????????????????"$'\n' -- -x '\none'
LANGUAGE=fr:ja expect "1252, LANGUAGE=fr:ja: the first language with a catalog" 1 \
  "tarvolix: \\none: ?????????????????"$'\n' -- -x '\none'
LANGUAGE=en:ja expect "1252, LANGUAGE=en:ja: English, listed first" 1 \
  "tarvolix: \\none: no such file in the image"$'\n' -- -x '\none'
# A variable names no language of the contract's mode: code page 932 keeps its bytes.
wine=("${japanese[@]}")
LANGUAGE=en expect "932, LANGUAGE=en: the Windows tool's bytes" 1 \
  "$(sjis 'ファイルが見つかりません')"$'\n' -- -x '\none'

# On a console every message reads in full, in either language.
if command -v script >/dev/null 2>&1; then
  wine=("${japanese[@]}")
  on_console gone.dat -t
  shows "932 console: a missing image" 'gone.dat: No such file or directory'
  on_console --lsit
  shows "932 console: a typo option" 'エラー: 不明なオプション'
  on_console --mount folder
  grep -qF 'エラー: Windows ではマウントできません (Linux か macOS で。' console.txt ||
    fail "932 console: --mount: the console shows $(head -c 300 console.txt)"
  on_console -c '\CON'
  shows "932 console: -c \\CON" 'ファイルオープンエラー'
  on_console --extract '\Windows' 'out\x:y'
  shows "932 console: a bad destination folder" 'ローカルの名前にできません: out\x:y'
  wine=("${english[@]}")
  on_console gone.dat -t
  shows "1252 console: a missing image" 'tarvolix: gone.dat: No such file or directory'
  on_console --lsit
  shows "1252 console: a typo option" 'tarvolix: --lsit: unknown option; tarvolix --help lists them'
  on_console -h
  shows "1252 console: -h" 'Usage: tarvolix [IMAGE] OPTION [PATH [ATTR]]'
  on_console --mount folder
  # (A line longer than the console is wide goes on in the next.)
  grep -qF 'tarvolix: --mount: mounting needs Linux or macOS; --extract copies the tree' console.txt ||
    fail "1252 console: --mount: the console shows $(head -c 300 console.txt)"
  on_console -c '\CON'
  shows "1252 console: -c \\CON" 'tarvolix: \CON: cannot be a local name here'
  on_console --extract '\Windows' 'out\x:y'
  shows "1252 console: a bad destination folder" 'tarvolix: out\x:y: cannot be a local name here'
  # Japanese in full on the console of a code page 1252 system: chosen by LANGUAGE, or as the
  # user's interface language (which wine takes from LC_MESSAGES).
  LANGUAGE=ja on_console -x '\none'
  shows "1252 console, LANGUAGE=ja" 'tarvolix: \none: イメージにそのファイルはありません'
  wine=("${english[@]/#LC_ALL=*/LC_CTYPE=C.UTF-8}")
  wine=(env LC_MESSAGES=ja_JP.UTF-8 "${wine[@]}")
  on_console -x '\none'
  shows "1252 console, a Japanese interface language" 'tarvolix: \none: イメージにそのファイルはありません'
  on_console -h
  shows "1252 console, a Japanese interface language: -h" '使い方: tarvolix [IMAGE] OPTION [PATH [ATTR]]'
else
  echo "not run here: the console cases (no script(1) to give wine a terminal)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all Windows message cases passed"
