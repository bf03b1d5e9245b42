#!/usr/bin/env bash
# Runs the Windows build under wine on what only Windows files have: names with no code page
# 932 form, links, files held open by another process, long paths, and the manifest.
# Usage: windows_files.sh LAUNCHER TOOL_EXE SAMPLE_IMAGE NAMED_IMAGE_MAKER WINE...   (LAUNCHER:
# tarvolix_launch.exe; TOOL_EXE: tarvolix.exe; NAMED_IMAGE_MAKER: make_named_image.exe; WINE:
# the command that runs a Windows program, with its environment, as separate arguments)
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
launcher=$1
tool_exe=$2
sample=$3
named_image_maker=$4
shift 4
wine=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
unset TARVOLIX

# on_windows [--hold[-shared] FILE MS] ARG...: runs the tool under wine through the launcher
# (while FILE is held open, shared with nobody or only for reading and writing, for up to MS
# milliseconds). Checked by script_support's expect: expect NAME STATUS MESSAGE on_windows ARG...
on_windows() {
  local hold=()
  if [ "$1" = --hold ] || [ "$1" = --hold-shared ]; then
    hold=("$1" "$2" "$3")
    shift 3
  fi
  "${wine[@]}" "$launcher" "${hold[@]}" "Z:$tool_exe" "$@"
}

# run ARG...: runs the tool, for a check of its own: the status in $run_status, what it wrote
# as capture leaves it ($work/out.raw byte for byte, $work/out and $work/err without CRs).
run() { capture on_windows "$@"; }

# unchanged NAME FILE COPY: FILE still holds exactly the bytes of COPY.
unchanged() { cmp -s "$2" "$3" || fail "$1: $2 was changed"; }

in_use() { printf '%s%s' "$1" "$(sjis ': ファイルは別のプロセスが使用中です')"; }

# Names without a code page 932 form reach their own file, never a look-alike.
cp "$sample" Backup.dat
printf 'plain' >cafe.txt
printf 'accented' >café.txt
printf 'diary' >日記.txt
expect "accented local name is copied in" 0 "" on_windows -c '\Windows\café.txt'
expect "accented local name goes out again" 0 "" on_windows --extract '\Windows\café.txt' accented
[ "$(cat accented/café.txt 2>/dev/null)" = accented ] || fail "-c copied in another file than café.txt"
cp "$sample" Backup.dat
expect "yen sign is no backslash" 1 "" on_windows -e '\Windows¥readme.txt'
expect "Japanese local name is copied in" 0 "" on_windows -c '\Windows\日記.txt'
expect "and found" 0 "" on_windows -e '\Windows\日記.txt'
cp "$sample" cafe.dat
TARVOLIX=café.dat run -e '\'
[ "$run_status" -eq 2 ] || fail "TARVOLIX with an accented name opened its look-alike"
cp "$sample" 日記帳.dat
TARVOLIX=日記帳.dat expect "TARVOLIX with Japanese" 0 "" on_windows -m '\named\'
TARVOLIX=日記帳.dat expect "changes the image it names" 0 "" on_windows -e '\named\'

# An image that is a link: the file it leads to is edited, the link kept, even when the
# target's folder has no code page 932 name or its path is over 260 characters.
mkdir café
cp "$sample" café/B.dat
ln -s café/B.dat linked.dat
expect "edit through a link" 0 "" on_windows linked.dat -m '\linked\'
[ -L linked.dat ] || fail "the link was replaced"
expect "the target has the change" 0 "" on_windows linked.dat -e '\linked\'
cmp -s café/B.dat "$sample" && fail "the link's target was not rewritten"
# Its lock is beside the file the link leads to, where every name of that file finds it: an
# edit through the link edits nothing while a run holds it, and waits out a short hold.
: >café/B.dat.tarvolix-lock
cp café/B.dat linked.before
expect "a held lock beside the link's target" 2 "linked.dat$(sjis ': 他の tarvolix が編集中です')"$'\n' \
  on_windows --hold café/B.dat.tarvolix-lock 20000 linked.dat -m '\held\'
unchanged "a held lock beside the link's target" café/B.dat linked.before
expect "a short hold of that lock is waited out" 0 "" \
  on_windows --hold café/B.dat.tarvolix-lock 300 linked.dat -m '\held\'
