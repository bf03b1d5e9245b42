#!/usr/bin/env bash
# Runs the tool's commands on large and hostile generated images and checks, through GNU
# time, that no run needs more memory than the table and a few buffers, whatever the image
# holds: a registry of 64 MiB, registries of keys with 4,000-unit names and of one 63 MiB
# value (each export streams them), a tail of 2 GiB of zeros, one file of 512 MiB, 128 MiB of
# mixed files. Every run's result is checked too: contents copied out, kept through an edit
# or added come back whole.
# Usage: peak_memory.sh TOOL MAKE_STRESS_IMAGE MAKE_IMAGE
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$(absolute "$1")
stress=$(absolute "$2")
maker=$(absolute "$3")
limit_kib=$((32 * 1024))
[ -x /usr/bin/time ] || { echo "SKIPPED: needs GNU time (apt-get install time)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir in out
runs=0

# run FOLDER STATUS ARGUMENTS...: runs the tool in FOLDER (in/ holds the file -c reads, -x
# writes into out/), expects STATUS and a peak within the limit; standard output is left in
# $work/stdout. Image names are relative: one that begins with a slash is an option.
run() {
  local folder=$1 expected=$2
  shift 2
  runs=$((runs + 1))
  (cd "$folder" && /usr/bin/time -f %M -o ../peak "$tool" "$@" >../stdout 2>../stderr)
  local status=$? peak
  peak=$(tail -1 peak)
  [ "$status" -eq "$expected" ] ||
    fail "$*: status $status, $(iconv -f CP932 -t UTF-8 stderr 2>/dev/null | head -3)"
  [ "$peak" -le "$limit_kib" ] || fail "$*: peak $peak KiB, more than $limit_kib KiB"
}

# same NAME FILE EXPECTED: FILE holds exactly what EXPECTED holds.
same() { cmp -s "$2" "$3" || fail "$1"; }

# The rewrite of IMAGE with nothing changed, as -m and -r of one folder leave it.
canonical() {
  cp "$1" "$2"
  "$tool" "$2" -m '\Unchanged' && "$tool" "$2" -r '\Unchanged' || fail "rewriting $1"
}

"$maker" file in/added.bin 64 >/dev/null || exit 1

# A registry of 64 MiB, whose dump is longer still.
"$stress" registry registry.dat 64 || exit 1
run out 0 ../registry.dat -v
[ "$(tail -3 stdout)" = "$(printf 'Contacts\\\n<DATABASE>\n  data continues...')" ] ||
  fail "-v of the large registry ends with: $(tail -3 stdout)"
[ "$(grep -c '^HKEY_LOCAL_MACHINE.Key[0-9]*.Value' stdout)" -gt 1000000 ] ||
  fail "-v of the large registry printed too few values"
rm -f registry.dat stdout

# 50,000 keys side by side named by 4,000 units each: 400 MiB of registry from a few MiB of
# image, through every command that reads it. Names that long are no registry key's, so
# --reg names them (the first hundred, then a count) and leaves them out.
"$stress" wide-keys wide.dat 50000 || exit 1
run out 1 ../wide.dat --reg
[ "$(wc -l <stderr)" -eq 101 ] || fail "--reg of the wide keys: $(wc -l <stderr) lines of messages"
run out 0 ../wide.dat --json
[[ "$(tail -c 200 stdout | tr -d ' \n')" == *'],"whole":true},"databases":["Contacts"]}' ]] ||
  fail "--json of the wide keys ends with: $(tail -c 200 stdout)"
run out 0 ../wide.dat --test
run out 0 ../wide.dat -v
[ "$(grep -c '^  <SUBKEY>' stdout)" -eq 50000 ] || fail "-v of the wide keys: too few keys"
rm -f wide.dat stdout

# One value of 63 MiB of zeros in an image of 1 MiB: its data goes out in pieces.
"$stress" zero-value zero-value.dat 63 || exit 1
run out 0 ../zero-value.dat --reg out.reg
iconv -f UTF-16LE -t UTF-8 out/out.reg | tail -3 | tr -d '\r' >reg-end
[ "$(cat reg-end)" = "$(printf '  00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00\n"after"=dword:00000002\n')" ] ||
  fail "--reg of the zero value ends with: $(cat reg-end)"
run out 0 ../zero-value.dat --json
grep -q '"size": 66060288,' stdout || fail "--json of the zero value: no size"
run out 0 ../zero-value.dat --test
run out 0 ../zero-value.dat -v
rm -f zero-value.dat stdout out/out.reg reg-end

# A tail after a Database record that decodes to 2 GiB of zeros.
"$stress" zero-tail zero.dat 2048 || exit 1
run out 0 ../zero.dat -t
printf '<DIR>   \\\n<DIR>   \\Data\\\n      7 \\Data\\small.txt\n' >expected
same "-t on the zero tail" stdout expected
run out 0 ../zero.dat -l
run out 0 ../zero.dat -v
[ "$(tail -3 stdout)" = "$(printf 'Contacts\\\n<DATABASE>\n  data continues...')" ] ||
  fail "-v on the zero tail ends with: $(tail -3 stdout)"
run out 0 ../zero.dat -e '\Data\small.txt'
run out 0 ../zero.dat -x '\Data\small.txt'
printf 'small\r\n' >expected
same "-x of small.txt" out/small.txt expected
canonical zero.dat zero-canonical.dat
cp zero.dat edit.dat
run in 0 ../edit.dat -c '\Data\added.bin'
run out 0 ../edit.dat -x '\Data\added.bin'
same "-x of the file -c added beside the zero tail" out/added.bin in/added.bin
run out 0 ../edit.dat -d '\Data\added.bin'
same "-c then -d keeps the zero tail" edit.dat zero-canonical.dat
run out 0 ../edit.dat -m '\Data\New'
run out 0 ../edit.dat -r '\Data\New'
same "-m then -r keeps the zero tail" edit.dat zero-canonical.dat
run out 0 ../edit.dat -rf '\Data'
[ "$("$tool" edit.dat -t)" = '<DIR>   \' ] || fail "-rf left: $("$tool" edit.dat -t)"
rm -f zero.dat zero-canonical.dat edit.dat out/*

# One file of 512 MiB.
"$stress" one-file large.dat 512 large.bin || exit 1
run out 0 ../large.dat -t
grep -qx ' *536870912 \\Data\\large.bin' stdout || fail "-t of the large file: $(cat stdout)"
run out 0 ../large.dat -x '\Data\large.bin'
same "-x of the large file" out/large.bin large.bin
cp large.dat edit.dat
run out 0 ../edit.dat -d '\Data\small.txt'
run out 0 ../edit.dat -x '\Data\large.bin'
same "the large file kept through -d" out/large.bin large.bin
run in 0 ../edit.dat -c '\Data\added.bin'
run out 0 ../edit.dat -x '\Data\large.bin'
same "the large file kept through -c" out/large.bin large.bin
run out 0 ../edit.dat -x '\Data\added.bin'
same "-x of the file -c added beside the large one" out/added.bin in/added.bin
rm -f large.dat large.bin edit.dat out/*

# 128 MiB of mixed files.
"$maker" image mixed.dat 128 >/dev/null || exit 1
run out 0 ../mixed.dat -t
largest=$(grep -v '^<DIR>' stdout | sort -n | tail -1 | sed 's/^ *[0-9]* //')
run out 0 ../mixed.dat -v
run out 0 ../mixed.dat -x "$largest"
canonical mixed.dat mixed-canonical.dat
cp mixed.dat edit.dat
run in 0 ../edit.dat -c '\My Documents\added.bin'
run out 0 ../edit.dat -x '\My Documents\added.bin'
same "-x of the file -c added among mixed files" out/added.bin in/added.bin
run out 0 ../edit.dat -d '\My Documents\added.bin'
same "-c then -d keeps the mixed files" edit.dat mixed-canonical.dat

echo "peak memory: $runs runs, $failures failures (limit $limit_kib KiB)"
[ "$failures" -eq 0 ]
