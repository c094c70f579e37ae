/*
 * Drives the edit field on its own, the two dialogs through a kit in memory, and normalizeName on
 * plain buffers. The field and name tests walk tables of inputs and expected results. A dialog
 * reads its keys while the call runs, so those tests queue text, resizes and snapshot requests
 * beforehand, in the order they are to happen, and end each queue with Enter or Esc so that the
 * call returns. Screens are compared afterwards from the stored snapshots.
 */
#include "browser/input_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/small_screen_fixture.h"
#include "kit/memkit_kit.h"

namespace {

// One run of a DOS field: `keys` go in order to a field reset to `initial`. Length and scroll have
// no column, as the first follows from `text` and the second stays 0.
struct EditCase {
  const char* what;
  const char* initial;
  std::vector<uint16_t> keys;
  const char* text;
  // Counted in characters from 0, so the length of the text means after its last character.
  int cursor;
};

TEST(EditFieldTest, Keys) {
  // Each row starts in insert mode at position 0. In the overwrite row, Ins, X and Y turn "abc"
  // into "XYc" with the cursor at 2; End moves it to 3, where there is nothing to replace, so Z is
  // appended and the cursor ends at 4.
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
    // The field keeps its length apart from the terminator, so both are checked; an edit that
    // moved only one of them would pass the string comparison alone.
    EXPECT_EQ(f.length, static_cast<int>(strlen(c.text)));
    EXPECT_EQ(f.cursor, c.cursor);
    EXPECT_EQ(f.scroll, 0);  // 12 characters always fit the 13 cells
  }
  // The return value tells the caller whether to redraw, which the table above does not look at.
  EditField f;
  f.reset("ab");
  EXPECT_TRUE(f.handleKey('x'));
  EXPECT_FALSE(f.handleKey(keyLeft));  // only the cursor moved: no redraw
}

// A host field: UTF-8 edited by characters (a wide one, one with its
// combining mark, a byte that is not UTF-8), typed as text keys or as CP437
// keys, within 255 bytes, and scrolled by cells.
struct HostKey {
  uint16_t key;
  // Read only with keyText. The default lets a row give an ordinary key as {keyEnd}; keyText with
  // 0 carries no character and is ignored.
  char32_t typed = 0;
};
HostKey typedChar(char32_t c) { return {keyText, c}; }