[ ! -e café/B.dat.tarvolix-lock ] || fail "the lock beside the link's target was left behind"
ln -s café/missing.dat dangling.dat
expect "a dangling link is refused" 2 "dangling.dat: No such file or directory"$'\n' \
  on_windows dangling.dat -m '\new\'
[ -L dangling.dat ] || fail "the dangling link was replaced"
deep=$(printf 'folder-%03d/' $(seq 1 30))  # 330 characters
mkdir -p "$deep"
cp "$sample" "$deep/Backup.dat"
ln -s "$deep/Backup.dat" deep.dat
expect "edit over 260 characters" 0 "" on_windows deep.dat -m '\deep\'
[ -L deep.dat ] || fail "the link to the long path was replaced"
expect "the long path has the change" 0 "" on_windows deep.dat -e '\deep\'
[ -z "$(ls "$deep" | grep -v '^Backup.dat$')" ] || fail "a new file was left in the long path"

# A hidden system image stays hidden and system. (Wine keeps no other attributes, so the
# offline, temporary, pinned and not-indexed ones cannot be shown kept here.)
cp "$sample" hidden.dat
"${wine[@]}" attrib +h hidden.dat >/dev/null 2>&1
"${wine[@]}" attrib +s hidden.dat >/dev/null 2>&1
expect "edit a hidden system image" 0 "" on_windows hidden.dat -m '\new\'
flags=$("${wine[@]}" attrib hidden.dat 2>/dev/null | sed 's/[A-Z]:.*//')
case $flags in *H*) ;; *) fail "the image lost its hidden attribute ($flags)" ;; esac
case $flags in *S*) ;; *) fail "the image lost its system attribute ($flags)" ;; esac

# What has the lock file's name and was not made by a run is neither followed nor deleted: a
# link (under wine a Unix symbolic link, which wine shows as the file it leads to), a folder,
# a file with contents. An empty file, as a power loss leaves the lock, is taken over.
cp "$sample" locked.dat
printf 'precious' >precious.txt
: >empty.txt
lock_refused="locked.dat$(sjis '.tarvolix-lock: tarvolix のロックファイルではないため編集しません')"
for target in precious.txt empty.txt; do
  ln -sfn "$target" locked.dat.tarvolix-lock
  expect "a link at the lock's name to $target" 2 "$lock_refused"$'\n' \
    on_windows locked.dat -m '\new\'
  [ -L locked.dat.tarvolix-lock ] || fail "the link at the lock's name to $target was removed"
  [ -f "$target" ] || fail "the file the lock's link led to, $target, was removed"
done
rm locked.dat.tarvolix-lock
printf 'mine' >locked.dat.tarvolix-lock
expect "a file with contents at the lock's name" 2 "$lock_refused"$'\n' \
  on_windows locked.dat -m '\new\'
[ "$(cat locked.dat.tarvolix-lock 2>/dev/null)" = mine ] || fail "the file at the lock's name was lost"
rm locked.dat.tarvolix-lock
mkdir locked.dat.tarvolix-lock
expect "a folder at the lock's name" 2 "$lock_refused"$'\n' on_windows locked.dat -m '\new\'
[ -d locked.dat.tarvolix-lock ] || fail "the folder at the lock's name was removed"
rmdir locked.dat.tarvolix-lock
unchanged "a refused lock" locked.dat "$sample"
: >locked.dat.tarvolix-lock
expect "an empty leftover lock is taken over" 0 "" on_windows locked.dat -m '\new\'
[ -e locked.dat.tarvolix-lock ] && fail "the leftover lock was left behind"
cmp -s locked.dat "$sample" && fail "the image with a leftover lock was not edited"

# Another process holding a file open without sharing it: a short hold is waited out, a long
# one ends the run with the in-use message and changes nothing.
cp "$sample" held.dat
expect "short hold is waited out" 0 "" on_windows --hold held.dat 300 held.dat -m '\held\'
cp held.dat held.before
expect "long hold on the image" 2 "$(in_use held.dat)"$'\n' \
  on_windows --hold held.dat 20000 held.dat -m '\x\'
unchanged "long hold on the image" held.dat held.before
# A reader that shares reading and writing but not deletion lets the run read and write, and
# holds up only the replacement.
expect "short shared hold is waited out" 0 "" \
  on_windows --hold-shared held.dat 300 held.dat -m '\shared\'
cp held.dat held.before
expect "long shared hold on the image" 2 "$(in_use held.dat)"$'\n' \
  on_windows --hold-shared held.dat 20000 held.dat -m '\x\'
