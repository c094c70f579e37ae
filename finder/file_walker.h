// FileWalker: the finder's iterator over the files below a start directory.
//
// It reads nothing ahead and sorts nothing: every call asks the platform's
// directory search for the next entry, so output can begin at once and memory
// grows with the depth of the tree only. The walk is depth-first and
// pre-order in directory order: a subdirectory's files come out where its
// entry is met, before the parent's later entries. Directories themselves,
// "." and ".." are never handed out; hidden and system files are.
//
// Every file met is first given a verdict (accept, or skip when it does not
// match the mask) and, with `useCallback`, presented to `callback`, which may
// keep, change or replace that verdict (abort ends the walk).
//
// One level per directory being searched: a FindRecord on `findStack` and the
// directory's path on `pathStack`. Both are linked lists of separately
// allocated nodes, so a record never moves while the platform searches with
// it. The walker owns the nodes; `release` frees them (also closing searches
// that did not run to their end), and so does the next `first`.
//
// Calling order: init, setStartDirectory, setMask, set the public flags and
// callback fields, first, then next until it returns false, then release.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The platform's find data: attribute, time, date, size and 8.3 name, plus the
// search state in `reserved`.
using FindRecord = FindData;

struct FileWalker;

// Verdicts exchanged with the callback. Any other nonzero value accepts.
enum WalkVerdict : int { walkAbort = 0, walkAccept = 1, walkSkip = 2 };

// Called for every file (never a directory) with the walker's verdict; the
// current file is `walker->current()` in `walker->currentPath()`.
using FileCallback = int (*)(FileWalker* walker, int verdict, void* argument);
// Called before the walk enters a subdirectory, so that a tree of
// directories without files can be stopped too; false ends the walk as
// walkAbort does.
using DirectoryCallback = bool (*)(FileWalker* walker);

struct FindNode {
  FindNode* below;
  FindRecord record;
};

struct PathNode {
  PathNode* below;
  char text[1];  // allocated at the path's exact length plus its NUL
};

struct FileWalker {
  // Paths handed to the platform (a directory, "*.*" and the NUL) stay within
  // this work buffer; a subdirectory whose path would not fit is not entered.
  static constexpr int kWorkBuffer = 260;
  // Longest directory path: room left for "*.*" and the NUL.
  static constexpr int kMaxPath = kWorkBuffer - 4;
  // Longest name part kept. A longer one (more than 257 characters that are
  // not stars, or a "**") matches no 8.3 name, and so does its cut form.
  static constexpr int kMaxMask = 515;
  static constexpr int16_t kNotStarted = -1;

  FindNode* findStack;  // top = the directory being searched
  PathNode* pathStack;  // parallel: its path, ending in "\" or ":"
  char fileMask[kMaxMask + 1];
  // The name part in the form of folded Linux names (foldUtf8Letters):
  // UTF-8 with its Latin-1 letters as capitals; "" when that is fileMask
  // itself (plain ASCII).
  char hostMask[3 * kMaxMask + 1];
  char startPath[kMaxPath + 1];
  // Set when a start directory or a mask's directory part was too long for
  // the work buffer: the walk then yields no files.
  bool startTooLong;
  int16_t status;  // 0 while a file is current, else the last search result
  bool selectByMask;
  bool recurse;
  bool useCallback;
  FileCallback callback;
  void* callbackArgument;
  DirectoryCallback directoryCallback;  // nullptr: none
  // What the searches fill in. typesOnly leaves time, date and size 0 and
  // saves the platform a look at every file; the finder asks for it when it
  // shows no lengths.
  FindDetail detail;

  // Start "\", recurse, no callback, no mask; allocates nothing.
  void init();
  // Empty gives "\"; a missing trailing "\" is added.
  void setStartDirectory(const char* directory);
  // The name part matches a file's DOS name (file_mask.h) or its host
  // name (Platform::findHostName) with its ASCII and Latin-1 letters
  // upper-cased; a mask in code page 437 (as the command line turns one that
  // it can) is matched in its UTF-8 form there.
  // Splits "c:\tools\*.exe" into the start directory c:\tools\ and the name
  // part *.EXE (letters a-z upper-cased); "c:*.txt" gives c: and *.TXT. Only
  // a "\" after the first character, or a ":" second, separates, so "\*.TXT"
  // and single characters are name parts as a whole. Sets selectByMask; an
  // empty mask changes nothing.
  void setMask(const char* mask);

  // Starts a new walk; true when a file is current.
  bool first();
  // Moves past the current file; true when a file is current. False once the
  // walk is over or before it started.
  bool next();
  // Pops every level. The walker can be started again afterwards.
  void release();

  // While a file is current: its record and the path of its directory (the
  // start directory followed by subdirectory names, each with a "\").
  const FindRecord* current() const { return &findStack->record; }
  // With `detail` typesOnly: fills in the current file's time, date and size
  // (Platform::findDetail), so a caller pays for them only where it needs
  // them. Nothing to do after a full search.
  void completeCurrent();
  const char* currentPath() const { return pathStack->text; }

 private:
  bool hostNameMatches(const FindRecord& record) const;
  bool pushLevel(const char* path);
  void popLevel(bool searchRunning);
  bool advance();
};