TEST(EditFieldTest, HostFieldEditsCharactersAndCells) {
  // One byte short of the limit: 256 bytes less the terminator hold 255. The three bytes of 日 are
  // refused whole, "b" fills the last byte and "c" finds no room.
  const std::string a254(254, 'a');
  const struct {
    const char* what;
    std::string initial;
    std::vector<HostKey> keys;
    // 42 keeps these short texts unscrolled; 5 forces scrolling.
    int width;
    std::string text;
    // Byte offsets, not cells. With 日本語 in 5 cells the cursor is at byte 9, six cells in, so the
    // first character (three bytes, two cells) scrolls out: scroll 3, and four cells remain before
    // the cursor.
    int cursor, scroll;
  } cases[] = {
      {"text keys", "", {typedChar(U'日'), typedChar(U'本'), {' '}, typedChar(U'🙂')}, 42, "日本 🙂", 11, 0},
      {"a CP437 key is its character", "", {{0x84}, {0xE1}}, 42, "äß", 4, 0},
      {"Backspace takes a wide character", "日本語", {{keyEnd}, {keyBackspace}}, 42, "日本", 6, 0},
      {"Left and Del", "日本語", {{keyEnd}, {keyLeft}, {keyLeft}, {keyDel}}, 42, "日語", 3, 0},
      {"a combining mark goes with its letter", "e\xCC\x81x", {{keyRight}, {keyDel}}, 42, "e\xCC\x81", 3, 0},
      {"... and Backspace takes both", "e\xCC\x81x", {{keyRight}, {keyBackspace}}, 42, "x", 0, 0},
      {"a byte that is not UTF-8 is one step",
       "a\xFF"
       "b",
       {{keyRight}, {keyRight}, {keyBackspace}},
       42,
       "ab",
       1,
       0},
      {"... and stays as it is",
       "a\xFF"
       "b",
       {{keyEnd}, {'c'}},
       42,
       "a\xFF"
       "bc",
       4,
       0},
      {"overwrite a narrow by a wide one", "abc", {{keyIns}, typedChar(U'日')}, 42, "日bc", 3, 0},
      {"overwrite a wide by a narrow one", "日本", {{keyIns}, {'x'}}, 42, "x本", 1, 0},
      {"overwrite at the end grows", "ab", {{keyIns}, {keyEnd}, typedChar(U'語')}, 42, "ab語", 5, 0},
      {"255 bytes: a character that does not fit is refused",
       a254,
       {typedChar(U'日'), {'b'}, {'c'}},
       42,
       "b" + a254,
       1,
       0},
      {"a mark typed after a letter joins it", "e", {{keyEnd}, typedChar(U'\u0301'), {'x'}}, 42, "e\xCC\x81x", 4, 0},
      {"scrolled by cells: the cursor stays in view",
       "",
       {typedChar(U'日'), typedChar(U'本'), typedChar(U'語')},
       5,
       "日本語",
       9,
       3},
      {"Home shows the start", "日本語", {{keyEnd}, {keyHome}}, 5, "日本語", 0, 0},
      {"End as in a DOS field", "abcdefg", {{keyEnd}}, 5, "abcdefg", 7, 2},
      {"Left back into the scrolled part", "abcdefg", {{keyEnd}, {keyLeft}, {keyLeft}, {keyLeft}}, 5, "abcdefg", 4, 2},
      {"... and beyond it",
       "abcdefg",
       {{keyEnd}, {keyLeft}, {keyLeft}, {keyLeft}, {keyLeft}, {keyLeft}},
       5,
       "abcdefg",
       2,
       2},
      {"... one more",
       "abcdefg",
       {{keyEnd}, {keyLeft}, {keyLeft}, {keyLeft}, {keyLeft}, {keyLeft}, {keyLeft}},
       5,
       "abcdefg",
       1,
       1},
      {"other keys are ignored", "ab", {{keyF1}, {keyTab}, {keyUp}, {0x0001}, {keyText, 0}}, 42, "ab", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EditField f;
    f.resetHost(c.initial.c_str());
    // Has to be set before the first key, because the keys scroll by it.
    f.width = c.width;
    for (const HostKey& key : c.keys) f.handleKey(key.key, key.typed);
    // Built from the stored length, so a wrong length fails here even where the bytes are right.
    EXPECT_EQ(std::string(f.text, f.length), c.text);
    EXPECT_EQ(f.text[f.length], 0);
    EXPECT_EQ(f.cursor, c.cursor);
    EXPECT_EQ(f.scroll, c.scroll);
    // Equality is allowed: "abcdefg" after End has cursor 7 and scroll 2, exactly the 5 cells of
    // the width.
    EXPECT_LE(f.cellsTo(f.cursor) - f.cellsTo(f.scroll), c.width);
  }
}

struct InputLineTest : SmallScreenTest {};

TEST_F(InputLineTest, BoxFieldAndCursor) {
  // Taken before any typing, so it becomes snapshot 0 and the one with "new" is snapshot 1.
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
  // Row 4, column 8 is the field's first cell: the border stands at column 6 and one blank follows
  // it. The attribute is the one passed to inputLine.
  EXPECT_EQ(k.snapshotCell(1, 4, 8).attr, 0x70);
  // After the call the box is gone and the ten rows are empty again.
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
  // Esc discards what was typed before it.
  k.pushText("abc");
  k.pushKeys({keyEsc});
  EXPECT_EQ(inputLine("Verzeichnissuche:", "old", 0x70), nullptr);
  k.pushKeys({keyEnter});
  const char* first = inputLine("Ausgabefile:", "prn", 0x70);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "prn");
  // The cursor starts on the first character, so Del takes the "p" without any movement.
  k.pushKeys({keyDel, keyEnter});
  const char* second = inputLine("Ausgabefile:", "prn", 0x70);
  // `first` now reads "rn" as well; a caller that needs a result beyond the next input line has to
  // copy it.
  EXPECT_EQ(second, first);  // one buffer, overwritten
  EXPECT_STREQ(second, "rn");
}

