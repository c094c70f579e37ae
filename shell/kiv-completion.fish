# Completion for kiv in fish: directory names from the stored trees of every
# drive (kiv --complete reads only tree files, no drive is scanned), option
# letters after -, / or + (names there only after --, as a name that begins
# with - would be taken for options), the whole words, and the shells after
# --init. Loaded from fish's vendor_completions.d, or with the function by
# kiv --init fish | source.
complete -c kiv -f -n 'not string match -q -r -- "^[-/+]" (commandline -ct); or contains -- -- (commandline -opc)' -a '(command kiv --complete (commandline -ct) 2>/dev/null)'
complete -c kiv -f -n 'string match -q -r -- "^[-/+]" (commandline -ct); and not contains -- -- (commandline -opc)' -a '(string sub -l 1 -- (commandline -ct))(string split " " "r s h bw e i f l n m u drv 25 43 50")'
complete -c kiv -f -l help -d 'the help'
complete -c kiv -f -l version -d 'the version'
complete -c kiv -f -x -l init -a 'bash zsh fish' -d 'print the shell function'
