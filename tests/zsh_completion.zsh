#!/usr/bin/env zsh
# Completes a line in an interactive zsh, as a user at a terminal would with Tab, and prints
# the line as completion leaves it: zsh runs in a pseudo-terminal (zpty), with compinit over
# the completion folder given, and a key bound to a widget that writes the buffer out.
# Usage: zsh_completion.zsh COMPLETION_FOLDER LINE...: each LINE is typed, then Tab, in turn.
emulate -L zsh
zmodload zsh/zpty || exit 2
folder=${1:a}
shift
out=$(mktemp)
trap 'rm -f $out; zpty -d completing 2>/dev/null' EXIT
zpty completing zsh -f -i || exit 2
zpty -w completing "PS1='' PS2='' RPS1=''; unsetopt zle_bracketed_paste beep"
zpty -w completing "fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D -d /dev/null"
zpty -w completing "zstyle ':completion:*' list-prompt ''; zstyle ':completion:*' menu no"
zpty -w completing "write-buffer() { print -r -- \"<\$BUFFER>\" >>${(q)out}; BUFFER=''; }"
zpty -w completing "zle -N write-buffer; bindkey '^X' write-buffer"
integer count=0
for line in "$@"; do
  zpty -w -n completing "$line"$'\t'$'\C-x'
  (( count++ ))
  # Each line is done once its buffer is written out; ten seconds at most.
  for (( i = 0; i < 100; i++ )); do
    (( $(wc -l <$out) >= count )) && break
    sleep 0.1
  done
done
cat $out
