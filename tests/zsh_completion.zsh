#!/usr/bin/env zsh
# Completes a line in an interactive zsh, as a user at a terminal would with Tab, and prints
# the line as completion leaves it: zsh runs in a pseudo-terminal (zpty), with compinit over
# the completion folder given, and a key bound to a widget that writes the buffer out.
# Usage: zsh_completion.zsh COMPLETION_FOLDER LINE...: each LINE is typed, then Tab, in turn.
emulate -L zsh
zmodload zsh/zpty || exit 2
folder=${1:a}
shift
home=$(mktemp -d)
out=$home/buffers
: >$out
trap 'zpty -d completing 2>/dev/null; rm -rf $home' EXIT
# The driven shell keeps no history: none is read, and none written on exit (an interactive
# zsh saves its history by writing a new file and renaming it over HISTFILE, whatever that
# names). Its home and ZDOTDIR are a folder of its own.
zpty completing env -u HISTFILE HOME=$home ZDOTDIR=$home zsh -f -i || exit 2
zpty -w completing "unset HISTFILE; SAVEHIST=0; HISTSIZE=0; setopt no_hist_save_by_copy"
zpty -w completing "PS1='' PS2='' RPS1=''; unsetopt zle_bracketed_paste beep"
zpty -w completing "fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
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
