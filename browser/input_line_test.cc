#include "browser/input_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/small_screen_fixture.h"
#include "kit/memkit_kit.h"

namespace {

struct EditCase {
  const char* what;
  const char* initial;
  std::vector<uint16_t> keys;
  const char* text;
  int cursor;
};

TEST(EditFieldTest, Keys) {
  const EditCase cases[] = {
      {"typing into an empty field", "", {'a', 'b', 'c'}, "abc", 3},
      {"insert mode at the start", "abc", {'x'}, "xabc", 1},
      {"a full field refuses typing", "ABCDEFGHIJKL", {'x'}, "ABCDEFGHIJKL", 0},
      {"... until a character goes", "ABCDEFGHIJKL", {keyDel, 'x'}, "xBCDEFGHIJKL", 1},
      {"overwrite replaces, then grows at the end", "abc", {keyIns, 'X', 'Y', keyEnd, 'Z'}, "XYcZ", 4},
      {"Ins switches back to insert", "abc", {keyIns, keyIns, 'X'}, "Xabc", 1},
      {"Backspace at the start does nothing", "abc", {keyBackspace}, "abc", 0},
      {"Backspace at the end", "abc", {keyEnd, keyBackspace}, "ab", 2},
      {"Backspace in the middle", "abc", {keyRight, keyRight, keyBackspace}, "ac", 1},
      {"Del at the end does nothing", "abc", {keyEnd, keyDel}, "abc", 3},
      {"Right stops at the end of the text", "abc", {keyRight, keyRight, keyRight, keyRight, keyRight}, "abc", 3},
      {"Left stops at 0", "abc", {keyLeft}, "abc", 0},
      {"Home", "abc", {keyEnd, keyHome}, "abc", 0},
      {"no typing at position 12, even in overwrite mode", "ABCDEFGHIJKL", {keyEnd, keyIns, 'x'}, "ABCDEFGHIJKL", 12},
      {"the 12th character fits", "ABCDEFGHIJK", {keyEnd, 'L', 'M'}, "ABCDEFGHIJKL", 12},
      {"blanks and bytes from 0x80 are accepted", "", {' ', 0x0084}, " \x84", 2},
      {"other keys are ignored", "ab", {keyF1, keyTab, keyUp, 0x0001}, "ab", 0},
      {"a longer initial text is cut to 12", "ABCDEFGHIJKLMNOP", {}, "ABCDEFGHIJKL", 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    EditField f;
    f.reset(c.initial);
    for (uint16_t key : c.keys) f.handleKey(key);
    EXPECT_STREQ(f.text, c.text);
    EXPECT_EQ(f.length, static_cast<int>(strlen(c.text)));
    EXPECT_EQ(f.cursor, c.cursor);
    EXPECT_EQ(f.scroll, 0);  // 12 characters always fit the 13 cells
  }
  EditField f;
  f.reset("ab");
  EXPECT_TRUE(f.handleKey('x'));
  EXPECT_FALSE(f.handleKey(keyLeft));  // only the cursor moved: no redraw
}

struct InputLineTest : SmallScreenTest {};

TEST_F(InputLineTest, BoxFieldAndCursor) {
  k.pushSnapshot();
  k.pushText("new");
  k.pushSnapshot();
  k.pushKeys({keyEnter});
  const char* r = inputLine("neues Verzeichnis:", "", 0x70);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "new");
  EXPECT_EQ(k.snapshots()[1],
            "\n"
            "      ┌────────────────────────┐\n"
            "      │ neues Verzeichnis:     │\n"
            "      │                        │\n"
            "      │ new                    │\n"
            "      └────────────────────────┘\n"
            "\n\n\n\n");
  EXPECT_EQ(k.snapshotCell(1, 4, 8).attr, 0x70);
  EXPECT_EQ(k.dump(), std::string(10, '\n'));
}

TEST_F(InputLineTest, FullInitialTextCursorOnItsFirstCharacter) {
  k.pushKeys({'x'});  // refused: insert mode, 12 characters
  k.pushKeys({keyEnter});
  const char* r = inputLine("Umbenennen in:", "ABCDEFGH.TXT", 0x07);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "ABCDEFGH.TXT");
  // The cursor stayed on the first character of the field.
  EXPECT_EQ(k.cursorRow(), 4);
  EXPECT_EQ(k.cursorCol(), 8);
}

TEST_F(InputLineTest, EscGivesNoneAndTheResultIsStatic) {
  k.pushText("abc");
  k.pushKeys({keyEsc});
  EXPECT_EQ(inputLine("Verzeichnissuche:", "old", 0x70), nullptr);
  k.pushKeys({keyEnter});
  const char* first = inputLine("Ausgabefile:", "prn", 0x70);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "prn");
  k.pushKeys({keyDel, keyEnter});
  const char* second = inputLine("Ausgabefile:", "prn", 0x70);
  EXPECT_EQ(second, first);  // one buffer, overwritten
  EXPECT_STREQ(second, "rn");
}

TEST_F(InputLineTest, NarrowScreenKeepsTheFieldOnIt) {
  MemoryKit small(20, 4);
  Kit* previous = setKit(&small);
  ASSERT_TRUE(small.open());
  small.pushText("ab");
  small.pushSnapshot();
  small.pushKeys({keyEnter});
  const char* r = inputLine("Prompt:", "", 0x70);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "ab");
  EXPECT_EQ(small.snapshots()[0], "┌───────────────────\n│ Prompt:\n│\n│ ab\n");
  small.close();
  setKit(previous);
}

TEST(NormalizeNameTest, Examples) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"..my dir.txt.bak", "my_dir.txt"},
      {"a.b.c", "a.b_c"},
      {" .new dir", "new_dir"},
      {" . .. ", ""},
      {"...", ""},
      {"", ""},
      {"prn", "prn"},
      {"C:\\DOS\\X", "C:_DOS_X"},
      {"name.", "name"},
      {"a*b?[c]", "a_b__c_"},
      {"\x84rger\x01", "_rger_"},
      {"  trail  ", "trail"},
      {"x.abcd", "x.abc"},
      {"longbasename.c", "longbasename.c"},
  };
  for (const auto& c : cases) {
    char buf[64];
    strcpy(buf, c.in);
    normalizeName(buf);
    EXPECT_STREQ(buf, c.out) << "from \"" << c.in << "\"";
  }
}

}  // namespace

// The box follows a resize, with what was typed, where a box opened on the
// new screen would be.
TEST_F(InputLineTest, PlacedAgainOnResize) {
  k.pushText("ab");
  k.pushResize(60, 20);
  k.pushSnapshot();
  k.pushKeys({keyEnter});
  const char* typed = inputLine("Name:", "", 0x07);
  ASSERT_NE(typed, nullptr);
  EXPECT_STREQ(typed, "ab");
  ASSERT_EQ(k.snapshots().size(), 1u);
  const std::string& s = k.snapshots()[0];
  EXPECT_NE(s.find("\n                │ ab "), std::string::npos) << s;
  EXPECT_EQ(s.rfind("\n\n\n\n\n\n                ┌───", 0), 0u) << s;
}
