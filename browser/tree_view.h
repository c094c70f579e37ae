// TreeView: the browser's main window, the drive's tree drawn one tree line
// per window line, and the cursor that a highlight bar marks.
//
// The window's data is the AppState, which holds the cursor and scroll
// state. The cursor rules come from TreeCursor (tree_cursor.h: pure, no
// screen); onEvent, paint and updateTitle here draw.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "browser/tree_cursor.h"
#include "kit/kit_window.h"

struct TreeView : TreeCursor {
  static constexpr int kMinColumns = 24;  // smallest inner width; rows: 2m + 3

  // The main window's event function: size requests keep the minimum size
  // and the cursor visible, paint requests draw, keys go to
  // Browser::handleKey and Esc or Enter then end the loop, and a new screen
  // size makes the window fill it (title line and path line included).
  static bool onEvent(KitWindow* window, KitEvent* event);

  // Draws window lines first..last and sets the path of the current node as
  // the border's status text.
  static void paint(KitWindow* window, int first, int last);
  // "KIV V2.22g (C:)" with the loaded drive's letter.
  static void updateTitle(KitWindow* window);
};
