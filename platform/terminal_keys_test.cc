#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/kit_window.h"

namespace {

// The bytes of a string, then nothing more (as if the terminal fell silent).
class Bytes : public KeySource {
 public:
  explicit Bytes(std::string s) : s_(std::move(s)) {}
  int next(int) override { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_++]) : -1; }
  std::string rest() const { return s_.substr(pos_); }

 private:
  std::string s_;
  size_t pos_ = 0;
};

struct Case {
  const char* after;  // the bytes after ESC
  EscapeResult::Kind kind;
  uint16_t key;      // for `key`
  const char* rest;  // what the decoder must leave unread
};

TEST(TerminalKeysTest, SequencesGiveTheirKeyOrNothing) {
  const Case cases[] = {
      // The cursor keys in normal and application mode, with modifiers.
      {"[A", EscapeResult::mapped, keyUp, ""},
      {"OB", EscapeResult::mapped, keyDown, ""},
      {"[1;5C", EscapeResult::mapped, keyCtrlRight, ""},
      {"[1;2D", EscapeResult::mapped, keyLeft, ""},  // Shift gives the plain key
      {"Oa", EscapeResult::mapped, keyCtrlUp, ""},   // rxvt
      // Home and End: xterm, tmux/screen/PuTTY/Linux console, rxvt.
      {"[H", EscapeResult::mapped, keyHome, ""},
      {"OH", EscapeResult::mapped, keyHome, ""},
      {"[1~", EscapeResult::mapped, keyHome, ""},
      {"[7~", EscapeResult::mapped, keyHome, ""},
      {"[F", EscapeResult::mapped, keyEnd, ""},
      {"[4~", EscapeResult::mapped, keyEnd, ""},
      {"[8~", EscapeResult::mapped, keyEnd, ""},
      {"[1;5H", EscapeResult::mapped, keyCtrlHome, ""},
      {"[7^", EscapeResult::mapped, keyCtrlHome, ""},
      {"[5;5~", EscapeResult::mapped, keyCtrlPgUp, ""},
      {"[3~", EscapeResult::mapped, keyDel, ""},
      {"[2~", EscapeResult::mapped, keyIns, ""},
      // F1-F4: xterm SS3, PuTTY/rxvt VT forms, Linux console, xterm modified.
      {"OP", EscapeResult::mapped, keyF1, ""},
      {"[11~", EscapeResult::mapped, keyF1, ""},
      {"[[A", EscapeResult::mapped, keyF1, ""},
      {"OS", EscapeResult::mapped, keyF4, ""},
      {"[14~", EscapeResult::mapped, keyF4, ""},
      {"[[D", EscapeResult::mapped, keyF4, ""},
      {"[[E", EscapeResult::mapped, keyF5, ""},
      {"[15~", EscapeResult::mapped, keyF5, ""},
      {"[21~", EscapeResult::mapped, keyF10, ""},
      {"[24~", EscapeResult::mapped, 0x8600, ""},   // F12
      {"[1;2P", EscapeResult::mapped, 0x5400, ""},  // Shift-F1
      {"[Z", EscapeResult::mapped, keyShiftTab, ""},
      // The numeric keypad in application mode.
      {"OM", EscapeResult::mapped, keyEnter, ""},
      {"Ot", EscapeResult::mapped, '4', ""},
      {"Ok", EscapeResult::mapped, '+', ""},
      // Sequences for no key are dropped whole, and only they.
      {"[25~x", EscapeResult::none, 0, "x"},
      {"[99~", EscapeResult::none, 0, ""},
      {"[<0;12;5Mq", EscapeResult::none, 0, "q"},  // a mouse report
      {"[?1;2c", EscapeResult::none, 0, ""},       // an answer to a query
      {"[I", EscapeResult::none, 0, ""},           // focus
      {"[1;5:3A", EscapeResult::none, 0, ""},
      {"[ q", EscapeResult::none, 0, ""},
      {"[[Z", EscapeResult::none, 0, ""},
      {"[1\x01", EscapeResult::none, 0, ""},  // broken by a control byte
      {"[12", EscapeResult::none, 0, ""},     // cut off
      // Paste brackets.
      {"[200~hi", EscapeResult::pasteStart, 0, "hi"},
      {"[201~", EscapeResult::pasteEnd, 0, ""},
  };
  for (const Case& c : cases) {
    Bytes in(c.after);
    EscapeResult r = readEscape(in);
    EXPECT_EQ(r.kind, c.kind) << c.after;
    if (c.kind == EscapeResult::mapped) {
      EXPECT_EQ(r.key, c.key) << c.after;
    }
    EXPECT_EQ(in.rest(), c.rest) << c.after;
  }
}

TEST(TerminalKeysTest, EscAloneAndAltKeys) {
  Bytes alone("");
  EXPECT_EQ(readEscape(alone).kind, EscapeResult::escape);
  for (const char* after : {"x", "[", "O", "\x1b"}) {  // Alt-x, Alt-[ and Alt-O typed, Esc twice
    Bytes in(after);
    EscapeResult r = readEscape(in);
    EXPECT_EQ(r.kind, EscapeResult::altKey) << after;
    EXPECT_EQ(r.unit, static_cast<unsigned char>(after[0])) << after;
    EXPECT_EQ(in.rest(), "") << after;
  }
}

TEST(TerminalKeysTest, TheRestOfAMouseReportIsSkipped) {
  Bytes in("0;12;5Mq");  // after "ESC [ <"
  skipSequenceRest(in);
  EXPECT_EQ(in.rest(), "q");
}

TEST(TerminalKeysTest, APasteIsSkippedUpToItsEnd) {
  // Enter, Esc and sequences inside the paste are part of it.
  for (const char* paste : {"dir\r\x1b\x1b[A\x1b[201~x", "\x1b\x1b\x1b[201~x"}) {
    Bytes in(paste);
    skipPaste(in);
    EXPECT_EQ(in.rest(), "x") << paste;
  }
  Bytes endless("abc");  // never ended: skipped until the input falls silent
  skipPaste(endless);
  EXPECT_EQ(endless.rest(), "");
}

TEST(KeyboardTest, SequencesBecomeScanCodes) {
  struct {
    char introducer;
    const char* params;
    char final;
    int scan;
  } cases[] = {
      {'[', "", 'A', 0x48},     {'O', "", 'B', 0x50},    {'[', "1;5", 'D', 0x73}, {'[', "1;5", 'C', 0x74},
      {'[', "5", '~', 0x49},    {'[', "6;5", '~', 0x76}, {'[', "3", '~', 0x53},   {'O', "", 'P', 0x3B},
      {'[', "15", '~', 0x3F},   {'[', "21", '~', 0x44},  {'[', "24", '~', 0x86},  {'[', "1;5", 'P', 0x5E},
      {'[', "17;2", '~', 0x59}, {'[', "", 'Z', 0x0F},    {'[', "1", 'H', 0x47},   {'[', "4", '~', 0x4F},
      {0, "", 'A', 0x3B},       {'[', "99", '~', 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keyOfSequence(c.introducer, c.params, static_cast<int>(strlen(c.params)), c.final) >> 8, c.scan)
        << c.introducer << c.params << c.final;
}

}  // namespace
