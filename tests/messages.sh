#!/usr/bin/env bash
# The tool in the locale's language: under en_US.UTF-8, ja_JP.UTF-8 and C every family of
# messages (the image, an entry, a local file, an option, a limit) names its subject in the
# form "tarvolix: NAME: reason" with the status of the Windows tool; -h, --help and --version
# answer on standard output; a slash separates image paths as a backslash does.
# Usage: messages.sh TOOL SAMPLE_IMAGE LOCALE_FOLDER
# Exits 77 (skipped), saying why, where a locale the checks need is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$1
sample=$2
export LOCPATH=$3 TZ=JST-9
for locale in en_US.UTF-8 ja_JP.UTF-8; do
  if [ ! -d "$LOCPATH/$locale" ]; then
    echo "SKIPPED: messages: $locale could not be compiled (see make_locales)"
    exit 77
  fi
done
unset TARVOLIX LANGUAGE
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$sample" Backup.dat
: >empty.dat
head -c 784 "$sample" >header-only.dat
printf 'x' >local.txt
# A sparse file beyond the 2 GiB - 1 bytes a file in the image may hold.
truncate -s 3G big.bin || exit 1

# expect_in LOCALE NAME STATUS STDERR ARGS...: the run ends with STATUS and exactly STDERR.
expect_trimmed=1
expect_in() {
  local locale=$1 name=$2 status=$3 wanted=$4
  shift 4
  expect "$locale: $name" "$status" "$wanted" env LC_ALL="$locale" "$tool" "$@"
}

