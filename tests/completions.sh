#!/usr/bin/env bash
# The bash completion offers options, long options, local files and the image's own paths,
# one level at a time in slash form, from the image the line names (else TARVOLIX or
# Backup.dat); the zsh completion is valid zsh.
# Usage: completions.sh SOURCE_FOLDER TOOL SAMPLE_IMAGE
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
source_folder=$1
tool=$2
sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$sample" Backup.dat
cp "$sample" "other image.dat"
mkdir photos
: >local.txt
unset TARVOLIX
. "$source_folder/completions/tarvolix.bash"

# offered WORD...: what completing the last word offers, one per line, sorted.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _tarvolix
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect NAME "OFFERED" WORD...: completing the words offers exactly these lines.
expect() {
  local name=$1 wanted=$2
  shift 2
  local got
  got=$(offered "$@")
  [ "$got" = "$wanted" ] || fail "$name: offered [$got], expected [$wanted]"
}

documents='/My Documents/Photos/
/My Documents/empty.txt
/My Documents/memo.txt
/My Documents/日記.txt'
expect "options" $'-r\n-rf' "$tool" -r
expect "long options" $'--exclude\n--extract' "$tool" --ex
expect "the root's folders" $'/My Documents/\n/Windows/' "$tool" -x ""
expect "one folder down" "$documents" "$tool" -x "/My Documents/"
expect "a quoted path" "/My Documents/memo.txt" "$tool" -d "'/My Documents/me"
expect "folders only" "/My Documents/Photos/" "$tool" -r "/My Documents/P"
expect "files of a folder only where files are wanted" "" "$tool" -m "/Windows/r"
expect "the image named on the line" "/My Documents/" "$tool" "other image.dat" -e /M
expect "the image named with quotes" "/My Documents/" "$tool" '"other image.dat"' -e /M
TARVOLIX="other image.dat" expect "the image of TARVOLIX" "/Windows/" "$tool" -x /W
expect "no image, no paths" "" "$tool" nothing.dat -x /
expect "--extract: a path, then a local folder" "photos" "$tool" --extract / ph
expect "--extract: --overwrite" "--overwrite" "$tool" --extract / photos --o
expect "--add: a local name, then an image folder" "local.txt" "$tool" --add loc
expect "--add: the image folder" "/Windows/" "$tool" --add local.txt /W
expect "the image's name" "other image.dat" "$tool" oth
expect "--move: the new path is an image path too" "/Windows/" "$tool" --move /Windows/readme.txt /W
expect "--dry-run is no operand" "/Windows/" "$tool" --move --dry-run /Windows/readme.txt /W

if command -v zsh >/dev/null; then
  zsh -n "$source_folder/completions/_tarvolix" || fail "zsh completion: not valid zsh"
else
  echo "SKIPPED: zsh completion: no zsh to check it"
  [ "$failures" -eq 0 ] || exit 1
  exit 77
fi
[ "$failures" -eq 0 ] || exit 1
echo "completions: all passed"
