#!/usr/bin/env bash
# The bash completion offers options, long options, local files and the image's own paths,
# one level at a time in slash form, from the image the line names (else TARVOLIX or
# Backup.dat); zsh completes the same at a terminal. The tool is called by name, found on PATH,
# as a user calls it.
# Usage: completions.sh TOOL SAMPLE_IMAGE BASH_COMPLETION ZSH_COMPLETION_FOLDER
# (the files of the source tree, or of an installed tree).
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$1
sample=$(realpath "$2")
bash_completion=$(realpath "$3")
zsh_folder=$(realpath "$4")
zsh_driver=$(realpath "$(dirname "${BASH_SOURCE[0]}")/zsh_completion.zsh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(realpath "$tool")" "$work/bin/tarvolix"
export PATH="$work/bin:$PATH"
tool=tarvolix
cd "$work" || exit 1
cp "$sample" Backup.dat
cp "$sample" "other image.dat"
mkdir photos
: >local.txt
unset TARVOLIX
. "$bash_completion"
# The function bash calls for the tool's words, as the completion registered it.
registered=$(complete -p tarvolix 2>/dev/null) || { fail "bash: no completion registered for tarvolix"; exit 1; }
function=$(sed -n 's/.*-F \([^ ]*\).*/\1/p' <<<"$registered")

# offered WORD...: what completing the last word offers, one per line, sorted, as bash asks
# the registered function: its line, the cursor at the end, the words, and the command, the
# word and the one before as arguments.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect_offered NAME "OFFERED" WORD...: completing the words offers exactly these lines.
expect_offered() {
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
expect_offered "options" $'-r\n-rf' "$tool" -r
expect_offered "long options" $'--exclude\n--extract' "$tool" --ex
expect_offered "the root's folders" $'/My Documents/\n/Windows/' "$tool" -x ""
expect_offered "one folder down" "$documents" "$tool" -x "/My Documents/"
expect_offered "a quoted path" "/My Documents/memo.txt" "$tool" -d "'/My Documents/me"
expect_offered "folders only" "/My Documents/Photos/" "$tool" -r "/My Documents/P"
expect_offered "files of a folder only where files are wanted" "" "$tool" -m "/Windows/r"
expect_offered "the image named on the line" "/My Documents/" "$tool" "other image.dat" -e /M
expect_offered "the image named with quotes" "/My Documents/" "$tool" '"other image.dat"' -e /M
TARVOLIX="other image.dat" expect_offered "the image of TARVOLIX" "/Windows/" "$tool" -x /W
expect_offered "no image, no paths" "" "$tool" nothing.dat -x /
expect_offered "--extract: a path, then a local folder" "photos" "$tool" --extract / ph
expect_offered "--extract: --overwrite" "--overwrite" "$tool" --extract / photos --o
expect_offered "--add: a local name, then an image folder" "local.txt" "$tool" --add loc
expect_offered "--add: the image folder" "/Windows/" "$tool" --add local.txt /W
expect_offered "the image's name" "other image.dat" "$tool" oth
expect_offered "--move: the new path is an image path too" "/Windows/" "$tool" --move /Windows/readme.txt /W
expect_offered "--dry-run is no operand" "/Windows/" "$tool" --move --dry-run /Windows/readme.txt /W
expect_offered "--list: an image path" "/Windows/" "$tool" --list /W
expect_offered "--mount: its modifiers" $'--nonempty\n--writable' "$tool" --mount photos --
expect_offered "--salvage: its modifiers" $'--json\n--overwrite' "$tool" --salvage rescued --
expect_offered "the long options of reading" $'--reg\n--registry' "$tool" --reg

# zsh at a terminal: each line typed, then Tab, leaves the line shown.
if command -v zsh >/dev/null; then
  zsh -n "$zsh_folder/_tarvolix" || fail "zsh completion: not valid zsh"
  lines=('tarvolix Backup.dat --cat /Wi'
    'tarvolix Backup.dat --cat /Windows/rea'
    'tarvolix -x "/My Documents/me'
    'tarvolix -r /My\ Documents/P'
    'tarvolix "other image.dat" -e /M'
    'tarvolix --extract / ph'
    'tarvolix --add loc'
    'tarvolix --vers'
    'tarvolix --json /Wi'
    'tarvolix --mount photos --non')
  expected='<tarvolix Backup.dat --cat /Windows/>
<tarvolix Backup.dat --cat /Windows/readme.txt >
<tarvolix -x "/My Documents/memo.txt" >
<tarvolix -r /My\ Documents/Photos >
<tarvolix "other image.dat" -e /My\ Documents/>
<tarvolix --extract / photos/>
<tarvolix --add local.txt >
<tarvolix --version >
<tarvolix --json /Windows/>
<tarvolix --mount photos --nonempty >'
  got=$(zsh -f "$zsh_driver" "$zsh_folder" "${lines[@]}" 2>&1)
  [ "$got" = "$expected" ] || fail "zsh: completed [$got], expected [$expected]"
else
  echo "SKIPPED: zsh completion: no zsh to check it"
  skipped=1
fi
finish completions
