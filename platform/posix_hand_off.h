// The hand-off file: how kiv tells its shell function which directory to
// change to (a process cannot change its shell's directory). The file named by
// KIV_CWD_FILE receives the host path followed by exactly one NUL byte and
// nothing else. A host path never holds a NUL, so the shell functions read up
// to the first NUL and take what they read unchanged: newlines (also trailing
// ones), blanks, leading dashes, quotes, `$(...)` and bytes that are not UTF-8
// all survive, and nothing of the name is ever run. A file without the NUL
// (empty, or from an older kiv) hands nothing over.
#pragma once

#include <string>

// Writes `dir` and the NUL into `file`; an empty `dir` leaves the file
// empty (nothing is handed over). The file is opened without following
// a symbolic link and without blocking, and only a regular file (existing or
// created with mode 0600) is written: a link, FIFO, device or directory is
// refused. Any failure prints one line on standard error and returns false;
// a write that failed half-way leaves the file empty.
// The message is English with `english`, else German.
bool writeHandOffFile(const char* file, const std::string& dir, bool english);

// For a run that chose no directory: when standard input is a terminal that
// has hung up, it hands nothing over, as the shell that would read the file
// goes with its terminal (and what is left to hand over, after the Esc that
// a hang-up reads as, is the directory the shell stands in): `file` is
// removed (when it is a regular file) and the result is true. False, and
// nothing done, otherwise.
bool dropHandOffAfterHangUp(const char* file);

// From now on a signal that ends the process removes the hand-off file
// that KIV_CWD_FILE names, while it is the regular file found now (the
// shell functions' temporary file): a run cut short hands nothing over,
// and leaves nothing behind when the shell that would remove the file has
// gone, as it goes with a terminal that is closed. kiv calls it first.
void removeHandOffFileOnSignal();

// The one line kiv prints on standard error when it changed the directory
// but no hand-off file is set: the shell function is needed, and the line
// that installs it for the user's shell (`shellPath`, from $SHELL; bash when
// it is none of bash, zsh and fish).
std::string shellFunctionHint(const char* shellPath, bool english);
