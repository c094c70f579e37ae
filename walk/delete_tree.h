// Subtree deletion: removes a directory with all its files (read-only,
// hidden and system ones included) and all its subdirectories.
//
// Two walks with a DirWalker: the first empties every directory of files (one
// wildcard delete per directory, then file by file for what resisted), the
// second removes the directories bottom-up; finally the directory itself is
// removed from its parent. A directory known to be empty is looked at by
// neither walk: it is only removed (see deleteTree). Progress, the keyboard abort and every removed
// directory are reported through the caller's event function.
//
// Neither walk enters a directory where another file system is mounted
// (DirWalker::oneFileSystem): what is mounted there keeps every file, and the
// directory itself and its ancestors stay (reported as not removed).
//
// The walks move the process: afterwards the current directory is the
// deleted directory's parent (after a complete run) or the directory itself
// (after an abort). Not reentrant; single-threaded.
#pragma once

#include <cstdint>

struct EmptyDirs;
struct PathBuf;

// Event codes. `keyPressed` is the only one whose result counts.
enum DeleteEvent : int16_t {
  keyPressed = 8,             // a key is waiting (not read); result 0 = abort
  deleteStarted = 100,        // no text
  deleteFinished = 101,       // no text; also after an abort
  deletingFiles = 102,        // the directory, composed with a trailing "\"
  filesNotDeleted = 103,      // same directory: some of its files resisted
  filesDeleted = 104,         // same directory: it holds no more files
  removingDirectory = 105,    // full path: the parent's composed text + name
  directoryNotRemoved = 106,  // full path, or the top directory's bare name
  directoryRemoved = 107,     // full path, or the top directory's bare name
};

// The caller's event function: the code, its text (nullptr for none) and the
// value given to deleteTree (the browser passes its application record). For
// the top directory's bare name the process stands in its parent.
using DeleteEventFn = int16_t (*)(int16_t event, const char* text, void* value);

// Deletes the directory that `path` names and everything below it. 1 when the
// deletion ran to its end (files or directories that resisted are reported
// through 103 and 106 only), 0 after an abort through keyPressed, when the
// parent cannot be entered for the final removal, or when it cannot start
// (nothing is deleted and no event sent then; this includes a directory
// whose composed text would not fit PathBuf::compose's 255 characters, since
// the cut text names an ancestor). The root of a drive (depth 0)
// is never deleted: 1 without any event. `path` itself is moved to the parent
// for the final removal. `event` may be nullptr.
//
// `known`, when given, holds directories of the subtree a walk found empty
// before (walk/empty_dirs.h; the browser's count gathers them), and the
// deletion adds those its first walk finds empty; without it the deletion
// gathers its own. Neither walk enters such a directory: it is removed
// straight away, with the events a directory found empty gets (105 then
// comes right after the removal). One that refuses because something came
// into it meanwhile is deleted then as a subtree of its own, its files
// first (unless the deletion was stopped), and removed as any other.
int deleteTree(PathBuf* path, DeleteEventFn event, void* value, EmptyDirs* known = nullptr);

// Deletes every file of the current directory. 1 when none remains.
int deleteFilesHere();

// 1 when the current directory still holds a file (attribute set 27h).
int filesRemain();
