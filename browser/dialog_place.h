// Dialogs that keep their place when the screen changes size.
//
// A dialog of text (the input line, the scan and delete logs) is a text
// buffer: it keeps what was written to it. Made with placedDialog its event
// function does nothing but place it again by its rule whenever the screen
// is resized, as the tree window fills the new screen; what it shows stays.
// The rule is static and outlives the window.
#pragma once

#include "kit/kit_window.h"

struct DialogPlace {
  // Moves `window` to where it belongs on a screen of `cols` x `rows`.
  void (*place)(KitWindow* window, int cols, int rows);
};

// A hidden text-buffer window of `cols` x `rows` cells on the current kit,
// placed by `rule`; nullptr when memory runs out.
KitWindow* placedDialog(const DialogPlace* rule, int cols, int rows, const char* name = nullptr);
