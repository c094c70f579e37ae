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
  local file dir rc
  file=$(command mktemp "${TMPDIR:-/tmp}/kiv.XXXXXX") || return 1
  trap 'command rm -f -- "$file"' INT
  KIV_CWD_FILE=$file command kiv "$@"
  rc=$?
  IFS= read -r -d '' dir <"$file" || dir=
  command rm -f -- "$file"
  if [[ $dir == /* && $dir != "$PWD" ]]; then
    cd -- "$dir" || return
  fi
  return $rc
}