# One case per line: status | message in English | message in Japanese | arguments (split on
# spaces; a path with a space is not needed here).
cases='1|\nothere.txt: no such file in the image|\nothere.txt: イメージにそのファイルはありません|-x /nothere.txt
1|\Windows: is a folder; remove it with -r (or -rf, with everything in it)|\Windows: フォルダです。削除は -r (中身ごとなら -rf)|-d /Windows
1|\Windows: is in the image already|\Windows: すでにイメージにあります|-m /Windows
1|\Nothing\memo.txt: the folder that is to hold it is not in the image|\Nothing\memo.txt: 入れる先のフォルダがイメージにありません|-c /Nothing/memo.txt
2|empty.dat: not a backup image (no Casio header)|empty.dat: バックアップファイルではありません (Casio のヘッダがありません)|empty.dat -t
2|header-only.dat: the image ends before its data is complete|header-only.dat: データの途中でイメージが終わっています|header-only.dat -t
2|missing.dat: No such file or directory|missing.dat: そのようなファイルやディレクトリはありません|missing.dat -t
2|big.bin: too large for the image (at most 2 GiB − 1 bytes)|big.bin: イメージには大きすぎます (最大 2 GiB − 1 バイト)|-c /Windows/big.bin
2|big.bin: too large for the image (at most 2 GiB − 1 bytes)|big.bin: イメージには大きすぎます (最大 2 GiB − 1 バイト)|--add big.bin /Windows
1|\Windows\x*: no such file in the image|\Windows\x*: イメージにそのファイルはありません|--list /Windows/x*
1|\Windows\x*: no such file in the image|\Windows\x*: イメージにそのファイルはありません|--json /Windows/x*
2|nothing.txt: cannot open the local file: No such file or directory|nothing.txt: ローカルファイルを開けません: そのようなファイルやディレクトリはありません|-c /Windows/nothing.txt
2|-q: unknown option; tarvolix --help lists them|-q: 不明なオプションです。一覧は tarvolix --help|-q
2|-x: needs a path inside the image, as /Windows/readme.txt|-x: イメージ内のパスが必要です (例: /Windows/readme.txt)|-x
2|Windows\readme.txt: a path inside the image starts at its root, with / or \|Windows\readme.txt: イメージ内のパスはルートから / か \ ではじめます|-x Windows/readme.txt
2|-t: takes no path, but -l was given|-t: パスは指定できませんが -l が指定されました|-t -l
2|2x: not attributes in hex, as 20 or 0x21|2x: 16進数のアトリビュートではありません (例: 20, 0x21)|-c /Windows/local.txt 2x
2|+r -R: sets and clears the same attribute|+r -R: 同じアトリビュートを設定と解除の両方に指定しています|--attributes /Windows/readme.txt +r -R
2|--overwrite: only --extract takes it|--overwrite: --extract でしか使えません|--overwrite -t
2|--overwrit: unknown option; tarvolix --help lists them|--overwrit: 不明なオプションです。一覧は tarvolix --help|--extract / y --overwrit
2|--verbos: unknown option; tarvolix --help lists them|--verbos: 不明なオプションです。一覧は tarvolix --help|--list --verbos
2|--dry-run: -d does not take it|--dry-run: -d には指定できません|-d /Windows/readme.txt --dry-run
2|--dry-run: -c does not take it|--dry-run: -c には指定できません|-c /Windows/readme.txt --dry-run
2|--verbose: -r does not take it|--verbose: -r には指定できません|-rf /Windows --verbose
2|--overwrite: only --extract takes it|--overwrite: --extract でしか使えません|-x /Windows/readme.txt --overwrite
2|--json: --list does not take it|--json: --list には指定できません|--list --json'
for locale in en_US.UTF-8 C ja_JP.UTF-8; do
  while IFS='|' read -r status english japanese arguments; do
    words=$english
    [ "$locale" = ja_JP.UTF-8 ] && words=$japanese
    # shellcheck disable=SC2086
    expect_in "$locale" "$arguments" "$status" "tarvolix: $words" $arguments
  done <<<"$cases"

  # No image named and none here: the three ways to name one.
  mkdir -p none
  (cd none && LC_ALL=$locale "$tool" -t >../out 2>../err)
  status=$?
  [ "$status" -eq 2 ] && grep -q '^tarvolix: Backup.dat: .*TARVOLIX' err ||
    fail "$locale: no image here: status $status: $(cat err)"

  # A limit and its value: more entries than an image may hold.
  mkdir -p many
  for i in $(seq 1 1001); do : >"many/f$i"; done
  expect_in "$locale" "entries beyond the limit" 2 "$([ "$locale" = ja_JP.UTF-8 ] &&
    echo 'tarvolix: Backup.dat: イメージに入るエントリの上限 1001 個を超えます' ||
    echo 'tarvolix: Backup.dat: the image would hold more than 1001 entries, the most it may')" \
    --add many
  rm -rf many

  # The answers on standard output, status 0.
  for answer in -h --help --version; do
    LC_ALL=$locale "$tool" "$answer" >out 2>err
    status=$?
    [ "$status" -eq 0 ] && [ -s out ] && [ ! -s err ] ||
      fail "$locale: $answer: status $status, $(wc -c <out) bytes out, $(wc -c <err) bytes on standard error"
  done
  LC_ALL=$locale "$tool" --help >out
  for option in -t -l -v -x -c -d -e -m -r --registry --extract --add --overwrite --version; do
    grep -q -e "^ *$option" -e "^  -h, $option" out || fail "$locale: --help has no line for $option"
  done
  cmp -s Backup.dat "$sample" || fail "$locale: the image changed"
done
LC_ALL=ja_JP.UTF-8 "$tool" --help | grep -q '^使い方: ' || fail "ja_JP.UTF-8: --help is not in Japanese"
# --list's heads over their columns, in the messages' language.
[ "$(LC_ALL=ja_JP.UTF-8 "$tool" --list | head -1)" = "属性  16進          サイズ  最終更新             パス" ] ||
  fail "ja_JP.UTF-8: --list's header is not in Japanese: $(LC_ALL=ja_JP.UTF-8 "$tool" --list | head -1)"
[ "$(LC_ALL=en_US.UTF-8 "$tool" --list | head -1)" = "attr  hex             size  last write           path" ] ||
  fail "en_US.UTF-8: --list's header: $(LC_ALL=en_US.UTF-8 "$tool" --list | head -1)"
