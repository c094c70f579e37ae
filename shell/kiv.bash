# kiv as a bash function. A program cannot change the directory of the shell
# that started it, so kiv writes the directory it chose to the file named by
# KIV_CWD_FILE and this function changes there. The program itself is found
# on PATH. Install: add this line to ~/.bashrc
#   source /usr/local/share/kiv/kiv.bash
kiv() {
  local file rc dir
  file=$(mktemp "${TMPDIR:-/tmp}/kiv.XXXXXX") || return 1
  KIV_CWD_FILE=$file command kiv "$@"
  rc=$?
  dir=$(<"$file")
  rm -f -- "$file"
  if [ -n "$dir" ] && [ "$dir" != "$PWD" ]; then
    cd -- "$dir" || return
  fi
  return $rc
}
