// inputLine: the browser's one-line input dialog, and normalizeName, which
// makes a typed text usable as a DOS name.
//
// The dialog is a small centred box with a prompt and an edit field of 13
// visible cells that holds at most 12 characters (a DOS 8.3 name). The field
// starts in insert mode with the cursor on the first character.
//
// Static result buffer: the text inputLine returns (64 bytes; a host
// field's capacity for hostInputLine), overwritten by the next input line.
#pragma once

#include <cstdint>

// The edit field's model: text, cursor, scroll position and mode, changed by
// keys. Positions count characters; 0 is before the first.
//
// A host field (resetHost) holds host text instead: UTF-8 as a rule but any
// bytes, up to kHostCapacity - 1 of them. Its positions are byte offsets
// where a character starts (platform/host_text.h: hostTextStep), its width
// and scroll are in screen cells (a wide character takes two, a combining
// one none, a byte that is not UTF-8 the four of "\xHH"), and a typed
// character is taken as Unicode: a CP437 key as the character it stands
// for, a text key (Kit::setTextKeys) as the one it carries.
struct EditField {
  static constexpr int kWidth = 13;     // visible cells
  static constexpr int kCapacity = 13;  // bytes, the terminator included
  // The host view's names: as long as a host name may be.
  static constexpr int kHostCapacity = 256;
  static constexpr int kHostWidth = 42;  // visible cells of a host field

  int capacity = kCapacity;  // bytes, the terminator included (reset sets it)
  char text[kHostCapacity];
  int length;
  int cursor;
  int scroll;      // first character shown
  bool overwrite;  // false = insert
  bool host = false;
  int width = kWidth;  // visible cells

  // A DOS field: empty, or `initial` cut to kCapacity - 1 (12) characters;
  // cursor and scroll 0.
  void reset(const char* initial);
  // A host field holding `initial` (cut where a character ends, to
  // kHostCapacity - 1 bytes); cursor and scroll 0, insert mode.
  void resetHost(const char* initial);
  // Applies an editing key (Backspace, Del, Left, Right, Home, End, Ins, or a
  // key whose character is 32 or more; in a host field also keyText, whose
  // character is `typed`); true when the text or the scroll position changed
  // and the field must be redrawn.
  bool handleKey(uint16_t key, char32_t typed = 0);
  // The cells the text before `position` takes (the position itself in a
  // DOS field).
  int cellsTo(int position) const;

 private:
  bool handleHostKey(uint16_t key, char32_t typed);
  int stepAt(int position) const;  // host: bytes of the character there
  int stepBefore(int position) const;
  void follow();  // host: the scroll position keeps the cursor in view
};

// Shows `prompt` and the field holding `initialText` (attribute `attr`);
// returns the static result text after Enter (possibly empty), nullptr after
// Esc or when the box could not be shown.
const char* inputLine(const char* prompt, const char* initialText, uint8_t attr);

// The input line of the host view's names: a host field (EditField::resetHost)
// in a box wide enough for kHostWidth cells (fewer, down to kWidth, where the
// screen is narrower than the box), with text keys on while it is
// open, so that any character the terminal types reaches the field. The
// initial text and the result are host text (UTF-8), up to kHostCapacity - 1
// bytes; the box and its prompt are as inputLine's otherwise. A paste types
// nothing here either.
const char* hostInputLine(const char* prompt, const char* initialText, uint8_t attr);

// In place: leading blanks and dots go, trailing blanks go, control bytes,
// bytes from 0x80 up and * ? \ [ ] become "_", every dot after the first
// becomes "_", the extension is cut to three characters and a final dot goes.
// "..my dir.txt.bak" becomes "my_dir.txt".
void normalizeName(char* name);