LC_ALL=en_US.UTF-8 "$tool" --help | grep -q '^Usage: ' || fail "en_US.UTF-8: --help is not in English"

# The slash form finds what the backslash form finds.
for pair in '/Windows/readme.txt|\Windows\readme.txt' '/My Documents/|\My Documents\' \
  '/MY DOCUMENTS/Photos/|\My Documents\Photos\'; do
  slash=${pair%%|*}
  backslash=${pair#*|}
  LC_ALL=C.UTF-8 "$tool" -e "$slash"
  a=$?
  LC_ALL=C.UTF-8 "$tool" -e "$backslash"
  b=$?
  [ "$a" -eq 0 ] && [ "$b" -eq 0 ] || fail "-e $slash gave $a, -e $backslash gave $b"
done
LC_ALL=C.UTF-8 "$tool" -x /Windows/readme.txt && cmp -s readme.txt <(printf 'Windows folder of the handheld.\r\n') ||
  fail "-x /Windows/readme.txt did not write readme.txt"
LC_ALL=C.UTF-8 "$tool" --extract '/My Documents/Photos' new/deep >out 2>err &&
  [ -f "new/deep/Photos/blank.bmp" ] || fail "--extract into a missing folder: $(cat err)"
# Where the messages follow the locale, the modifiers stand anywhere, as for the system's
# other tools, also after the Windows tool's own commands; after "--" a token is an operand.
LC_ALL=C.UTF-8 "$tool" --extract '/My Documents/Photos' anywhere --verbose --exclude '*.txt' >out 2>err &&
  [ -f anywhere/Photos/blank.bmp ] && grep -q 'blank.bmp$' out ||
  fail "--extract with modifiers after its operands: $(cat err)"
LC_ALL=C.UTF-8 "$tool" --extract '/My Documents/Photos' -- --dashed >out 2>err &&
  [ -f ./--dashed/Photos/blank.bmp ] || fail "--extract into a folder named --dashed: $(cat err)"
LC_ALL=C.UTF-8 "$tool" -t >plain 2>err && LC_ALL=C "$tool" -t --utf-8 >out 2>err && cmp -s plain out ||
  fail "-t --utf-8 in the C locale did not list as -t does: $(cat err)"

# A local folder that lets nothing be written into it is named, once, with the first entry it
# refused and the system's reason: the image is not what is protected. (Root writes through
# the permission bits, so the tool runs as an unprivileged user.)
if can_run_unprivileged; then
  chmod 755 . && chmod 644 Backup.dat && mkdir locked && chmod 555 locked
  for pair in 'en_US.UTF-8|locked: the local folder lets nothing be written into it (\My Documents\ and what else goes there is left out): Permission denied' \
    'ja_JP.UTF-8|locked: ローカルのフォルダに書き込めません (\My Documents\ と、そこに入るほかのものは書きません): 許可がありません'; do
    locale=${pair%%|*}
    LC_ALL=$locale "${unprivileged[@]}" "$tool" --extract / locked >out 2>err
    status=$?
    [ "$status" -eq 2 ] && [ "$(cat err)" = "tarvolix: ${pair#*|}" ] ||
      fail "$locale: --extract into a read-only folder: status $status: $(cat err)"
  done
  # A FUSE device this user cannot open is the one reason told, in one line, not a refusal
  # of the folder after libfuse's own words.
  if "$tool" --help | grep -q -e '--mount' && [ -e /dev/fuse ] &&
    ! "${unprivileged[@]}" sh -c 'exec 3<>/dev/fuse' 2>/dev/null; then
    mkdir -m 777 mnt
    LC_ALL=C.UTF-8 "${unprivileged[@]}" "$tool" --mount mnt >out 2>err
    status=$?
    [ "$status" -eq 2 ] && [ "$(cat err)" = "tarvolix: /dev/fuse: the mount cannot open it: Permission denied" ] ||
      fail "--mount without access to /dev/fuse: status $status: $(cat err)"
    mountpoint -q mnt && fusermount3 -u mnt
  fi
fi

finish messages
