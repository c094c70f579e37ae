// TreeCursor: the cursor rules of the tree window, the model half of
// TreeView (tree_view.h draws).
//
// The cursor and scroll state live in the AppState (currentNode, cursorLine,
// barColumn, barWidth, topLine, leftColumn, viewFlags). Every rule is a pure
// function of the AppState and its tree, given the window's inner size in
// rows and columns; none touches a screen, so the tests run them without a
// window kit.
//
// Columns are text columns of the rendered tree line, lines tree lines, both
// from 0. barColumn can be "negative" (stored as its 16-bit two's complement)
// when the bar's widening exceeds the first name's column; drawing clips it.
#pragma once

#include <cstdint>

#include "app/app_state.h"

struct TreeCursor {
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

  static int margin(const AppState* app) { return (app->viewFlags & viewMarginMask) >> viewMarginShift; }
  static int widening(const AppState* app) { return (app->viewFlags & viewBarWidenMask) >> viewBarWidenShift; }
};
