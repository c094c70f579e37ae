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
  if [ -n "$trapped" ]; then eval "$trapped"; else trap - INT; fi
  # Stopped by Ctrl-Z (128 + SIGTSTP, SIGTTIN or SIGTTOU): bash goes on with
  # this function while kiv waits for fg, and kiv writes the file when it
  # ends. The prompt after that changes there (__kiv_resume).
  if [ "$rc" -ge 148 ] && [ "$rc" -le 150 ] && __kiv_job=$(jobs -p %+ 2>/dev/null) && [ -n "$__kiv_job" ]; then
    __kiv_file=$file
    case ";${PROMPT_COMMAND-}" in
      *';__kiv_resume;'*) ;;
      *) PROMPT_COMMAND="__kiv_resume;${PROMPT_COMMAND-}" ;;
    esac
    return $rc
  fi
  # (kiv removes the file itself when a signal ends it: no message for that.
  # Read only while it is still ours: once removed, anyone may make a file
  # of that name in a shared TMPDIR.)
  { [ -O "$file" ] && IFS= read -r -d '' dir <"$file"; } 2>/dev/null || dir=
  command rm -f -- "$file"
  case $dir in
    /*) [ "$dir" = "$PWD" ] || cd -- "$dir" || return ;;
  esac
  return $rc
}

# At each prompt while a stopped kiv is pending: once it has ended, its
# directory, then the hook leaves PROMPT_COMMAND again. The status stays.
__kiv_resume() {
  local rc=$? dir
  if [ -n "${__kiv_file-}" ] && ! kill -0 "$__kiv_job" 2>/dev/null; then
    { [ -O "$__kiv_file" ] && IFS= read -r -d '' dir <"$__kiv_file"; } 2>/dev/null || dir=
    command rm -f -- "$__kiv_file"
    unset __kiv_file __kiv_job
    PROMPT_COMMAND=${PROMPT_COMMAND/__kiv_resume;/}
    case $dir in
      /*) [ "$dir" = "$PWD" ] || cd -- "$dir" || return $rc ;;
    esac
  fi
  return $rc
}

# Opt-in: with KIV_LEARN set before this function is installed, every prompt
# after a change of directory tells kiv the directory (kiv /l), which adds it
# to the stored tree when the tree lacks it and writes nothing otherwise.
if [ -n "${KIV_LEARN-}" ]; then
  __kiv_learn() {
    local rc=$?
    if [ "$PWD" != "${__kiv_learned-}" ]; then
      __kiv_learned=$PWD
      KIV_CWD_FILE='' command kiv /l </dev/null >/dev/null 2>&1
    fi
    return $rc
  }
  case ";${PROMPT_COMMAND-};" in
    *";__kiv_learn;"*) ;;
    *) PROMPT_COMMAND="__kiv_learn${PROMPT_COMMAND:+;$PROMPT_COMMAND}" ;;
  esac
fi
