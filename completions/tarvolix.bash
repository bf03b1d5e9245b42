# bash completion for tarvolix: the options and long options, local files where a local name
# is due, and paths inside the image, read from the image's own listing (tarvolix IMAGE -t).

# _tarvolix_unquoted WORD: WORD as the shell will pass it, for plain quoting ('...', "...", \ ).
_tarvolix_unquoted() {
  local word=$1
  case $word in
    \'*) word=${word#\'}; word=${word%\'} ;;
    \"*) word=${word#\"}; word=${word%\"} ;;
    *) word=${word//\\ / } ;;
  esac
  printf '%s' "$word"
}

# _tarvolix_image_paths TOOL IMAGE KIND CURRENT: COMPREPLY gets the image's paths that begin
# with CURRENT, one level at a time, in slash form (KIND folders: folders only).
_tarvolix_image_paths() {
  local tool=$1 image=$2 kind=$3 current=$4 line path rest
  local -A seen=()
  [ -f "$image" ] || return 0
  [ -n "$current" ] || current=/
  while IFS= read -r line; do
    case $line in *\\*) ;; *) continue ;; esac
    path=/${line#*\\}
    path=${path//\\//}
    [ "$path" = / ] && continue
    [ "$kind" = folders ] && [ "${path%/}" = "$path" ] && continue
    [ "${path#"$current"}" = "$path" ] && continue
    rest=${path#"$current"}
    [ -n "$rest" ] || continue
    # Only the next level: a deeper path stops after its next separator.
    case ${rest%/} in */*) rest=${rest%%/*}/ ;; esac
    path=$current$rest
    [ -n "${seen[$path]:-}" ] && continue
    seen[$path]=1
    COMPREPLY+=("$path")
  done < <("$tool" "$image" -t 2>/dev/null)
}

_tarvolix() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local tool=${COMP_WORDS[0]} image="" option="" operand=0 i word
  COMPREPLY=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=$(_tarvolix_unquoted "${COMP_WORDS[i]}")
    if [ -z "$option" ]; then
      case $word in
        -*) option=$word ;;
        *) image=$word ;;
      esac
    elif [ "${word#--}" = "$word" ]; then
      operand=$((operand + 1))
    fi
  done
  [ -n "$image" ] || image=${TARVOLIX:-Backup.dat}
  image=${image/#\~/$HOME}
  current=$(_tarvolix_unquoted "$current")

  if [ -z "$option" ]; then
    if [ "${current#-}" != "$current" ]; then
      mapfile -t COMPREPLY < <(compgen -W "-t -l -v -x -c -d -e -m -r -rf -h -? --registry
        --extract --add --move --attributes --cat --test --list --json --reg --salvage --mount
        --overwrite --dry-run --verbose --exclude --utf-8 --help --version" -- "$current")
    else
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$current")
    fi
    return 0
  fi

  local want=""
  case $option in
    --extract)
      case $operand in
        0) want=all ;;
        1) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$current") ;;
      esac
      [ "${current#--o}" != "$current" ] && COMPREPLY+=(--overwrite) ;;
    --add)
      case $operand in
        0) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$current") ;;
        1) want=folders ;;
      esac ;;
    --move) [ "$operand" -le 1 ] && want=all ;;
    --attributes | --cat | --list | --json) [ "$operand" -eq 0 ] && want=all ;;
    --reg)
      [ "$operand" -eq 0 ] && { compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$current"); }
      [ "${current#--r}" != "$current" ] && COMPREPLY+=(--reg-root) ;;
    --salvage)
      [ "$operand" -eq 0 ] && { compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$current"); }
      [ "${current#--}" != "$current" ] && mapfile -t -O ${#COMPREPLY[@]} COMPREPLY < <(compgen -W "--json --overwrite" -- "$current") ;;
    --mount)
      [ "$operand" -eq 0 ] && { compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$current"); }
      [ "${current#--}" != "$current" ] && mapfile -t -O ${#COMPREPLY[@]} COMPREPLY < <(compgen -W "--writable --nonempty" -- "$current") ;;
    --*) ;;
    -[xXdDeEcC]*) [ "$operand" -eq 0 ] && want=all ;;
    -[mMrR]*) [ "$operand" -eq 0 ] && want=folders ;;
  esac
  if [ -n "$want" ]; then
    _tarvolix_image_paths "$tool" "$image" "$want" "$current"
    # A folder is completed without a space after it, so that its contents can follow; the
    # paths are quoted as file names are.
    compopt -o filenames -o nospace 2>/dev/null
    if [ ${#COMPREPLY[@]} -eq 1 ] && [ "${COMPREPLY[0]%/}" = "${COMPREPLY[0]}" ]; then
      compopt +o nospace 2>/dev/null
    fi
  fi
  return 0
}
complete -F _tarvolix tarvolix
