# kiv as a fish function. A program cannot change the directory of the shell
# that started it, so kiv writes the directory it chose to the file named by
# KIV_CWD_FILE and this function changes there. The file holds the path and
# one NUL byte: `read -z` takes everything before the NUL unchanged (also
# newlines and bytes that are not UTF-8). The program itself is found on PATH.
# Install: add this line to ~/.config/fish/config.fish
#   kiv --init fish | source
# (the package also puts this file into fish's vendor_functions.d).
function kiv --description 'Jump to a directory by name, or browse the directory tree'
    set -l file (command mktemp -t kiv.XXXXXX); or return 1
    # Ctrl-C ends this function together with kiv; __kiv_drop_cwd_file then
    # removes the file after the command line.
    set -g __kiv_cwd_file $file
    KIV_CWD_FILE=$file command kiv $argv
    set -l rc $status
    # Stopped by Ctrl-Z: fish goes on with this function while kiv waits for
    # fg, and kiv writes the file when it ends. The prompt after that changes
    # there (__kiv_resume).
    if not test -s $file; and jobs -l 2>/dev/null | string match -q -r '\tstopped\t.*command kiv'
        set -g __kiv_stopped_file $file
        set -g __kiv_stopped_pid (jobs -l -p)
        set -e __kiv_cwd_file
        return $rc
    end
    set -l dir
    # (kiv removes the file itself when a signal ends it; read only while it
    # is still ours: then anyone may make a file of that name in TMPDIR.)
    test -f $file; and test -O $file; and read -z dir <$file; or set dir
    __kiv_drop_cwd_file
    if string match -q -- '/*' "$dir"; and test "$dir" != "$PWD"
        cd $dir; or return
    end
    return $rc
end

function __kiv_drop_cwd_file --on-event fish_postexec
    if set -q __kiv_cwd_file
        command rm -f -- $__kiv_cwd_file
        set -e __kiv_cwd_file
    end
end

# Before each prompt while a stopped kiv is pending: once it has ended, its
# directory.
function __kiv_resume --on-event fish_prompt
    set -q __kiv_stopped_file; or return
    contains -- $__kiv_stopped_pid (jobs -p 2>/dev/null); and return
    set -l dir
    test -f $__kiv_stopped_file; and test -O $__kiv_stopped_file; and read -z dir <$__kiv_stopped_file; or set dir
    command rm -f -- $__kiv_stopped_file
    set -e __kiv_stopped_file __kiv_stopped_pid
    if string match -q -- '/*' "$dir"; and test "$dir" != "$PWD"
        cd $dir
    end
end

# Opt-in: with KIV_LEARN set before this function is installed, every change
# of directory tells kiv the new one (kiv /l), which adds it to the stored
# tree when the tree lacks it and writes nothing otherwise.
if set -q KIV_LEARN
    function __kiv_learn --on-variable PWD
        KIV_CWD_FILE='' command kiv /l </dev/null >/dev/null 2>&1
    end
end
