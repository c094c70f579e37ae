# kiv as a fish function. A program cannot change the directory of the shell
# that started it, so kiv writes the directory it chose to the file named by
# KIV_CWD_FILE and this function changes there. The program itself is found
# on PATH. Installed into fish's vendor_functions.d it loads by itself; from a
# source tree: source /path/to/repo/shell/kiv.fish
function kiv --description 'Jump to a directory by name, or browse the directory tree'
    set -l file (mktemp -t kiv.XXXXXX); or return 1
    env KIV_CWD_FILE=$file kiv $argv
    set -l rc $status
    set -l dir (cat $file)
    rm -f -- $file
    if test -n "$dir"; and test "$dir" != "$PWD"
        cd $dir; or return
    end
    return $rc
end
