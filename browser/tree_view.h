// TreeView: the browser's main window, the drive's tree drawn one tree line
// per window line, and the cursor that a highlight bar marks.
//
// The cursor and scroll state live in the AppState (currentNode, cursorLine,
// barColumn, barWidth, topLine, leftColumn, viewFlags); the window's data is
// that AppState. The cursor rules (setCurrent to pageDown) are pure functions
// of the AppState and its tree, given the window's inner size, and touch no
// screen; onEvent, paint and updateTitle draw.
//
// Columns are text columns of the rendered tree line, lines tree lines, both
// from 0. barColumn can be "negative" (stored as its 16-bit two's complement)
// when the bar's widening exceeds the first name's column; drawing clips it.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "kit/kit_window.h"

struct TreeView {
  static constexpr int kMinColumns = 24;  // smallest inner width; rows: 2m + 3

  // The main window's event function: size requests keep the minimum size
  // and the cursor visible, paint requests draw, keys go to
  // Browser::handleKey and Esc or Enter then end the loop, and a new screen
  // size makes the window fill it (title line and path line included).
  static bool onEvent(KitWindow* window, KitEvent* event);

  // Makes node i current without scrolling; false (no change) when i is not
  // a node or there is no tree.
  static bool setCurrent(AppState* app, int32_t i);
  // setCurrent(i), then the visibility rule for a window of rows x columns.
  static bool moveTo(AppState* app, int32_t i, int rows, int columns);
  static void keepVisible(AppState* app, int rows, int columns);
  // Scrolls the cursor line to the middle; true when topLine changed.
  static bool center(AppState* app, int rows);

  // Cursor keys; true when a node was set (pageUp/pageDown also when they
  // stay on a first or last child with their wrap bit clear).
  static bool up(AppState* app, int rows, int columns);
  static bool down(AppState* app, int rows, int columns);
  static bool left(AppState* app, int rows, int columns);
  static bool right(AppState* app, int rows, int columns);
  static bool home(AppState* app, int rows, int columns);
  static bool pageUp(AppState* app, int rows, int columns);
  static bool pageDown(AppState* app, int rows, int columns);

  // Draws window lines first..last and sets the path of the current node as
  // the border's status text.
  static void paint(KitWindow* window, int first, int last);
  // "KIV V2.22g (C:)" with the loaded drive's letter.
  static void updateTitle(KitWindow* window);

  static int margin(const AppState* app) { return (app->viewFlags & viewMarginMask) >> viewMarginShift; }
  static int widening(const AppState* app) { return (app->viewFlags & viewBarWidenMask) >> viewBarWidenShift; }
};
