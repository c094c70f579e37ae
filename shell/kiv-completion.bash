# Completion for kiv and tav in bash. kiv completes directory names from the
# stored trees of every drive (kiv --complete reads only tree files), option
# words after /, - or +, and the shells after --init; tav completes its
# option letters. Loaded by bash-completion from its completions directory,
# or with the function by eval "$(kiv --init bash)".
_kiv() {
  local cur=${COMP_WORDS[COMP_CWORD]} IFS=$'\n'
  if [ "${COMP_WORDS[COMP_CWORD-1]}" = --init ]; then
    mapfile -t COMPREPLY < <(compgen -W $'bash\nzsh\nfish' -- "$cur")
    return
  fi
  case $cur in
    --*) mapfile -t COMPREPLY < <(compgen -W $'--help\n--version\n--init\n--' -- "$cur") ;;
    [-/+]*) mapfile -t COMPREPLY < <(compgen -W "$(printf -- "${cur:0:1}%s\n" r s h bw e i f l n m u drv 25 43 50)" -- "$cur") ;;
    *)
      # DOS names may hold $ ` ( ) & ! and the like: each is quoted for the
      # command line it goes into.
      local name quoted
      COMPREPLY=()
      while IFS= read -r name; do
        printf -v quoted %q "$name"
        COMPREPLY+=("$quoted")
      done < <(command kiv --complete "$cur" 2>/dev/null)
      ;;
  esac
}
_tav() {
  local cur=${COMP_WORDS[COMP_CWORD]} IFS=$'\n'
  case $cur in
    --*) mapfile -t COMPREPLY < <(compgen -W $'--help\n--version\n--' -- "$cur") ;;
    [-/+]*) mapfile -t COMPREPLY < <(compgen -W "$(printf -- "${cur:0:1}%s\n" s r l f b p n c z e d h)" -- "$cur") ;;
    *) COMPREPLY=() ;;
  esac
}
complete -F _kiv kiv
complete -F _tav tav
