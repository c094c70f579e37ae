# kiv as a zsh function. A program cannot change the directory of the shell
# that started it, so kiv writes the directory it chose to the file named by
# KIV_CWD_FILE and this function changes there. The file holds the path and
# one NUL byte: `read -d ''` takes everything before the NUL unchanged (also
# newlines and bytes that are not UTF-8), and a file without it hands nothing
# over. The program itself is found on PATH. Install: add this line to ~/.zshrc
#   eval "$(kiv --init zsh)"
# (or source the installed file, /usr/share/kiv/kiv.zsh in the package).
kiv() {
  # localtraps: the INT trap below (which removes the file when Ctrl-C ends
  # kiv) gives way to the caller's own when the function returns.
  setopt localoptions localtraps
  local file dir rc level=$ZSH_SUBSHELL
  file=$(command mktemp "${TMPDIR:-/tmp}/kiv.XXXXXX") || return 1
  trap 'command rm -f -- "$file"' INT
  # Ctrl-Z stops this whole function, and after fg zsh runs the rest of it
  # in a subshell, where a cd would be lost: there the file is left to the
  # shell itself, which changes there at its next prompt (__kiv_resume).
  typeset -g __kiv_file=$file
  KIV_CWD_FILE=$file command kiv "$@"
  rc=$?
  (( ZSH_SUBSHELL > level )) && return $rc
  unset __kiv_file
  # (After Ctrl-C the trap has removed the file: no message for that.)
  # Read only while it is still ours: kiv removes it when a signal ends it,
  # and then anyone may make a file of that name in a shared TMPDIR.
  { [[ -O $file ]] && IFS= read -r -d '' dir <"$file" } 2>/dev/null || dir=
  command rm -f -- "$file"
  if [[ $dir == /* && $dir != "$PWD" ]]; then
    cd -- "$dir" || return
  fi
  return $rc
}

# Before each prompt while a stopped kiv is pending: once it has ended, its
# directory (nothing when it wrote none and no job is left).
__kiv_resume() {
  local rc=$? dir
  [[ -n ${__kiv_file-} ]] || return $rc
  if { [[ -O $__kiv_file ]] && IFS= read -r -d '' dir <"$__kiv_file" } 2>/dev/null || (( ${#jobstates} == 0 )); then
    command rm -f -- "$__kiv_file"
    unset __kiv_file
    [[ $dir == /* && $dir != "$PWD" ]] && cd -- "$dir"
  fi
  return $rc
}
zmodload zsh/parameter
(( ${precmd_functions[(I)__kiv_resume]} )) || precmd_functions+=(__kiv_resume)

# Opt-in: with KIV_LEARN set before this function is installed, every change
# of directory tells kiv the new one (kiv /l), which adds it to the stored
# tree when the tree lacks it and writes nothing otherwise.
if [[ -n ${KIV_LEARN-} ]]; then
  __kiv_learn() { KIV_CWD_FILE='' command kiv /l </dev/null >/dev/null 2>&1 }
  autoload -Uz add-zsh-hook
  add-zsh-hook chpwd __kiv_learn
fi