unchanged "long shared hold on the image" held.dat held.before
printf 'local' >local.txt
expect "long hold on -c's local file" 2 "$(in_use local.txt)"$'\n' \
  on_windows --hold local.txt 20000 held.dat -c '\local.txt'
unchanged "long hold on -c's local file" held.dat held.before
printf 'old' >readme.txt
cp readme.txt readme.before
expect "long hold on -x's local file" 2 "$(in_use readme.txt)"$'\n' \
  on_windows --hold readme.txt 20000 held.dat -x '\Windows\readme.txt'
unchanged "long hold on -x's local file" readme.txt readme.before
[ -z "$(ls | grep '\.tmp$')" ] || fail "a new file was left behind: $(ls | grep '\.tmp$')"

# The command line in UTF-16: image paths with no form in the ANSI code page reach their entries,
# under a Japanese locale (code page 932) and an English one (code page 1252).
english=("${wine[@]/#LC_ALL=*/LC_ALL=C.UTF-8}")
cp "$sample" unicode.dat
mkdir -p names
printf 'zoe' >names/Zoë.txt
printf 'diary' >names/日記.txt
expect "add names outside code page 932" 0 "" on_windows unicode.dat --add names '\'
expect "an image path outside code page 932" 0 "" on_windows unicode.dat -e '\names\Zoë.txt'
expect "no look-alike of it" 1 "" on_windows unicode.dat -e '\names\Zoe.txt'
saved=("${wine[@]}")
wine=("${english[@]}")
expect "a Japanese image path under code page 1252" 0 "" on_windows unicode.dat -e '\names\日記.txt'
expect "and one of code page 1252" 0 "" on_windows unicode.dat -e '\names\Zoë.txt'
wine=("${saved[@]}")

# A launcher's doubled final backslash before the closing quote finds the folder; a single one
# typed by hand does too.
expect "launcher's quoted folder" 0 "" on_windows --line 't unicode.dat -e "\names\\"'
expect "hand-typed quoted folder" 0 "" on_windows --line 't unicode.dat -e "\names\"'
expect "a file is no folder" 1 "" on_windows --line 't unicode.dat -e "\names\Zoë.txt\\"'

# A console is written in UTF-16, so a name outside code page 932 reads right there, while the
# same listing redirected keeps the bytes of code page 932, with '?' for what has no form.
if command -v script >/dev/null 2>&1; then
  printf -v console_command '%q ' "${wine[@]}" "$launcher" "Z:$tool_exe" unicode.dat -t
  script -qec "$console_command" /dev/null </dev/null >console.out 2>&1
  # What the console shows, less the terminal's control sequences and carriage returns.
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b\][^\x07]*\x07//g' console.out | tr -d '\r' >console.txt
  run unicode.dat -t
  grep -qx '      3 \\names\\Zoë.txt' console.txt ||
    fail "the console does not show Zoë.txt: $(head -c 300 console.txt | od -c | head -5)"
  grep -qx '      5 \\names\\日記.txt' console.txt || fail "the console does not show 日記.txt"
  cp "$work/out" redirected.txt
  grep -qx "      3 \\\\names\\\\Zo?.txt" redirected.txt ||
    fail "redirected output is not code page 932 with '?': $(od -c redirected.txt | tail -4)"
  grep -qx "      5 \\\\names\\\\$(sjis 日記).txt" redirected.txt ||
    fail "redirected output lost the code page 932 bytes"
  printf -v console_command '%q ' "${wine[@]}" "$launcher" "Z:$tool_exe" unicode.dat -x '\none'
  script -qec "$console_command" /dev/null </dev/null >console.out 2>&1
  tr -d '\r' <console.out | grep -q 'ファイルが見つかりません' ||
    fail "a message on the console is not in Japanese: $(od -c console.out | head -5)"
  # An --extract that wrote hidden or system files says so once, at the end, on a console, as
  # Explorer and dir leave them out; redirected, its messages stay those of every other run.
  # (The sample's \Windows\readme.txt is read-only, hidden and system.)
  printf -v console_command '%q ' "${wine[@]}" "$launcher" "Z:$tool_exe" Backup.dat \
    --extract '\Windows' shown
  script -qec "$console_command" /dev/null </dev/null >console.out 2>&1
  tr -d '\r' <console.out |
    grep -q '注意: 隠しファイルかシステムファイルを 1 個書き出しました (エクスプローラーと dir では表示されません)' ||
    fail "the console is not told of the hidden files written: $(tr -d '\r' <console.out | head -c 300)"
  expect "redirected, hidden files written are not told" 0 "" \
    on_windows Backup.dat --extract '\Windows' redirected
  case $("${wine[@]}" attrib redirected/Windows/readme.txt 2>/dev/null | sed 's/[A-Z]:.*//') in
    *H*) ;;
    *) fail "the extracted file is not hidden" ;;
  esac
