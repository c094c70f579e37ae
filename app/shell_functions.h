// The shell functions of shell/ (kiv.bash, kiv.zsh, kiv.fish), built into
// the program so that `kiv --init SHELL` prints the one for the user's shell
// whatever the install prefix: eval "$(kiv --init bash)" in ~/.bashrc, the
// same with zsh in ~/.zshrc, kiv --init fish | source in fish's config.fish.
#pragma once

// The function's text for "bash", "zsh" or "fish"; nullptr for any other
// name (also nullptr itself). The text is ASCII and lives for the whole run.
const char* shellFunction(const char* shell);
