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
bool writeHandOffFile(const char* file, const std::string& dir, bool english = false);

// The one line kiv prints on standard error when it changed the directory
// but no hand-off file is set: the shell function is needed, and the line
// that installs it for the user's shell (`shellPath`, from $SHELL; bash when
// it is none of bash, zsh and fish).
std::string shellFunctionHint(const char* shellPath, bool english = false);
