// The one translation of host errors (errno) into what DOS reports.
#pragma once

// What kind of operation failed; the same errno means different things to
// DOS depending on it (a missing entry is "file not found" to an open and
// "path not found" to a change of directory).
enum class HostOp {
  lookup,    // resolving or changing into a directory, listing one
  openFile,  // opening an existing file, reading its attributes
  create,    // creating a file, directory or new name
  remove,    // deleting a file, removing a directory, renaming
  read,      // file data
  write,     // file data
};

struct HostError {
  int dosError;      // the DOS error code to return (when not critical)
  int criticalCode;  // -1, or the INT 24h code to raise (0 write protect, 2 not ready, 10 write, 11 read fault)
};

// Requires: err != 0.
HostError hostError(int err, HostOp op);

// A few words for a message about `err` (UTF-8): German, or English with
// `english`, for the failures of writing a file a user can act on (a full
// disk, a read-only one, no permission); the host's own text for others.
const char* hostErrorText(int err, bool english);