TEST_F(InputLineTest, NarrowScreenKeepsTheFieldOnIt) {
  MemoryKit small(20, 4);
  // The dialog draws on the global kit, so the small one takes its place for this call. The
  // previous kit goes back before `small` leaves scope, or the global pointer would outlive it.
  Kit* previous = setKit(&small);
  ASSERT_TRUE(small.open());
  small.pushText("ab");
  small.pushSnapshot();
  small.pushKeys({keyEnter});
  const char* r = inputLine("Prompt:", "", 0x70);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "ab");
  // The box is larger than 20 by 4, so it starts in the top left corner and loses its right and
  // bottom borders, while the field on the last row stays visible.
  EXPECT_EQ(small.snapshots()[0], "┌───────────────────\n│ Prompt:\n│\n│ ab\n");
  small.close();
  setKit(previous);
}

// The host view's input line on a terminal's screen: what is typed beyond
// CP437 reaches it, wide characters take two cells and the cursor stands
// after them; the result is the UTF-8 text. The DOS input line drops those
// characters as before, and text keys are off again after the box.
TEST(HostInputLineTest, TakesAnyTypedCharacter) {
  MemoryKit wide(80, 10);
  Kit* previous = setKit(&wide);
  ASSERT_TRUE(wide.open());
  wide.pushUtf8("Notizen 日本語 ß🙂");
  wide.pushSnapshot();
  wide.pushKeys({keyEnter});
  const char* r = hostInputLine("neues Verzeichnis:", "", 0x70);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "Notizen 日本語 ß🙂");
  EXPECT_EQ(wide.snapshots()[0],
            "\n"
            "           ┌─────────────────────────────────────────────────────┐\n"
            "           │ neues Verzeichnis:                                  │\n"
            "           │                                                     │\n"
            "           │ Notizen 日本語 ß🙂                                  │\n"
            "           └─────────────────────────────────────────────────────┘\n"
            "\n\n\n\n");
  // Text keys left on would hand later readers of this kit characters they do not expect.
  EXPECT_FALSE(wide.textKeys());

  // Same kit, DOS dialog: 日 has no CP437 form and is dropped, while the letters around it arrive.
  wide.pushUtf8("a日b");
  wide.pushKeys({keyEnter});
  r = inputLine("neues Verzeichnis:", "", 0x70);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "ab");
  wide.close();
  setKit(previous);
}

// On a screen narrower than the box the field narrows with it, so that the
// cursor and the end of what is typed stay on the screen.
TEST_F(InputLineTest, HostFieldFitsANarrowScreen) {
  // Fifteen characters of two cells each, 30 in all, more than the narrowed field can show.
  k.pushUtf8("一二三四五六七八九十一二三四五");
  k.pushSnapshot();
  k.pushKeys({keyEnter});
  const char* r = hostInputLine("Name:", "", 0x70);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "一二三四五六七八九十一二三四五");
  EXPECT_EQ(k.snapshots()[0],
            "\n"
            "┌────────────────────────────────────┐\n"
            "│ Name:                              │\n"
            "│                                    │\n"
            "│ 四五六七八九十一二三四五           │\n"
            "└────────────────────────────────────┘\n"
            "\n\n\n\n");
  // The first three characters have scrolled out; the other twelve take 24 cells from column 2,
  // which puts the cursor at 26.
  EXPECT_EQ(k.cursorCol(), 26);  // after 五, inside the box
}

// In "..my dir.txt.bak" the leading dots go, the inner blank becomes "_", the second dot too,
// giving "my_dir.txt_bak", and the extension is then cut to "txt". A name of only blanks and dots
// ends empty, so callers must check for that. The base is not shortened, as "longbasename.c"
// shows.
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
    // normalizeName edits in place, so the literal is copied into a writable buffer first.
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
  // Queued after the text, so the resize arrives while the box is open and already holds "ab".
  k.pushResize(60, 20);
  k.pushSnapshot();
  k.pushKeys({keyEnter});
  const char* typed = inputLine("Name:", "", 0x07);
  ASSERT_NE(typed, nullptr);
  EXPECT_STREQ(typed, "ab");
  // Stops here if no snapshot was stored, since the next line indexes the first one.
  ASSERT_EQ(k.snapshots().size(), 1u);
  const std::string& s = k.snapshots()[0];
  // Sixteen blanks put the left border at column 16, against column 6 in BoxFieldAndCursor.
  EXPECT_NE(s.find("\n                │ ab "), std::string::npos) << s;
  // rfind limited to position 0 tests how the screen begins: six empty rows, then the top border
  // on row 6.
  EXPECT_EQ(s.rfind("\n\n\n\n\n\n                ┌───", 0), 0u) << s;
}
