// Browser: kiv's full-screen tree browser on the window kit (`kit()`).
//
// `Browser::run` opens the screen, installs the FAIL/RETRY prompt for
// critical errors, shows the tree window (TreeView) until Esc or Enter, and
// restores the screen. The program installs the curses kit before calling
// it, tests a MemoryKit.
//
// Screen-mode state (the line mode found at start, the one requested, the
// hardware cursor) is kept in screen.cc's static state between openScreen
// and closeScreen; the browser runs once per program start.
//
// Where each part lives:
//   browser.cc         run, the colour sets, the FAIL/RETRY prompt
//   key_commands.cc    handleKey: every key of the tree window and the
//                      commands without a file of their own (F1 help, F2
//                      rescan of the drive, F3 drive, F4 and typing search,
//                      F5 rename, Ins new directory, Tab, window keys)
//   rescan.cc          rescanDirectory (F7, F8) and the scan window (rescan.h)
//   print_tree.cc      printTree (F6, print_tree.h)
//   delete_command.cc  deleteCurrent (Ctrl-Del, delete_command.h)
//   statistics.cc      F9, F10 (statistics.h)
//   tree_view.cc       drawing the tree window (tree_view.h); its cursor
//                      rules are pure, in tree_cursor.cc (tree_cursor.h)
//   message_box.cc, input_line.cc, dialog_place.cc  the dialogs
//   screen.cc          openScreen, closeScreen
#pragma once

#include <cstdint>

#include "kit/kit_window.h"

struct AppState;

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
