#!/usr/bin/env bash
# What another user sharing the machine can plant where a run writes, in a folder that user
# may write: a setuid or setgid file at -x's local name must hand on none of its special bits
# (nor, unless the runner owns it, its permission bits), and a folder of --extract exchanged
# again and again for a link must be reported as a link, never as something else.
# Usage: other_users.sh TOOL SAMPLE_IMAGE
# A check this system cannot set up is skipped, saying why; the script then exits 77 (skipped)
# unless a check failed.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$(absolute "$1")
sample=$(absolute "$2")
need_tools "other users" iconv stat perl
need_test_locale "other users"
work=$(mktemp -d)
swapper=
cleanup() {
  [ -n "$swapper" ] && kill "$swapper" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
cd "$work" || exit 1
skipped=0
skip() {
  echo "SKIPPED: $*"
  skipped=$((skipped + 1))
}
if ! stat -c %a . >/dev/null 2>&1; then
  echo "SKIPPED: other users: no GNU stat here"
  exit 77
fi
umask 022
attacker=65533
memo=$(mkdir memo && cd memo && "$tool" "$sample" -x '\My Documents\memo.txt' && cat memo.txt)
rm -rf memo

# plant FOLDER NAME OWNER MODE: a file the attacker left at the local name.
plant() {
  printf 'planted' >"$1/$2"
  chown "$3" "$1/$2"
  chmod "$4" "$1/$2"
}
# expectFile CHECK FILE OWNER MODE CONTENTS: what -x left at the name.
expectFile() {
  checks=$((checks + 1))
  local got
  got=$(stat -c '%u %a' "$2")
  [ "$got" = "$3 $4" ] || fail "$1: $2 is $got, not $3 $4"
  [ "$(cat "$2")" = "$5" ] || fail "$1: $2 does not hold the image's file"
}

# Root runs -x in the attacker's folder, where a setuid file of theirs stands at the name.
if [ "$(id -u)" -eq 0 ]; then
  mkdir planted && chown "$attacker:$attacker" planted
  plant planted memo.txt "$attacker:$attacker" 4755
  plant planted empty.txt "$attacker:$attacker" 6777
  (cd planted && "$tool" "$sample" -x '\My Documents\memo.txt' &&
    "$tool" "$sample" -x '\My Documents\empty.txt') || fail "root's -x over planted files failed"
  expectFile "root's -x over the attacker's setuid file" planted/memo.txt 0 644 "$memo"
  expectFile "root's -x over the attacker's setuid, setgid empty file" planted/empty.txt 0 644 ""
  # Root's own earlier file keeps its permission bits, never its special ones.
  mkdir own
  plant own memo.txt 0:0 4750
  plant own empty.txt 0:0 640
  (cd own && "$tool" "$sample" -x '\My Documents\memo.txt' &&
    "$tool" "$sample" -x '\My Documents\empty.txt') || fail "root's -x over its own files failed"
  expectFile "root's -x over its own setuid file" own/memo.txt 0 750 "$memo"
  expectFile "root's -x over its own file" own/empty.txt 0 640 ""
  # --extract --overwrite gives a new file the bits of any new file.
  plant planted memo.txt "$attacker:$attacker" 4755
  mkdir -p planted/'My Documents' && plant planted/'My Documents' memo.txt "$attacker:$attacker" 4755
  (cd planted && "$tool" "$sample" --extract '\My Documents\' . --overwrite) ||
    fail "root's --extract --overwrite over planted files failed"
  expectFile "root's --extract over the attacker's setuid file" 'planted/My Documents/memo.txt' \
    0 644 "$memo"
else
  skip "root's -x over a planted setuid file: needs root"
fi

# Another user runs -x in a shared setgid group folder, where the attacker, also of the group,
# left a setuid, setgid, world-writable file at the name.
victim=(setpriv --reuid=65534 --regid=65534 --groups=4242)
if [ "$(id -u)" -eq 0 ] && "${victim[@]}" true 2>/dev/null; then
  mkdir group && chown 0:4242 group && chmod 2775 group
  plant group memo.txt "$attacker:4242" 6777
  plant group empty.txt "$attacker:4242" 6777
  (cd group && "${victim[@]}" "$tool" "$sample" -x '\My Documents\memo.txt' &&
    "${victim[@]}" "$tool" "$sample" -x '\My Documents\empty.txt') ||
    fail "a group member's -x over planted files failed"
  expectFile "a group member's -x over a planted setuid file" group/memo.txt 65534 644 "$memo"
  expectFile "a group member's -x over a planted empty setuid file" group/empty.txt 65534 644 ""
else
  skip "a group member's -x in a setgid folder: needs root and setpriv"
fi

# A folder that --extract writes into, exchanged again and again for a link to another folder
# (renameat2 with RENAME_EXCHANGE, so that one or the other always has the name): each run
# meets the folder, and writes into it, or the link, and refuses it as a link with status 2;
# never anything else, and never through the link.
case $(uname -sm) in
  "Linux x86_64") renameat2=316 ;;
  "Linux aarch64") renameat2=276 ;;
  *) renameat2= ;;
esac
exchange='syscall('"${renameat2:-0}"', -100, $ARGV[0], -100, $ARGV[1], 2) == 0'
mkdir -p race/out/'My Documents' race/elsewhere && ln -s ../elsewhere race/out/swap
if [ -n "$renameat2" ] && (cd race/out && LC_ALL=C perl -e "exit !($exchange)" 'My Documents' swap); then
  (cd race/out && LC_ALL=C exec perl -e "1 while $exchange" 'My Documents' swap) &
  swapper=$!
  linkMessage=$(sjis 'リンクはたどりません: \My Documents\')
  wrong=0 refused=0
  for ((run = 1; run <= 150; run++)); do
    (cd race && "$tool" "$sample" --extract '\My Documents\' out --overwrite >/dev/null 2>err)
    status=$?
    if [ "$status" -eq 2 ] && [ "$(cat race/err)" = "$linkMessage" ]; then
      refused=$((refused + 1))
    elif [ "$status" -ne 0 ] || [ -s race/err ]; then
      wrong=$((wrong + 1))
      [ "$wrong" -eq 1 ] &&
        echo "first wrong report: status $status, $(iconv -f CP932 -t UTF-8 race/err)"
    fi
  done
  kill "$swapper" && wait "$swapper" 2>/dev/null
  swapper=
  checks=$((checks + 1))
  [ "$wrong" -eq 0 ] ||
    fail "$wrong of 150 runs during a folder-for-link exchange reported something else than the link"
  [ -z "$(ls -A race/elsewhere)" ] || fail "an extract wrote through the exchanged link"
  [ "$refused" -gt 0 ] || skip "folder-for-link exchange: no run met the link"
else
  skip "folder-for-link exchange: no renameat2 exchange here"
fi

finish "other users"
