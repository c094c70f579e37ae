#include "browser/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/small_screen_fixture.h"
#include "kit/memkit_kit.h"

namespace {

struct MessageBoxTest : SmallScreenTest {};

// The question "Abbrechen?" on the 40 x 10 screen.
const char* const kQuestionBox =
    "\n"
    "           ┌───────────────┐\n"
    "           │               │\n"
    "           │ Abbrechen?    │\n"
    "           │               │\n"
    "           │   ja    nein  │\n"
    "           │               │\n"
    "           └───────────────┘\n"
    "\n"
    "\n";

TEST_F(MessageBoxTest, CentredBoxWithTextAndButtons) {
  k.pushSnapshot();
  k.pushKeys({'n'});  // hot-key mode 1: selects, does not answer
  k.pushSnapshot();
  k.pushKeys({keyEnter});
  EXPECT_EQ(messageBox("Abbrechen?", "  ja  | nein ", 0, 0x07, 0x17, 0x70, hotSelect), 1);
  ASSERT_EQ(k.snapshots().size(), 2u);
  EXPECT_EQ(k.snapshots()[0], kQuestionBox);
  EXPECT_EQ(k.snapshots()[1], k.snapshots()[0]);  // the same texts, other colours
  EXPECT_EQ(k.dump(), std::string(10, '\n'));     // hidden and gone afterwards
}

TEST_F(MessageBoxTest, SelectedButtonInTheSelectedAttribute) {
  k.pushSnapshot();
  k.pushKeys({keyRight});
  k.pushSnapshot();
  k.pushKeys({keyEnter});
  EXPECT_EQ(messageBox("Abbrechen?", "  ja  | nein ", 0, 0x07, 0x17, 0x70, hotSelect), 1);
  // Row 5 holds the bar: "  ja  " at columns 13-18, " nein " at 20-25.
  const uint8_t before[] = {0x07, 0x70, 0x70, 0x07, 0x17, 0x17, 0x07};
  const uint8_t after[] = {0x07, 0x17, 0x17, 0x07, 0x70, 0x70, 0x07};
  const int cols[] = {12, 13, 18, 19, 20, 25, 26};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(k.snapshotCell(0, 5, cols[i]).attr, before[i]) << cols[i];
    EXPECT_EQ(k.snapshotCell(1, 5, cols[i]).attr, after[i]) << cols[i];
  }
  EXPECT_EQ(k.snapshotCell(0, 1, 11).attr, 0x07);  // the frame
}

struct KeyCase {
  const char* what;
  const char* buttons;
  int defaultButton;
  int hotMode;
  std::vector<uint16_t> keys;
  int result;
};

TEST_F(MessageBoxTest, KeysChooseButtons) {
  const KeyCase cases[] = {
      {"r answers RETRY at once", " FAIL | RETRY ", 1, hotConfirm, {'r'}, 1},
      {"R as well", " FAIL | RETRY ", 1, hotConfirm, {'R'}, 1},
      {"f answers FAIL", " FAIL | RETRY ", 1, hotConfirm, {'f'}, 0},
      {"a letter of no button changes nothing", " FAIL | RETRY ", 0, hotConfirm, {'x', keyEnter}, 0},
      {"mode 1 selects without answering", "  ja  | nein ", 0, hotSelect, {'n', keyEnter}, 1},
      {"mode 0 ignores letters", "  ja  | nein ", 0, hotNone, {'n', keyEnter}, 0},
      {"Left on the first selects the last", " a | b | c ", 0, hotNone, {keyLeft, keyEnter}, 2},
      {"Right on the last selects the first", " a | b | c ", 2, hotNone, {keyRight, keyEnter}, 0},
      {"Right, Right", " a | b | c ", 0, hotNone, {keyRight, keyRight, keyEnter}, 2},
      {"a default beyond the last selects the last", " a | b ", 7, hotNone, {keyEnter}, 1},
      {"the first button in bar order wins", " Ab | Ac ", 1, hotConfirm, {'a'}, 0},
      {"other keys do nothing", " a | b ", 1, hotConfirm, {keyF1, keyUp, ' ', keyEnter}, 1},
      {"Esc", " a | b ", 1, hotConfirm, {keyEsc}, -1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint16_t key : c.keys) k.pushKeys({key});
    EXPECT_EQ(messageBox("Frage", c.buttons, c.defaultButton, 0x70, 0x70, 0x0F, c.hotMode), c.result);
    EXPECT_EQ(k.keysLeft(), 0u);
  }
}

