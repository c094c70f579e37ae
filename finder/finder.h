// The tav run: options, walk, the normal listing, the fuzzy listing.
//
// Everything goes to the platform's standard output; keys come from the
// platform's keyboard. Requires: setPlatform was called.
#pragma once

struct FileWalker;

// One whole run of `tav` with these arguments (argv[0] is the program name).
// Returns the exit status: 1 after the help (asked for, or no mask), else 0,
// also when nothing matched or the user pressed ESC.
int runFinder(int argc, char** argv);

// The walker's per-file callback: records the file in the fuzzy context
// `argument` (when there is one), then polls the keyboard: ESC writes
// "abort..." and ends the walk; another key is read and ignored. Otherwise the
// verdict passes unchanged.
int checkFoundFile(FileWalker* walker, int verdict, void* argument);
