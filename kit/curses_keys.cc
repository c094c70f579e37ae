// Terminal keys to BIOS key codes.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cstring>

#include "kit/kit_window.h"
#include "platform/cp437.h"

namespace {

// The Ctrl forms of the cursor keys: their terminfo names (when the terminal
// description has them) and the xterm sequences most terminals send.
struct Modified {
  // Looked up first, so a terminal's own description wins over the fixed sequence.
  const char* capability;
  const char* sequence;
  uint16_t bios;
};
const Modified kModified[] = {
    {"kUP5", "\033[1;5A", keyCtrlUp},    {"kDN5", "\033[1;5B", keyCtrlDown},  {"kRIT5", "\033[1;5C", keyCtrlRight},
    {"kLFT5", "\033[1;5D", keyCtrlLeft}, {"kHOM5", "\033[1;5H", keyCtrlHome}, {"kEND5", "\033[1;5F", keyCtrlEnd},
    {"kPRV5", "\033[5;5~", keyCtrlPgUp}, {"kNXT5", "\033[6;5~", keyCtrlPgDn}, {"kDC5", "\033[3;5~", keyCtrlDel},
    {"kIC5", "\033[2;5~", keyCtrlIns},
};
constexpr int kModifiedCount = sizeof kModified / sizeof kModified[0];
// Runs parallel to kModified, and holds zeros until defineModifiedKeys fills it.
int modifiedCode[kModifiedCount];  // the curses code each one arrives as

}  // namespace

// Needs curses started, as it queries the terminal description and the key table, and must run
// before biosKeyOfCode can recognise these keys.
void defineModifiedKeys() {
  for (int i = 0; i < kModifiedCount; ++i) {
    int code = 0;
    char* cap = tigetstr(const_cast<char*>(kModified[i].capability));
    // tigetstr gives null for a missing capability and -1 for a name that is not a string
    // capability.
    if (cap && cap != reinterpret_cast<char*>(-1)) code = key_defined(cap);
    // key_defined returns 0 for an unbound sequence and -1 for one that clashes with a longer
    // binding, so only a positive result is a usable code.
    if (code <= 0) code = key_defined(kModified[i].sequence);
    if (code <= 0) {
      // Numbers above KEY_MAX lie past the named curses keys, and adding the index keeps them
      // distinct: kRIT5, at index 2, becomes KEY_MAX + 3.
      code = KEY_MAX + 1 + i;
      define_key(kModified[i].sequence, code);
    }
    modifiedCode[i] = code;
  }
}

int biosKeyOfCode(int code) {
  // The function key number steps the high byte, so F3 is keyF1 + 0x200.
  if (code >= KEY_F(1) && code <= KEY_F(10)) return keyF1 + ((code - KEY_F(1)) << 8);
  if (code == KEY_F(11)) return 0x8500;
  if (code == KEY_F(14)) return keyShiftF2;  // F13-F24 are the shifted F1-F12
  if (code == KEY_F(12)) return 0x8600;
  switch (code) {
    case KEY_UP:
      return keyUp;
    case KEY_DOWN:
      return keyDown;
    case KEY_LEFT:
      return keyLeft;
    case KEY_RIGHT:
      return keyRight;
    case KEY_HOME:
      return keyHome;
    case KEY_END:
      return keyEnd;
    case KEY_PPAGE:
      return keyPgUp;
    case KEY_NPAGE:
      return keyPgDn;
    case KEY_IC:
      return keyIns;
    case KEY_DC:
      return keyDel;
    case KEY_BACKSPACE:
      return keyBackspace;
    case KEY_ENTER:
      return keyEnter;
    case KEY_BTAB:
      return keyShiftTab;
  }
  // These codes are known only at run time, so they cannot be switch cases. A key found nowhere
  // gives -1.
  for (int i = 0; i < kModifiedCount; ++i)
    if (modifiedCode[i] == code) return kModified[i].bios;
  return -1;
}

int biosKeyOfChar(wint_t c) {
  switch (c) {
    case 0x1B:
      return keyEsc;
    case '\r':
    case '\n':
      return keyEnter;
    case '\t':
      return keyTab;
    case 0x08:
    case 0x7F:
      return keyBackspace;
  }
  if (c < 0x80) return static_cast<int>(c);  // control keys keep their byte
  // Characters outside ASCII become their code page 437 byte, such as 0x82 for U+00E9; one without
  // an equivalent gives -1.
  int b = unicodeToCp437(static_cast<char32_t>(c));
  return b < 0 ? -1 : b;
}