TEST_F(MessageBoxTest, SeparatorRunsMakeNoEmptyLines) {
  k.pushSnapshot();
  k.pushKeys({keyEnter});
  EXPECT_EQ(messageBox("|one||\ntwo|", "| ok ||", 0, 0x07, 0x07, 0x70, hotConfirm), 0);
  EXPECT_EQ(k.snapshots()[0],
            "\n"
            "                ┌──────┐\n"
            "                │      │\n"
            "                │ one  │\n"
            "                │ two  │\n"
            "                │      │\n"
            "                │  ok  │\n"
            "                │      │\n"
            "                └──────┘\n"
            "\n");
}

TEST_F(MessageBoxTest, BoxWiderOrTallerThanTheScreenStaysOnItAndUsable) {
  std::string drives;
  for (char c = 'A'; c <= 'Z'; ++c) drives += std::string(c == 'A' ? "" : "|") + " " + c + " ";
  // 26 buttons need 105 columns; the screen has 40.
  for (int i = 0; i < 20; ++i) k.pushKeys({keyRight});
  k.pushSnapshot();
  k.pushKeys({keyEnter});
  EXPECT_EQ(messageBox("Drive:", drives.c_str(), 2, 0x70, 0x70, 0x0F, hotConfirm), 22);
  const std::string& shot = k.snapshots().back();
  EXPECT_NE(shot.find(" W "), std::string::npos) << shot;         // the bar scrolled to show it
  EXPECT_NE(shot.find("\n│ Drive:"), std::string::npos) << shot;  // the border on column 0
  k.pushKeys({'z'});
  EXPECT_EQ(messageBox("Drive:", drives.c_str(), 2, 0x70, 0x70, 0x0F, hotConfirm), 25);

  // Twenty lines on ten rows: the buttons stay visible.
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line " + std::to_string(i) + "|";
  k.pushSnapshot();
  k.pushKeys({keyRight, keyEnter});
  EXPECT_EQ(messageBox(lines.c_str(), " ok | no ", 0, 0x07, 0x07, 0x70, hotConfirm), 1);
  EXPECT_NE(k.snapshots().back().find("ok   no"), std::string::npos) << k.snapshots().back();
}

struct PromptCase {
  std::vector<uint16_t> keys;
  int result;
};

TEST_F(MessageBoxTest, FailRetryPrompt) {
  const PromptCase cases[] = {
      {{'r'}, 2}, {{'F'}, 1}, {{keyEnter}, 2}, {{keyLeft, keyEnter}, 1}, {{keyEsc}, 0}, {{'x', keyEnter}, 2},
  };
  for (const PromptCase& c : cases) {
    for (uint16_t key : c.keys) k.pushKeys({key});
    EXPECT_EQ(failRetryPrompt("read error on drive A\nlocation: directory\nerror: drive not ready", 1), c.result);
  }
  k.pushSnapshot();
  k.pushKeys({keyEsc});
  failRetryPrompt("read error on drive A\nlocation: directory\nerror: drive not ready", 1);
  EXPECT_EQ(k.snapshots().back(),
            "       ┌────────────────────────┐\n"
            "       │                        │\n"
            "       │ read error on drive A  │\n"
            "       │ location: directory    │\n"
            "       │ error: drive not ready │\n"
            "       │                        │\n"
            "       │      FAIL   RETRY      │\n"
            "       │                        │\n"
            "       └────────────────────────┘\n"
            "\n");
  EXPECT_EQ(k.snapshotCell(0, 6, 20).attr, 0x70);  // RETRY preselected
  EXPECT_EQ(k.snapshotCell(0, 6, 13).attr, 0x07);
  k.pushKeys({'r'});
  EXPECT_EQ(failRetryPrompt("x", 0), 0);  // other modes show nothing
  EXPECT_EQ(k.keysLeft(), 1u);
}

