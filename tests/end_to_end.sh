#!/usr/bin/env bash
# Runs the built tool as a user would and compares its exact bytes out and exit statuses.
# Usage: end_to_end.sh SAMPLE_IMAGE TOOL [ARG...]   (TOOL with ARGs may be a wrapper running the
# tool). END_TO_END_RAW_ARGUMENT, where the host has one, is the wrapper's argument that runs
# the tool with the next argument as its exact raw command line; the cases that need a line no
# argument vector can express use it. END_TO_END_VERSION is the version --version must print.
# Exits 77 (skipped), saying why, where a tool the checks need is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
need_tools "end to end" iconv mkfifo stat
need_test_locale "end to end"
if ! printf 'a' | iconv -f UTF-8 -t CP932 >/dev/null 2>&1; then
  echo "SKIPPED: end to end: this system's iconv has no code page 932"
  exit 77
fi
sample=$1
shift
tool=("$@")
raw_tool=()
[ -z "${END_TO_END_RAW_ARGUMENT:-}" ] || raw_tool=("${tool[@]}" "$END_TO_END_RAW_ARGUMENT")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export TZ=JST-9
unset TARVOLIX

# local_name TEXT: a UTF-8 name as the host hands it to the tool in an argument and shows it
# as a local file's name: code page 932 bytes for the native build, or the encoding named by
# END_TO_END_NAME_CODESET (under wine, which converts to code page 932 itself, the locale's).
local_name() { printf '%s' "$1" | iconv -f UTF-8 -t "${END_TO_END_NAME_CODESET:-CP932}"; }

# expect_tool NAME STATUS EXPECTED_OUT EXPECTED_ERR -- ARGS...
# (expect_raw: the same with one raw command line in place of ARGS.)
expect_raw() {
  local saved=("${tool[@]}")
  tool=("${raw_tool[@]}")
  expect_tool "$@"
  tool=("${saved[@]}")
}
expect_tool() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  expected_out=$out expect "$name" "$status" "$err" "${tool[@]}" "$@"
}

cp "$sample" Backup.dat
cp "$sample" "my image.dat"

