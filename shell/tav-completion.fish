# Completion for tav in fish: option letters after -, / or +, and the whole
# words. Loaded from fish's vendor_completions.d, or by kiv --init fish | source.
complete -c tav -f -n 'string match -q -r -- "^[-/+]" (commandline -ct)' -a '(string sub -l 1 -- (commandline -ct))(string split " " "s r l f b p n c z e d h")'
complete -c tav -l help -d 'the help'
complete -c tav -l version -d 'the version'
