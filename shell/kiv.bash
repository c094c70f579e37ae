# kiv as a bash function. A program cannot change the directory of the shell
# that started it, so kiv writes the directory it chose to the file named by
# KIV_CWD_FILE and this function changes there. The file holds the path and
# one NUL byte: `read -d ''` takes everything before the NUL unchanged (also
# newlines and bytes that are not UTF-8), and a file without it hands nothing
# over. The program itself is found on PATH. Install: add this line to ~/.bashrc
#   eval "$(kiv --init bash)"
# (or source the installed file, /usr/share/kiv/kiv.bash in the package).
kiv() {
  local file dir rc trapped
  file=$(command mktemp "${TMPDIR:-/tmp}/kiv.XXXXXX") || return 1
  # With SIGINT trapped, bash goes on with this function when Ctrl-C ends kiv,
  # so the file goes then too; the caller's own trap comes back afterwards.
  trapped=$(trap -p INT)
  trap 'command rm -f -- "$file"' INT
  KIV_CWD_FILE=$file command kiv "$@"
  rc=$?
  IFS= read -r -d '' dir <"$file" || dir=
  command rm -f -- "$file"
  if [ -n "$trapped" ]; then eval "$trapped"; else trap - INT; fi
  case $dir in
    /*) [ "$dir" = "$PWD" ] || cd -- "$dir" || return ;;
  esac
  return $rc
}
