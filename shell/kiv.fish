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
    set -l dir
    read -z dir <$file; or set dir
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
