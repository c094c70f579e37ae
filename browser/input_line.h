// inputLine: the browser's one-line input dialog, and normalizeName, which
// makes a typed text usable as a DOS name.
//
// The dialog is a small centred box with a prompt and an edit field of 13
// visible cells that holds at most 12 characters (a DOS 8.3 name). The field
// starts in insert mode with the cursor on the first character.
//
// Static result buffer: the text inputLine returns (64 bytes, or the
// field's capacity where that is larger), overwritten by the next input
// line.
#pragma once

#include <cstdint>

// The edit field's model: text, cursor, scroll position and mode, changed by
// keys. Positions count characters; 0 is before the first.
struct EditField {
  static constexpr int kWidth = 13;     // visible cells
  static constexpr int kCapacity = 13;  // bytes, the terminator included
  // The host view's names: as long as a host name may be.
  static constexpr int kHostCapacity = 256;

  int capacity = kCapacity;  // bytes, the terminator included (reset sets it)
  char text[kHostCapacity];
  int length;
  int cursor;
  int scroll;      // first character shown
  bool overwrite;  // false = insert

  // Empty field, or `initial` cut to capacity - 1 (12) characters; cursor
  // and scroll 0.
  void reset(const char* initial, int capacity = kCapacity);
  // Applies an editing key (Backspace, Del, Left, Right, Home, End, Ins, or a
  // key whose character is 32 or more); true when the text or the scroll
  // position changed and the field must be redrawn.
  bool handleKey(uint16_t key);
};

// Shows `prompt` and the field holding `initialText` (attribute `attr`);
// returns the static result text after Enter (possibly empty), nullptr after
// Esc or when the box could not be shown.
// A `capacity` other than EditField::kCapacity (up to kHostCapacity) makes
// the field hold capacity - 1 characters, the initial text and the result
// as well.
const char* inputLine(const char* prompt, const char* initialText, uint8_t attr, int capacity = EditField::kCapacity);

// In place: leading blanks and dots go, trailing blanks go, control bytes,
// bytes from 0x80 up and * ? \ [ ] become "_", every dot after the first
// becomes "_", the extension is cut to three characters and a final dot goes.
// "..my dir.txt.bak" becomes "my_dir.txt".
void normalizeName(char* name);
