#!/usr/bin/env bash
# What reaches a terminal (a pseudo-terminal through script(1)): names holding bidirectional
# controls and escape sequences in the listings, --json and the messages, a local name in
# --add's message, and --reg, which a terminal is not given. A pipe still gets every byte.
# Usage: terminal_output.sh TOOL SAMPLE_IMAGE MAKE_NAMED_IMAGE
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
tool=$(absolute "$1")
sample=$(absolute "$2")
maker=$(absolute "$3")
need_tools "terminal output" script od
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C.UTF-8
checks=0

rlo=$'\xe2\x80\xae'  # U+202E, which shows "bidi<RLO>gnp.exe" as "bidiexe.png"
esc=$'\033'
printf '%s\n' "bidi${rlo}gnp.exe" "lri"$'\xe2\x81\xa6'"x" "e${esc}[31mred" >names
"$maker" named.dat names || exit 1
cp "$sample" Backup.dat
mkdir add
: >"add/e${esc}]0;T"$'\a'"x"

# on_terminal COMMAND...: the tool's output and messages as a terminal gets them, CRs dropped.
on_terminal() {
  local line="\"$tool\""
  for argument in "$@"; do line+=" '$argument'"; done
  script -qec "$line" /dev/null </dev/null | tr -d '\r'
}
# shows NAME TEXT PATTERN: TEXT holds PATTERN (a fixed string) and no raw control of those.
shows() {
  checks=$((checks + 1))
  case $2 in
    *"$rlo"* | *$'\xe2\x81\xa6'* | *"$esc"*) fail "$1: a control reached the terminal" ;;
    *"$3"*) ;;
    *) fail "$1: no '$3' in: $(printf '%s' "$2" | od -An -c | head -c 300)" ;;
  esac
}

for command in -t -l --list; do
  out=$(on_terminal named.dat "$command")
  shows "$command" "$out" 'bidi?gnp.exe'
  shows "$command" "$out" 'lri?x'
  shows "$command" "$out" 'e?[31mred'
done
out=$(on_terminal named.dat --json)
shows "--json" "$out" 'bidi\u202egnp.exe'
shows "--json" "$out" 'e\u001b[31mred'
out=$(on_terminal named.dat -x "\\bidi${rlo}gnp.exe\\x")
shows "a message naming an image path" "$out" 'bidi?gnp.exe'
out=$(on_terminal --add add '\New')
shows "--add naming a local file" "$out" "add/e?]0;T?x"
out=$(on_terminal --reg)
shows "--reg on a terminal" "$out" "not shown on a terminal"

# A pipe gets the names' own bytes.
checks=$((checks + 1))
"$tool" named.dat -t | grep -qF "bidi${rlo}gnp.exe" || fail "-t to a pipe lost the name's bytes"

echo "terminal output: $checks checks, $failures failures"
[ "$failures" -eq 0 ]