else
  echo "not run here: the console cases (no script(1) to give wine a terminal)"
fi
run unicode.dat --utf-8 -t
grep -qx '      3 \\names\\Zoë.txt' "$work/out" ||
  fail "--utf-8 into a file lost Zoë.txt"

# Local names and the image name in UTF-16 too: a name outside code page 932 (Zoë), or outside
# both 932 and 1252 (Hangul and an emoji), reaches its own file as the image name, as TARVOLIX,
# as the local file of -c and -x, as the folder --extract writes into, the folder --add reads
# and the file --reg writes, under a Japanese and an English locale, and no look-alike name is
# made. A message shows the name in the ANSI code page when redirected ('?' for what has no
# form), in UTF-8 with --utf-8; under the English locale it is "tarvolix: NAME: reason".
# local_names LABEL NAME ANSI_FORM: runs the cases in a fresh folder with the current $wine.
local_names() {
  local label=$1 name=$2 ansi=$3 said=''
  # Off code page 932 the messages are in the form of the system's tools.
  case $label in english-*) said='tarvolix: ' ;; esac
  rm -rf "$work/names_$label" && mkdir "$work/names_$label" && cd "$work/names_$label" || return
  cp "$sample" "$name.dat"
  expect "$label: the image name" 0 "" on_windows "$name.dat" -m '\made\'
  TARVOLIX="$name.dat" expect "$label: TARVOLIX" 0 "" on_windows -e '\made\'
  # The local names with an image named in ASCII, so that each case stands on its own.
  cp "$sample" p.dat
  expect "$label: a folder for -c to copy into" 0 "" on_windows p.dat -m '\made\'
  printf 'copied' >"$name.txt"
  expect "$label: -c" 0 "" on_windows p.dat -c "\\made\\$name.txt"
  mkdir out && cd out || return
  expect "$label: -x" 0 "" on_windows ../p.dat -x "\\made\\$name.txt"
  [ "$(cat "$name.txt" 2>/dev/null)" = copied ] || fail "$label: -x did not write $name.txt"
  cd .. || return
  expect "$label: --extract" 0 "" on_windows p.dat --extract '\made' "$name out"
  [ "$(cat "$name out/made/$name.txt" 2>/dev/null)" = copied ] ||
    fail "$label: --extract did not write into $name out"
  mkdir "$name in" && printf 'added' >"$name in/a.txt"
  expect "$label: --add" 0 "" on_windows p.dat --add "$name in" '\'
  expect "$label: what --add added" 0 "" on_windows p.dat -e "\\$name in\\a.txt"
  expect "$label: --reg" 0 "" on_windows p.dat --reg "$name.reg"
  [ -s "$name.reg" ] || fail "$label: --reg did not write $name.reg"
  [ -z "$(find . -name '*[?]*')" ] || fail "$label: a look-alike name was made: $(find . -name '*[?]*')"
  expect "$label: a missing image named redirected" 2 "$said$ansi.gone: No such file or directory"$'\n' \
    on_windows "$name.gone" -t
  expect "$label: a missing image named with --utf-8" 2 "$said$name.gone: No such file or directory"$'\n' \
    on_windows --utf-8 "$name.gone" -t
  expect "$label: a missing folder for --add, redirected" 2 \
    "$said$ansi gone: No such file or directory"$'\n' on_windows p.dat --add "$name gone" '\'
  expect "$label: a missing folder for --add with --utf-8" 2 \
    "$said$name gone: No such file or directory"$'\n' \
      on_windows --utf-8 p.dat --add "$name gone" '\'
  cd "$work" || exit 1
}
local_names japanese-zoe Zoë 'Zo?'
local_names japanese-hangul 한글😀 '????'
saved=("${wine[@]}")
wine=("${english[@]}")
local_names english-zoe Zoë "$(printf 'Zo\xeb')"
local_names english-hangul 한글😀 '????'
local_names english-japanese 日記 '??'
wine=("${saved[@]}")
# (Wine's console shows a character beyond U+FFFF, such as an emoji, as U+FFFD, even for its
# own echo: the console case keeps to Hangul.)
if command -v script >/dev/null 2>&1; then
  printf -v console_command '%q ' "${wine[@]}" "$launcher" "Z:$tool_exe" 한글.gone -t
  # Outside a UTF-8 locale %q quotes the name as $'\355...', which only bash reads back.
  SHELL=/bin/bash script -qec "$console_command" /dev/null </dev/null >console.out 2>&1
  tr -d '\r' <console.out | grep -q '한글.gone: No such file or directory' ||
    fail "the console does not show the image name in full: $(od -c console.out | head -5)"