usage=$(sjis "
usage: tarvolix [Backupファイル名] -option [CEファイル名]
                    -t  一覧表示
                    -l  一覧詳細  (size attr time*3)
                    -v  全情報表示 (レジストリ等含む)
       -x CEファイル名  ファイルコピー(CE→Win)
-c CEファイル名 [attr]  ファイルコピー(Win→CE)
       -d CEファイル名  ファイル削除
       -e CEファイル名  ファイル存在チェック フォルダ名なら最後に\\
       -m CEフォルダ名  フォルダ作成
    -r[f] CEフォルダ名  フォルダ削除  f:中身ごと削除
                    -?  ヘルプ表示
※CEファイル名は \\ではじまる絶対パス。
  DOS側ファイル名は現在のディレクトリの同名のファイル。
  空白を含むファイル名は全体を \" \" で囲む。
※Backupファイル名は指定なしなら環境変数 TARVOLIX の値、
  それがなければ現在のディレクトリの Backup.dat。
")
usage=${usage}$'\n'
expect_tool "usage text" 2 "" "$usage" -- '-?'
long_options=$(sjis "
長いオプション:
  --registry  レジストリ等のみ表示 (-v の一覧なし)
  --help      このヘルプを標準出力に表示
  --version   バージョンを表示
  --extract [CEパス [フォルダ]]  フォルダごとコピー(CE→Win) --overwrite で上書き
  --add Win名 [CEフォルダ名]     フォルダごとコピー(Win→CE)
  --move CEパス 新CEパス         名前変更・移動 (フォルダは中身ごと)
  --attributes CEファイル名 値   アトリビュート設定 (16進 または +r -h +s +a)
  --cat CEファイル名             ファイルの内容を標準出力へ
  --mount フォルダ [--writable]  フォルダとしてマウント (Linux と macOS のみ)
  --test                         イメージ全体を検査 (書き込みなし)
  --list [CEパス]                一覧 (見出し付き, 年は4桁)
  --json [CEパス]                全情報を JSON で表示
  --reg [Win名]                  レジストリを .reg 形式で書き出し
  --salvage フォルダ|新.dat [--json]  損傷したイメージから読めるものを全て救出
  --dry-run  (--add --extract --move --attributes) 何も変えずに内容を表示
  --verbose  (--add --extract) 処理したパスを表示
  --exclude パターン  (--add --extract) 一致するものを除外, 複数可
  --reg-root キー  (--reg) このキーの下に書き出す (既定 HKEY_CURRENT_USER\Software\tarvolix\イメージ名)
  CEパスには * と ? が使えます (--extract --list --json)
  --utf-8     オプションの前に: 名前とメッセージを UTF-8 で出力")$'\n'
expect_tool "help on standard output" 0 "$usage$long_options" "" -- --help
expect_tool "help needs no image" 0 "$usage$long_options" "" -- nothing.dat --help
expect_tool "version" 0 "tarvolix $END_TO_END_VERSION"$'\n' "" -- --version
# --utf-8 before the option: the same listing and messages as UTF-8, whatever the encoding.
"${tool[@]}" -t >"$work/listing" 2>/dev/null </dev/null
expect_tool "listing as UTF-8" 0 "$(tr -d '\r' <"$work/listing" | iconv -f CP932 -t UTF-8)"$'\n' "" \
  -- --utf-8 -t
expect_tool "message as UTF-8" 1 "" "ファイルが見つかりません"$'\n' -- --utf-8 -x '\none'
"${tool[@]}" --list >"$work/human" 2>/dev/null </dev/null
expect_tool "--list as UTF-8" 0 "$(tr -d '\r' <"$work/human" | iconv -f CP932 -t UTF-8)"$'\n' "" \
  -- --utf-8 --list
expect_tool "UTF-8 after the option is an operand" 2 "" "$(sjis 'エラー: ファイル名は不要')"$'\n' \
  -- -t --utf-8
expect_tool "unknown long option" 2 "" "$(sjis 'エラー: 不明なオプション')"$'\n' -- --helpme
expect_tool "no option" 2 "" "$(sjis '操作指定ありません: tarvolix -? でヘルプ')"$'\n' -- nothing.dat
expect_tool "unknown option" 2 "" "$(sjis 'エラー: 不明なオプション')"$'\n' -- -q
expect_tool "missing image" 2 "" "gone.dat: No such file or directory"$'\n' -- gone.dat -e '\'
expect_tool "root exists" 0 "" "" -- -e '\'
# Windows has no mount: --mount says so in one line, and what copies the tree out (elsewhere
# the mount tests cover it).
if [ -n "${END_TO_END_RAW_ARGUMENT:-}" ]; then
  expect_tool "no mount" 2 "" "$(sjis 'エラー: Windows ではマウントできません (Linux か macOS で。--extract でフォルダごと取り出せます)')"$'\n' \
    -- --mount folder
fi
expect_tool "image name with a space" 0 "" "" -- "my image.dat" -e '\My Documents\memo.txt'
expect_tool "quoted operand keeps its spaces" 0 "" "" -- -e '\My Documents\'
expect_tool "missing file" 1 "" "" -- -e '\My Documents\none.txt'
expect_tool "argument holding quotes" 0 "" "" -- -e '\My "Documents\'
expect_tool "empty argument before the path" 0 "" "" -- -e '' '\Windows\'
export TARVOLIX=gone.dat
expect_tool "image named by TARVOLIX" 2 "" "gone.dat: No such file or directory"$'\n' -- -e '\'
unset TARVOLIX

if [ ${#raw_tool[@]} -eq 0 ]; then
  echo "not run here: the cases of exact raw command lines (this host starts a program with an" \
    "argument vector, not a line)"
else
  expect_raw "quotes inside a token" 0 "" "" -- 'tarvolix -e \My" "Documents\memo.txt'
  expect_raw "quotes inside the image name" 0 "" "" -- 'tarvolix my" image".dat -e \'
  expect_raw "backslash before a closing quote" 0 "" "" -- 'tarvolix -e "\My Documents\"'
  expect_raw "unclosed quote drops the last token" 0 "" "" -- 'tarvolix -e \ "\none x'
  expect_raw "unclosed quote drops the only operand" 2 "" \
    "$(sjis 'エラー: ファイル名が必要')"$'\n' -- 'tarvolix -e "\My Documents\memo.txt'
  expect_raw "quoted leading hyphen is an option" 0 "" "" -- 'tarvolix "-e" \'
  expect_raw "quoted unknown option" 2 "" "$(sjis 'エラー: 不明なオプション')"$'\n' -- 'tarvolix "-q"'
  expect_raw "empty tokens" 0 "" "" -- 'tarvolix "" -e "" \Windows\'
  expect_raw "runs of spaces" 0 "" "" -- 'tarvolix   -e    \   '
  expect_raw "Japanese name in the line" 0 "" "" -- "tarvolix -e \"\\My Documents\\日記.txt\""
fi

# The listings of the sample, with its stamps in Tokyo time.
stamps="  24-05-01 18:30:00  24-05-02 18:30:37  24-05-02 18:30:37"
brief=$(sjis "<DIR>   \\
<DIR>   \\My Documents\\
     53 \\My Documents\\memo.txt
      0 \\My Documents\\empty.txt
     20 \\My Documents\\日記.txt
<DIR>   \\My Documents\\Photos\\
    600 \\My Documents\\Photos\\blank.bmp
<DIR>   \\Windows\\
     33 \\Windows\\readme.txt")$'\n'
detailed=$(sjis "\\
     <DIR>
\\My Documents\\
     <DIR>
\\My Documents\\memo.txt
        53  00000020$stamps
\\My Documents\\empty.txt
         0  00000021$stamps
\\My Documents\\日記.txt
        20  00000020$stamps
\\My Documents\\Photos\\
     <DIR>
\\My Documents\\Photos\\blank.bmp
       600  00000020$stamps
\\Windows\\
     <DIR>
\\Windows\\readme.txt
        33  00000007$stamps")$'\n'
dump='HKEY_LOCAL_MACHINE\
<REGISTRY>  
HKEY_LOCAL_MACHINE\Software\
  <SUBKEY>  
HKEY_LOCAL_MACHINE\Software\Owner
        10  00000001  Taro\0
HKEY_LOCAL_MACHINE\Software\Flags
         3  00000003  01 02 03
HKEY_LOCAL_MACHINE\Software\Count
         4  00000004  fffffffe(-2)
HKEY_LOCAL_MACHINE\Software\Paths
        10  00000007  A\0B\0\0
HKEY_CURRENT_USER\
<REGISTRY>  
HKEY_CURRENT_USER\Language
         4  00000004  00000411(1041)
Contacts\
<DATABASE>
  data continues...
'
expect_tool "brief listing" 0 "$brief" "" -- -t
expect_tool "detailed listing" 0 "$detailed" "" -- -l
expect_tool "everything" 0 "$detailed$dump" "" -- -v
expect_tool "the registry alone" 0 "$dump" "" -- --registry
expect_tool "listing takes no path" 2 "" "$(sjis 'エラー: ファイル名は不要')"$'\n' -- -t '\'

# A repeat's control byte with no value after it: the copy is cut short. Listings print what
# is there, then the message; edits refuse and leave the file as it was.
{ cat "$sample"; printf '\005'; } >cut.dat
cut_at=$(printf '%x' "$(wc -c <cut.dat)")
cut_message="$(sjis "バックアップファイルが圧縮データの途中で終わっています (位置 $cut_at)")"$'\n'
expect_tool "listing a cut image" 2 "$brief" "$cut_message" -- cut.dat -t
expect_tool "testing for a file in a cut image" 0 "" "$cut_message" -- cut.dat -e '\Windows\'
expect_tool "editing a cut image" 2 "" "$cut_message" -- cut.dat -m '\New'
checks=$((checks + 1))
if ! cmp -s cut.dat <(cat "$sample"; printf '\005'); then
  fail "the cut image changed"
fi

# expect_file NAME EXPECTED_CONTENT: a local file holds exactly these bytes.
expect_file() {
  checks=$((checks + 1))
  if ! cmp -s "$1" <(printf '%s' "$2"); then
    fail "contents of $1"
  fi
}

# --reg to standard output, a file or a pipe, is the file --reg FILE writes, byte for byte:
# no carriage return goes in before a line feed byte of the UTF-16 text.
checks=$((checks + 1))
"${tool[@]}" --reg reg-file.reg </dev/null >/dev/null 2>&1
"${tool[@]}" --reg >reg-stdout.reg 2>/dev/null </dev/null
"${tool[@]}" --reg 2>/dev/null </dev/null | cat >reg-pipe.reg
sample_reg=$(dirname "${BASH_SOURCE[0]}")/data/sample.reg
if ! cmp -s reg-file.reg "$sample_reg" || ! cmp -s reg-stdout.reg "$sample_reg" ||
   ! cmp -s reg-pipe.reg "$sample_reg"; then
  fail "--reg to a file, standard output and a pipe: not the same bytes"
fi

# The file and folder commands, on a copy of the sample.
plain_tool=("${tool[@]}")
memo=$'Shopping: milk, eggs, rice.\r\nCall the office at 10.\r\n'
expect_tool "copy out" 0 "" "" -- -x '\MY DOCUMENTS\memo.txt'
expect_file memo.txt "$memo"
expect_tool "copy out a Japanese name" 0 "" "" -- -x "$(local_name '\My Documents\日記.txt')"
expect_file "$(local_name '日記.txt')" $'2024-05-01: sunny.\r\n'
cp "$sample" edit.dat
head -c 5000 /dev/zero | tr '\0' 'b' >big.bin
expect_tool "copy in" 0 "" "" -- edit.dat -c '\Windows\big.bin' 27
rm big.bin
expect_tool "copy the new file out" 0 "" "" -- edit.dat -x '\windows\BIG.BIN'
expect_file BIG.BIN "$(head -c 5000 /dev/zero | tr '\0' 'b')"
expect_tool "missing parent" 1 "" "$(sjis 'ディレクトリが見つかりません')"$'\n' -- edit.dat -c '\None\memo.txt'
expect_tool "delete" 0 "" "" -- edit.dat -d '\My Documents\memo.txt'
expect_tool "deleted" 1 "" "" -- edit.dat -e '\My Documents\memo.txt'
expect_tool "make folder" 0 "" "" -- edit.dat -m '\My Documents\New'
expect_tool "made" 0 "" "" -- edit.dat -e '\My Documents\New\'
expect_tool "remove a full folder" 1 "" "$(sjis 'フォルダが空ではありません')"$'\n' -- edit.dat -r '\My Documents'
expect_tool "remove with contents" 0 "" "" -- edit.dat -rf '\My Documents'
expect_tool "removed" 1 "" "" -- edit.dat -e '\My Documents\New\'
expect_tool "the edited tree" 0 '<DIR>   \
<DIR>   \Windows\
     33 \Windows\readme.txt
   5000 \Windows\big.bin
' "" -- edit.dat -t
# Whole trees through the built tool: everything out into a local folder, with its stamps, and
# back into an emptied image; standard error is a file, so no progress line is drawn.
mkdir whole again
expect_tool "extract everything" 0 "" "" -- --extract '\' whole
expect_file "whole/My Documents/memo.txt" "$memo"
expect_file "whole/My Documents/$(local_name '日記.txt')" $'2024-05-01: sunny.\r\n'
checks=$((checks + 1))
# The modification time through GNU stat, else the BSDs' and macOS's.
modified=$(stat -c %Y whole/Windows/readme.txt 2>/dev/null || stat -f %m whole/Windows/readme.txt)
if [ "$modified" != 1714642237 ]; then  # 24-05-02 18:30:37 JST
  fail "the last-write stamp as modification time"
fi
cp "$sample" emptied.dat
expect_tool "empty an image" 0 "" "" -- emptied.dat -rf '\'
expect_tool "add the tree back" 0 "" "" -- emptied.dat --add whole/.
expect_tool "extract it again" 0 "" "" -- emptied.dat --extract '\' again
checks=$((checks + 1))
if ! diff -r whole again >/dev/null; then
  fail "the tree added back differs"
fi
expect_tool "an existing file is kept" 1 "" "$(sjis '既にあるファイルは上書きしません: ')\\Windows\\readme.txt"$'\n' \
  -- emptied.dat --extract '\Windows\readme.txt' again/Windows

# An image reached through a symbolic link is rewritten where the link points; the link stays.
cp "$sample" target.dat
ln -s target.dat link.dat
expect_tool "rewrite through a link" 0 "" "" -- link.dat -m '\Linked'
expect_tool "the linked image changed" 0 "" "" -- target.dat -e '\Linked\'
checks=$((checks + 1))
if [ ! -L link.dat ]; then
  fail "the link was replaced"
fi
mkfifo pipe.txt
tool=(within 10 "${plain_tool[@]}")
expect_tool "a pipe is no file to copy in" 2 "" "$(sjis 'ファイルオープンエラー')"$'\n' -- edit.dat -c '\pipe.txt'
# A write that fails part way leaves the earlier local file as it was, and nothing else.
tool=(bash -c 'trap "" XFSZ; ulimit -f 1; exec "$@"' limited "${plain_tool[@]}")
printf 'earlier' >BIG.BIN
expect_tool "short write" 2 "" "$(sjis 'ファイル書き込みエラー')"$'\n' -- edit.dat -x '\Windows\big.bin'
expect_file BIG.BIN "earlier"
tool=("${plain_tool[@]}")
checks=$((checks + 1))
if ls -A | grep -q tarvolix; then
  fail "a temporary file was left"
fi

# A listing that cannot be written whole is no success.
if [ -w /dev/full ]; then
  checks=$((checks + 1))
  "${plain_tool[@]}" Backup.dat -t >/dev/full 2>"$work/err" </dev/null
  got=$?
  tr -d '\r' <"$work/err" >"$work/err.lf"
  if [ "$got" -ne 2 ] || ! cmp -s "$work/err.lf" <(printf '%s' "$(sjis '標準出力: ')No space left on device"$'\n'); then
    fail "a listing into a full disk (status $got, expected 2)"
    echo "  stderr: $(od -An -c "$work/err.lf" | head -c 400)"
  fi
fi

if cmp -s Backup.dat "$sample"; then :; else
  fail "the image changed"
fi
echo "end to end: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