// The host view's boxes: lines of host text as wide as their cells, split
// at line feeds alone ("|" is part of a name), and the buttons as ever.
TEST_F(MessageBoxTest, HostTextLinesAreAsWideAsTheirCells) {
  k.pushSnapshot();
  k.pushKeys({keyEnter});
  EXPECT_EQ(hostMessageBox("Verzeichnis:\n/a|b/\xE6\x97\xA5\xE6\x9C\xAC", " Ok ", 0, 0x07, 0x07, 0x70, hotSelect), 0);
  EXPECT_EQ(k.snapshots()[0],
            "\n"
            "            ┌──────────────┐\n"
            "            │              │\n"
            "            │ Verzeichnis: │\n"
            "            │ /a|b/日本    │\n"
            "            │              │\n"
            "            │      Ok      │\n"
            "            │              │\n"
            "            └──────────────┘\n"
            "\n");
}

// Host texts put together: a CP437 message in UTF-8 with its separators as
// line feeds, and a name appended whole, or its end after "…" when it is
// wider than the cells given, a line feed in it as "\x0A".
TEST(HostMessageTextTest, MessagesAndNames) {
  char out[64] = "";
  EXPECT_TRUE(hostMessageText("L\x94schen?|Verzeichnis:|", out, sizeof out));
  EXPECT_STREQ(out, "Löschen?\nVerzeichnis:\n");
  const struct {
    const char* name;
    int cells;
    const char* appended;
  } cases[] = {
      {"/home/ann", 20, "/home/ann"},
      {"/home/ann", 9, "/home/ann"},
      {"/home/ann", 8, "…ome/ann"},
      {"/a/\xE6\x97\xA5\xE6\x9C\xAC", 7, "/a/日本"},
      {"/a/\xE6\x97\xA5\xE6\x9C\xAC", 6, "…/日本"},
      {"/a/\xE6\x97\xA5\xE6\x9C\xAC", 4, "…本"},
      {"/a/\xE6\x97\xA5\xE6\x9C\xAC", 2, "…"},
      {"two\nlines", 20, "two\\x0Alines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char line[64] = "> ";
    EXPECT_TRUE(appendHostName(line, sizeof line, c.name, c.cells));
    EXPECT_EQ(std::string(line), std::string("> ") + c.appended);
  }
  char small[8] = "";
  EXPECT_FALSE(appendHostName(small, sizeof small, "/home/ann", 20));
}

}  // namespace

// Open dialogs are laid out again when the screen changes size: centred on
// the new screen, and cut to it with the buttons still on it.
TEST_F(MessageBoxTest, LaidOutAgainOnResize) {
  k.pushResize(30, 7);
  k.pushSnapshot();
  k.pushResize(20, 5);
  k.pushSnapshot();
  k.pushKeys({keyRight});
  k.pushResize(40, 10);
  k.pushSnapshot();
  k.pushKeys({keyEnter});
  EXPECT_EQ(messageBox("Abbrechen?", "  ja  | nein ", 0, 0x07, 0x17, 0x70, hotSelect), 1);
  ASSERT_EQ(k.snapshots().size(), 3u);
  EXPECT_EQ(k.snapshots()[0],
            "      ┌───────────────┐\n"
            "      │               │\n"
            "      │ Abbrechen?    │\n"
            "      │               │\n"
            "      │   ja    nein  │\n"
            "      │               │\n"
            "      └───────────────┘\n");
  EXPECT_EQ(k.snapshots()[1],  // as a box opened on this screen: the bar wins the row
            " ┌───────────────┐\n"
            " │               │\n"
            " │   ja    nein  │\n"
            " │               │\n"
            " └───────────────┘\n");
  EXPECT_EQ(k.snapshots()[2], kQuestionBox);
  EXPECT_EQ(k.snapshotCell(2, 5, 20).attr, 0x70);  // the selection kept
}