fi

# One stream a console and the other redirected, as in `tarvolix -t > list.txt`: the text for the
# console reads right there in full, under a Japanese and an English locale, while the
# redirected stream keeps the bytes it has when both are redirected (names in the ANSI code
# page, '?' for what has none, the messages' words in code page 932).
# on_console REDIRECTION ARG...: runs the tool in a wine console with one stream sent to a file
# by REDIRECTION (' >FILE' or ' 2>FILE'); console.txt is what the console shows.
on_console() {
  local redirection=$1 command
  shift
  printf -v command '%q ' "${wine[@]}" "$launcher" "Z:$tool_exe" "$@"
  SHELL=/bin/bash script -qec "$command$redirection" /dev/null </dev/null >console.out 2>&1
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b\][^\x07]*\x07//g' console.out |
    tr -d '\r' >console.txt
}
# one_console LABEL ZOE DIARY: the cases under the current $wine, where ZOE and DIARY are the
# ANSI forms of Zoë and 日記.
one_console() {
  local label=$1 zoe=$2 diary=$3 kept kept_after='' gone=''
  kept=$(sjis '既にあるファイルは上書きしません: ')
  # Off code page 932 the messages are English, each naming its subject first.
  if [ "$label" = english ]; then
    kept='tarvolix: ' kept_after=': kept: a local file of that name exists (--overwrite replaces it)'
    gone='tarvolix: '
  fi
  # The messages on the console, the listing in a file.
  rm -rf kept && mkdir -p kept/names && printf 'old' >kept/names/Zoë.txt
  on_console ' >redirected.out' unicode.dat --verbose --extract '\names' kept
  if [ "$label" = english ]; then
    # (wrapped where the line is longer than the console is wide)
    grep -qF "tarvolix: \\names\\Zoë.txt: kept: a local file" console.txt
  else
    grep -qxF '既にあるファイルは上書きしません: \names\Zoë.txt' console.txt
  fi ||
    fail "$label: an image path in a message on the console: $(od -c console.txt | head -5)"
  tr -d '\r' <redirected.out | cmp -s - <(printf '%s\n' '\names\' "\\names\\$diary.txt") ||
    fail "$label: standard output in a file beside a console: $(od -c redirected.out | head -5)"
  on_console ' >redirected.out' Zoë.gone -t
  grep -qxF "${gone}Zoë.gone: No such file or directory" console.txt ||
    fail "$label: a local name in a message on the console: $(od -c console.txt | head -5)"
  [ ! -s redirected.out ] || fail "$label: a missing image wrote to standard output"
  # The listing on the console, the messages in a file.
  on_console ' 2>redirected.err' unicode.dat -t
  grep -qx '      3 \\names\\Zoë.txt' console.txt && grep -qx '      5 \\names\\日記.txt' console.txt ||
    fail "$label: a listing on the console beside a file: $(od -c console.txt | head -5)"
  [ ! -s redirected.err ] || fail "$label: a listing wrote to standard error"
  # --json is UTF-8 into any stream, and reads so on a console.
  on_console ' 2>redirected.err' unicode.dat --json
  grep -qF '"path": "\\names\\Zoë.txt"' console.txt ||
    fail "$label: --json on the console beside a file: $(grep -o '.\{20\}Zo.\{20\}' console.txt)"
  rm -rf kept && mkdir -p kept/names && printf 'old' >kept/names/日記.txt
  on_console ' 2>redirected.err' unicode.dat --verbose --extract '\names' kept
  grep -qxF '\names\Zoë.txt' console.txt ||
    fail "$label: a --verbose line on the console: $(od -c console.txt | head -5)"
  tr -d '\r' <redirected.err | cmp -s - <(printf '%s\n' "$kept\\names\\$diary.txt$kept_after") ||
    fail "$label: an image path in a message in a file: $(od -c redirected.err | head -5)"
  on_console ' 2>redirected.err' Zoë.gone -t
  tr -d '\r' <redirected.err | cmp -s - <(printf '%s\n' "$gone$zoe.gone: No such file or directory") ||
    fail "$label: a local name in a message in a file: $(od -c redirected.err | head -5)"
}
if command -v script >/dev/null 2>&1; then
  one_console japanese 'Zo?' "$(sjis 日記)"
  saved=("${wine[@]}")
  wine=("${english[@]}")
  one_console english "$(printf 'Zo\xeb')" '??'
  wine=("${saved[@]}")
fi

# --cat gives a file's own bytes: into a file or a pipe exactly, with no carriage return put
# before a line feed, and into a console as they are, which reads them in its code page (932
# here), as `type` shows a file.
printf 'a\nb\r\nc\x1a\x00d\n' >bytes.bin
printf '%s\n' "$(sjis 日記)" >memo.txt
cp "$sample" cat.dat
expect "a file of line ends for --cat" 0 "" on_windows cat.dat -c '\bytes.bin'
expect "a file of code page 932 for --cat" 0 "" on_windows cat.dat -c '\memo.txt'
run cat.dat --cat '\bytes.bin'
cmp -s "$work/out.raw" bytes.bin ||
  fail "--cat into a file is not the file's bytes: $(od -c "$work/out.raw" | head -3)"
"${wine[@]}" "$launcher" "Z:$tool_exe" cat.dat --cat '\bytes.bin' 2>/dev/null </dev/null |
  cmp -s - bytes.bin || fail "--cat into a pipe is not the file's bytes"
if command -v script >/dev/null 2>&1; then
  on_console '' cat.dat --cat '\memo.txt'
  grep -qx '日記' console.txt || fail "--cat into a console: $(od -c console.txt | head -3)"
fi

# Local names and the image name as long as the wide file functions take: a folder of 323
# characters (643 bytes in code page 932) for --extract to write into, --add to read, and the
# image inside it named on the command line and by TARVOLIX. (Wine cannot start a program in a
# current folder over 260 characters, so -x and -c are tried in one of 200. The local file of -x is
# one name of a folder, which a Linux folder holds up to 255 bytes, so under wine it cannot
# pass 259 bytes of code page 932; its new file's name beside it takes 27 more bytes.)
part=$(printf '長%.0s' $(seq 1 80))
long="$part/$part/$part/$part"
expect "--extract into a 323-character folder" 0 "" \
  on_windows Backup.dat --extract '\Windows' "$long"
[ -f "$long/Windows/readme.txt" ] || fail "--extract did not write into the 323-character folder"
cp "$sample" "$long/long.dat"
expect "an image name of 332 characters" 0 "" on_windows "$long/long.dat" -m '\deep\'
TARVOLIX="$long/long.dat" expect "a TARVOLIX of 332 characters" 0 "" on_windows -e '\deep\'
mkdir -p "$long/in" && printf 'deep' >"$long/in/deep.txt"
expect "--add of a folder of 326 characters" 0 "" on_windows "$long/long.dat" --add "$long/in" '\'
expect "what it added" 0 "" on_windows "$long/long.dat" -e '\in\deep.txt'
kanji=$(printf '長%.0s' $(seq 1 70))
printf 'long' >"$kanji"
expect "-c of a local name of 70 kanji" 0 "" on_windows "$long/long.dat" -c "\\in\\$kanji"
rm "$kanji"
expect "-x of it" 0 "" on_windows "$long/long.dat" -x "\\in\\$kanji"
[ "$(cat "$kanji" 2>/dev/null)" = long ] || fail "-x did not write the name of 70 kanji"
# In a current folder of about 200 characters (wine starts a program in none over 260), -x writes
# and -c reads that name by a full path of over 270 characters.
near="$work/$(printf 'n%.0s' $(seq 1 90))/$(printf 'm%.0s' $(seq 1 90))"
mkdir -p "$near" && cd "$near" || exit 1
expect "-x by a full path of over 270 characters" 0 "" \
  on_windows "Z:$work/$long/long.dat" -x "\\in\\$kanji"
[ "$(cat "$kanji" 2>/dev/null)" = long ] || fail "-x did not write by a full path of over 270 characters"
printf 'nearer' >"$kanji"
expect "-c by a full path of over 270 characters" 0 "" \
  on_windows "Z:$work/$long/long.dat" -c "\\in\\$kanji"
rm "$kanji"
expect "and -x again" 0 "" on_windows "Z:$work/$long/long.dat" -x "\\in\\$kanji"
[ "$(cat "$kanji" 2>/dev/null)" = nearer ] || fail "-c did not read by a full path of over 270 characters"
cd "$work" || exit 1

# Names the image keeps apart that Windows takes for one (it folds more than A-Z): the second is
# reported with the first, and nothing written earlier in the run is replaced.
mkdir -p greek
printf 'upper' >greek/Α.txt
printf 'lower' >greek/α.txt
printf 'other' >greek/plain.txt
mkdir -p greek/Δ greek/δ
printf 'x' >greek/Δ/x.txt
printf 'y' >greek/δ/y.txt
cp "$sample" greek.dat
expect "add names that differ beyond A-Z" 0 "" on_windows greek.dat --add greek '\'
bs='\'
same=$(sjis 'エラー: ローカルでは同じ名前になります: ')
collisions="$same${bs}greek$bs$(sjis α).txt, ${bs}greek$bs$(sjis Α).txt"$'\n'
collisions+="$same${bs}greek$bs$(sjis δ)$bs, ${bs}greek$bs$(sjis Δ)$bs"$'\n'
for overwrite in "" --overwrite; do
  rm -rf folded && mkdir folded
  expect "names Windows folds, extracted ${overwrite:-without --overwrite}" 2 "$collisions" \
    on_windows greek.dat --extract '\greek\' folded $overwrite
  [ "$(cat folded/greek/Α.txt 2>/dev/null)" = upper ] || fail "the first of the names was replaced"
  [ ! -e folded/greek/α.txt ] || fail "the second of the names was written beside it"
  [ "$(ls folded/greek/Δ)" = x.txt ] || fail "the second folder was written into the first"
  [ ! -e folded/greek/δ ] || fail "the second folder was made beside it"
  [ "$(cat folded/greek/plain.txt 2>/dev/null)" = other ] || fail "an ordinary file was not written"
done

# Short (8.3) names reach the entries whose long names they stand for: wine names `.git`
# _GIT~IBP and LongFileName.txt LONG~LMQ.TXT (a hash of the long name alone, the same in every
# folder). An entry named by such an alias of an existing entry is reported as a name that
# cannot be written and nothing is written through it; where nothing has the long name, the
# short one is an ordinary name.
mkdir -p aliases/_GIT~IBP/hooks probe_alias
printf 'hook' >aliases/_GIT~IBP/hooks/post-checkout
printf 'alias' >aliases/LONG~LMQ.TXT
printf 'plain' >aliases/plain.txt
printf 'long' >probe_alias/LongFileName.txt
if [ "$("${wine[@]}" cmd /c type 'probe_alias\LONG~LMQ.TXT' 2>/dev/null </dev/null)" = long ]; then
  cp "$sample" aliases.dat
  expect "add names that are short names elsewhere" 0 "" on_windows aliases.dat --add aliases '\'
  not_local=$(sjis 'ローカルの名前にできません: ')
  aliased="$not_local\\aliases\\_GIT~IBP\\"$'\n'"$not_local\\aliases\\LONG~LMQ.TXT"$'\n'
  for overwrite in "" --overwrite; do
    rm -rf into && mkdir -p into/aliases/.git/hooks
    printf 'mine' >into/aliases/LongFileName.txt
    expect "short names of existing entries, ${overwrite:-without --overwrite}" 2 "$aliased" \
      on_windows aliases.dat --extract '\aliases\' into $overwrite
    [ -z "$(ls into/aliases/.git/hooks)" ] || fail "a file was written through _GIT~IBP into .git"
    [ "$(cat into/aliases/LongFileName.txt)" = mine ] || fail "LONG~LMQ.TXT replaced LongFileName.txt"
    [ "$(ls -A into/aliases | sort | tr '\n' ' ')" = ".git LongFileName.txt plain.txt " ] ||
      fail "the folder holds other names than its own and plain.txt: $(ls -A into/aliases | tr "\n" " ")"
  done
  rm -rf into && mkdir into
  expect "short names with nothing to reach" 0 "" on_windows aliases.dat --extract '\aliases\' into
  [ "$(cat 'into/aliases/_GIT~IBP/hooks/post-checkout' 2>/dev/null)" = hook ] &&
    [ "$(cat 'into/aliases/LONG~LMQ.TXT' 2>/dev/null)" = alias ] ||
    fail "short names with nothing to reach were not written as they are"
  printf 'mine' >LongFileName.txt
  expect "-x of the short name of an existing file" 2 "$not_local\\aliases\\LONG~LMQ.TXT"$'\n' \
    on_windows aliases.dat -x '\aliases\LONG~LMQ.TXT'
  [ "$(cat LongFileName.txt)" = mine ] || fail "-x replaced LongFileName.txt through its short name"
  [ ! -e 'LONG~LMQ.TXT' ] || fail "-x wrote LONG~LMQ.TXT beside LongFileName.txt"
  rm LongFileName.txt
  expect "-x of a short name with nothing to reach" 0 "" \
    on_windows aliases.dat -x '\aliases\LONG~LMQ.TXT'
  [ "$(cat 'LONG~LMQ.TXT' 2>/dev/null)" = alias ] || fail "-x did not write LONG~LMQ.TXT"
else
  echo "not run here: the short-name cases (this wine does not reach LongFileName.txt as LONG~LMQ.TXT)"
fi

# One rule for the names Windows cannot hold, and one message naming the path, for -x and
# --extract. (The tool puts no such name into an image: a program of the tests makes it.)
odd_names=('CON .txt' 'nul' 'a.txt:evil' 'trail.' 'CONIN$' 'conout$.log' 'COM0.txt' 'LPT¹')
printf '%s\n' "${odd_names[@]}" >odd_names.txt
"${wine[@]}" "$named_image_maker" odd.dat odd_names.txt </dev/null || fail "could not make odd.dat"
not_local=$(sjis 'ローカルの名前にできません: ')
for name in "${odd_names[@]}"; do
  shown=$(printf '%s' "\\$name" | sed 's/¹/?/' | iconv -f UTF-8 -t CP932)
  expect "-x of $name" 2 "$not_local$shown"$'\n' on_windows odd.dat -x "\\$name"
done
mkdir -p odd_out
run odd.dat --extract '\' odd_out
for name in "${odd_names[@]}"; do
  shown=$(printf '%s' "\\$name" | sed 's/¹/?/' | iconv -f UTF-8 -t CP932)
  grep -qxF "$not_local$shown" "$work/err" || fail "--extract did not refuse $name"
done
[ "$run_status" -eq 2 ] || fail "--extract of names Windows cannot hold: status $run_status"
[ -z "$(ls odd_out)" ] ||
  fail "--extract wrote a name Windows cannot hold: $(ls odd_out)"
for name in "${odd_names[@]}" a.txt trail; do
  [ ! -e "$name" ] || fail "-x wrote $name"
done

# --extract then --add under wine: the read-only, hidden and system bits and the last-write stamp
# come back; wine's SetFileTime leaves the creation stamp and it cannot clear the archive bit,
# so those two only a real Windows can show kept (docs/windows.md).
rm -rf round && cp "$sample" round.dat
expect "round trip: out" 0 "" on_windows round.dat --extract '\Windows' round
expect "round trip: a folder to come back into" 0 "" on_windows round.dat -m '\back\'
expect "round trip: back in" 0 "" on_windows round.dat --add round/Windows '\back'
run round.dat -l
before=$(grep -a -A1 -x '\\Windows\\readme.txt' "$work/out" | tail -n 1)
after=$(grep -a -A1 -x '\\back\\Windows\\readme.txt' "$work/out" | tail -n 1)
read -r _ attributes_before _ _ _ _ written_before_day written_before <<<"$before"
read -r _ attributes_after _ _ _ _ written_after_day written_after <<<"$after"
[ $((0x$attributes_after & 7)) -eq $((0x$attributes_before & 7)) ] && [ $((0x$attributes_before & 7)) -eq 7 ] ||
  fail "round trip: the read-only, hidden and system bits ($before / $after)"
[ -n "$written_after" ] && [ "$written_after_day $written_after" = "$written_before_day $written_before" ] ||
  fail "round trip: the last-write stamp ($before / $after)"

# The executable declares itself aware of long paths.
grep -q 'longPathAware>true<' "$tool_exe" || fail "no long-path manifest in the executable"

finish windows_files
