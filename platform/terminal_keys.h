// What a terminal sends after ESC, as BIOS keys: one decoder for the
// platform's keyboard and the curses kit, so that both understand the same
// sequences.
//
// A sequence is read whole and then mapped, so that a sequence standing for
// no key is dropped entirely instead of leaving its tail as typed text:
//   CSI  ESC [ parameters (0x30-0x3F) intermediates (0x20-0x2F) final (0x40-0x7E)
//   SS3  ESC O parameters final
//   the Linux console's F1-F5, ESC [ [ A .. E
// Mapped are the forms xterm, tmux, screen, PuTTY, rxvt and the Linux console
// send for the cursor keys, Home, End, PgUp, PgDn, Ins, Del, F1-F12 (CSI and
// SS3 forms, xterm's modifier parameter for Shift, Alt and Ctrl, rxvt's `^`
// and `$` finals), Shift-Tab, and the numeric keypad in application mode
// (ESC O M Enter, ESC O j .. y the characters * + , - . / 0-9). A private
// sequence (mouse reports, terminal answers: `<`, `=`, `>` or `?` first),
// focus reports and every other one map to nothing.
//
// ESC [ 200 ~ starts a bracketed paste and ESC [ 201 ~ ends it; skipPaste
// drops what lies between, so a paste types nothing and runs no command.
#pragma once

#include <cstdint>

// The input a decoder reads from: bytes, or characters the reader already
// decoded (the curses kit gets wide characters).
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next unit, or -1 when none arrives within `waitMs` milliseconds
  // (or the input ended).
  virtual int next(int waitMs) = 0;
};

struct EscapeResult {
  enum Kind : uint8_t {
    escape,      // ESC alone: the Esc key
    altKey,      // ESC and one more unit (`unit`) at once: Alt with a key
    mapped,      // `key` is the BIOS code of the sequence
    none,        // a sequence that stands for no key, or a broken one
    pasteStart,  // ESC [ 200 ~
    pasteEnd,    // ESC [ 201 ~
  };
  Kind kind;
  uint16_t key;  // BIOS code (scan code high, character low) for `mapped`
  int unit;      // the unit after ESC for `altKey`
};

// Reads what follows an ESC already read.
EscapeResult readEscape(KeySource& in);

// Drops the rest of a control sequence whose start a reader already took
// (curses matching "ESC [ <" as the mouse key): parameter and intermediate
// bytes up to the final byte.
void skipSequenceRest(KeySource& in);

// After a pasteStart: drops every unit up to and including the paste's end,
// or until nothing arrives for `idleMs` (a terminal that never ends it).
void skipPaste(KeySource& in, int idleMs = 1000);

// The BIOS code of a complete sequence, for tests and readers that split it
// themselves: `introducer` '[' (CSI), 'O' (SS3) or 0 for ESC [ [; `params`
// the parameter bytes as sent, `final` the final byte. 0 for no key.
uint16_t keyOfSequence(char introducer, const char* params, int paramLength, char final);
