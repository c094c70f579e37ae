// Rescans (F2 through AppState and the tree build, F7/F8 through
// Browser::rescanDirectory in rescan.cc) and what every scan of the browser
// shows: the scan window that lists each directory, the question when a key
// is pressed, and the message when the tree ends early.
//
// Module state: the scan window, held from scanStarted to scanFinished (a
// scan inside a scan keeps the one window).
#pragma once

#include <cstdint>

#include "tree/dir_tree.h"

// The tree's ProgressFn while the browser runs (rescan.cc): scanStarted
// opens the scan window, scanDirectory lists the walker's current directory
// in it, scanFinished closes it, scanKeyPressed asks "Abbrechen?" and
// returns 1 to stop.
int16_t scanProgress(DirTree* tree, int16_t event, DirWalker* walker);
// The same with English texts, installed after /e.
int16_t scanProgressEnglish(DirTree* tree, int16_t event, DirWalker* walker);
// The progress function of the browser's language and view: in the host
// view the scan window lists host names (scanDirectoryHostName), each in
// the window's 12 cells, a wider one as its end after "…".
ProgressFn scanProgressFor(bool english, bool hostView);
// The node of the directory the walker stands in, where a rescan inserts
// the entry it reports; -1 when the tree has none for it (a node that
// findPath gives must lie as deep as the directory below the base path).
int32_t rescanHolderOf(DirTree* tree, const DirWalker* walker);
// The message box that says the tree misses directories (a scan stopped at
// the node array's limit or for lack of memory).
void showIncomplete(bool english = false);
