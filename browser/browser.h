// Browser: kiv's full-screen tree browser on the window kit (`kit()`).
//
// `Browser::run` opens the screen, installs the FAIL/RETRY prompt for
// critical errors, shows the tree window (TreeView) until Esc or Enter, and
// restores the screen. The program installs the curses kit before calling
// it, tests a MemoryKit.
//
// Screen-mode state (the line mode found at start, the one requested, the
// hardware cursor) is kept in this file's static state between openScreen
// and closeScreen; the browser runs once per program start.
#pragma once

#include <cstdint>

#include "kit/kit_window.h"

struct AppState;
struct DirTree;
struct DirWalker;

struct Browser {
  // False when left with Esc (or when there is no display to run on), true
  // after Enter: the directory of currentNode is then current. Enter on a
  // directory that cannot be entered (app/enter_node.h) does not leave: the
  // status line says why.
  static bool run(AppState* app, int32_t startNode);
  // Runs the command of a key typed in the tree window and repaints the
  // window when the command asks for it. Esc and Enter have no command.
  static void handleKey(KitWindow* window, uint16_t key);

  // The commands behind F7/F8, F6 and Ctrl-Del (rescan.cc, print_tree.cc,
  // delete_command.cc). rescanDirectory returns true (repaint);
  // deleteCurrent true when the deletion ran and the tree changed.
  static bool rescanDirectory(KitWindow* window, bool withSubdirectories);
  static void printTree(KitWindow* window);
  static bool deleteCurrent(KitWindow* window);
};

// The tree's ProgressFn while the browser runs (rescan.cc): scanStarted
// opens the scan window, scanDirectory lists the walker's current directory
// in it, scanFinished closes it, scanKeyPressed asks "Abbrechen?" and
// returns 1 to stop.
int16_t scanProgress(DirTree* tree, int16_t event, DirWalker* walker);
// The same with English texts, installed after /e.
int16_t scanProgressEnglish(DirTree* tree, int16_t event, DirWalker* walker);
// The message box that says the tree misses directories (a scan stopped at
// the node array's limit or for lack of memory).
void showIncomplete(bool english = false);

// Requested line mode: 0 = 25, 1 = 43, 2 = 50 lines, anything else keeps the
// mode found. False when the display cannot be opened.
bool openScreen(int requested);
// Back to the line mode found, display closed, hardware cursor restored.
void closeScreen();

// The critical-error prompt while the browser runs: mode 1 shows `message`
// with " FAIL | RETRY " (RETRY preselected; F or R choose at once) and
// returns 1 FAIL, 2 RETRY, 0 Esc; other modes show nothing and return 0.
int failRetryPrompt(const char* message, int mode);

// The colour set for a display: colour, or monochrome with /bw (viewFlags
// bit 14) or fewer than 16 colours.
void chooseColours(AppState* app, bool fewColours);
