/*
 * Plays keys against a browser on a simulated disk and checks what the user would see and what
 * reached the disk. Input goes first: keys and snapshot marks are queued on mk in the order a
 * dialog will come to them, then press() runs a command that reads from that queue. Afterwards the
 * tests compare the cursor's path, the tree, the screen, the disk held by mp and the count of keys
 * left over. That count reveals a dialog that opened when it should not have, or one that never
 * opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/command_fixture.h"
#include "foundation/critical_error.h"

namespace {

// The fixture's drive C holds \DOS, \WORK\SRC and \WORK\DOCS.
using KeyCommandTest = CommandFixture;

// The edit field's row of an input line holding `text`.
std::string field(const std::string& text) { return "│ " + text + std::string(23 - text.size(), ' ') + "│"; }

// In German, and with /e (english) in English.
TEST_F(KeyCommandTest, KeysOpenTheirCommands) {
  const struct {
    uint16_t key;
    const char* shows;  // in the first dialog the key opens
    bool english;
  } cases[] = {
      {keyF1, "│                                KIV V2.22g", false},
      {keyF3, "│ Drive: │", false},
      {keyF4, "│ Verzeichnissuche:      │", false},
      {keyF5, "│ Umbenennen in:         │", false},
      {keyF6, "│ Zeichensatz:", false},
      {keyF9, "│ Laufwerk:", false},
      {keyF10, "│ und Unterverzeichnisse", false},
      {keyIns, "│ neues Verzeichnis:     │", false},
      {'w', "│ Verzeichnissuche:      │", false},
      {0x8400 | 0x84, "│ Verzeichnissuche:      │", false},  // a character above 127 searches too
      {keyF1, " F1:  This help                     F6:  Print the directory tree ", true},
      {keyF4, "│ Directory search:      │", true},
      {keyF5, "│ Rename to:             │", true},
      {keyF6, "│ Character set:", true},
      {keyF9, "│ Drive:    ", true},
      {keyF10, "│ and subdirectories", true},
      {keyIns, "│ new directory:         │", true},
  };
  select("C:\\WORK\\SRC\\");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    app->english = c.english;
    // The mark is queued ahead of the Esc: the picture is taken while the dialog waits, and the
    // Esc then closes it. The other way round the box would be gone.
    mk->pushSnapshot();
    mk->pushKeys({keyEsc});
    size_t before = mk->snapshots().size();
    press(c.key);
    ASSERT_EQ(mk->snapshots().size(), before + 1);
    EXPECT_NE(mk->snapshots().back().find(c.shows), std::string::npos) << mk->snapshots().back();
    EXPECT_EQ(mk->keysLeft(), 0u);
    EXPECT_EQ(currentPath(), "C:\\WORK\\SRC\\");
  }
}

// An x waits in the queue as bait. A key that opened a dialog by mistake would consume it and
// keysLeft() would drop to 0; the unchanged screen covers commands that act without reading a key.
TEST_F(KeyCommandTest, KeysWithoutACommandDoNothing) {
  const uint16_t keys[] = {0x2D00 /* Alt-X */, 0x3920 /* blank */, keyShiftTab, keyCtrlIns, keyBackspace, 0x011B};
  select("C:\\WORK\\");
  std::string screen = mk->dump();
  mk->pushKeys({'x'});
  for (uint16_t key : keys) {
    press(key);
    EXPECT_EQ(mk->keysLeft(), 1u) << key;
    EXPECT_EQ(mk->dump(), screen) << key;
  }
  EXPECT_EQ(currentPath(), "C:\\WORK\\");
}

TEST_F(KeyCommandTest, HelpBox) {
  // With the browser's window hidden the snapshot holds the box alone, so it can be compared
  // whole.
  window->hide();
  mk->pushSnapshot();
  mk->pushKeys({'o'});  // the hot key of " ok " closes the box
  press(keyF1);
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_EQ(mk->snapshots()[0],
            "\n"
            "\n"
            "  ┌──────────────────────────────────────────────────────────────────────────┐\n"
            "  │                                                                          │\n"
            "  │                                KIV V2.22g                                │\n"
            "  │                    Copyright (c) the kiv/tav project                     │\n"
            "  │   Fehler und Wünsche bitte über den Issue-Tracker des Projekts melden    │\n"
            "  │                                                                          │\n"
            "  │  F1:  Diese Hilfe                   F6:  Verzeichnisbaum ausdrucken      │\n"
            "  │  F2:  Verzeichnisbaum neu einlesen  F7:  Aktuelles Verzeichnis einlesen  │\n"
            "  │  F3:  Laufwerk wechseln             F8:  Wie F7 mit Unterverzeichnissen  │\n"
            "  │  F4:  Verzeichnissuche              F9:  Informationen zum Verzeichnis   │\n"
            "  │  F5:  Rename                        F10: Wie F9 mit Unterverzeichnissen  │\n"
            "  │                                                                          │\n"
            "  │  INS:      Neues Verzeichnis erstellen                                   │\n"
            "  │  CTRL-DEL: Aktuelles Verzeichnis und dessen Unterverzeichnisse löschen   │\n"
            "  │  TAB:      Hintergrund sichtbar machen                                   │\n"
            "  │                                                                          │\n"
            "  │  Commandline-Parameter: kiv /?                                           │\n"
            "  │                                                                          │\n"
            "  │                                    ok                                    │\n"
            "  │                                                                          │\n"
            "  └──────────────────────────────────────────────────────────────────────────┘\n"
            "\n"
            "\n");
  EXPECT_EQ(mk->dump(), std::string(25, '\n'));
}

// NEW is put on the disk behind the tree's back, so it can only show up if F2 reads the drive
// again. The cursor has to follow the current directory of DOS, which is set to SRC without a
// select().
TEST_F(KeyCommandTest, F2RescansTheDriveAndStepsOntoTheCurrentDirectory) {
  mp.addDirectory("C:\\WORK\\NEW");
  ASSERT_EQ(platform().changeDirectory("C:\\WORK\\SRC"), dosOk);
  press(keyF2);
  EXPECT_EQ(paths(), "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\DOCS\\\nC:\\WORK\\NEW\\\n");
  EXPECT_EQ(currentPath(), "C:\\WORK\\SRC\\");
  EXPECT_NE(mk->dump().find("NEW"), std::string::npos);
}

struct DriveMenuTest : CommandFixture {
  void addDrives() override {
    CommandFixture::addDrives();
    mp.addDrive('D');
    mp.addDirectory("D:\\DATA\\X");
    mp.addDirectory("D:\\GAMES");
  }
};

// D's current directory is set before the switch, and the cursor must land there instead of on the
// root. The letter alone is enough; no Enter is queued.
TEST_F(DriveMenuTest, LetterChoosesTheDriveAtOnce) {
  ASSERT_EQ(platform().changeDirectory("D:\\DATA\\X"), dosOk);
  app->leftColumn = 60;  // scrolled on C: the new cursor still shows
  mk->pushSnapshot();
  mk->pushKeys({'d'});
  press(keyF3);
  EXPECT_EQ(app->leftColumn, 7);  // D:\DATA\X at depth 2: the column of depth 1 less the widening
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_NE(mk->snapshots()[0].find("│  C   D  │"), std::string::npos) << mk->snapshots()[0];
  EXPECT_EQ(mk->snapshots()[0].find("GAMES"), std::string::npos);
  EXPECT_EQ(app->driveLetter, 'D');
  EXPECT_EQ(currentPath(), "D:\\DATA\\X\\");
  EXPECT_STREQ(window->title(), "KIV V2.22g (D:)");
  EXPECT_NE(mk->dump().find("GAMES"), std::string::npos);
}

TEST_F(DriveMenuTest, TheLoadedDriveOrEscDoNothing) {
  select("C:\\WORK\\");
  for (uint16_t key : {uint16_t{'c'}, uint16_t{keyEnter}, uint16_t{keyEsc}}) {
    mp.clearJournal();
    mk->pushKeys({key});
    press(keyF3);
    EXPECT_EQ(app->driveLetter, 'C');
    EXPECT_EQ(currentPath(), "C:\\WORK\\");
    EXPECT_TRUE(mp.journal().empty());
  }
}

TEST_F(DriveMenuTest, TreeWithoutNodesKeepsTheBrowserUsable) {
  // What a drive switch that could load nothing leaves behind.
  app->tree->nodes->clear();
  app->driveLetter = 0;
  press(keyF2);  // no drive loaded: nothing to scan, and no node to stand on
  // Without nodes the cursor index is -1, so code that looks up the current node has to test for
  // that first.
  EXPECT_EQ(app->currentNode, -1);
  EXPECT_EQ(app->barWidth, 0);
  // Bait for a command that opens an input line in spite of the empty tree: Ins could then make
  // C:\NEW, which is checked after the loop.
  mk->pushKeys({'n', 'e', 'w', keyEnter});
  for (uint16_t key : std::initializer_list<uint16_t>{keyF2, keyF4, keyF5, keyF6, keyF7, keyF8, keyF9, keyF10, keyIns,
                                                      keyCtrlDel, keyUp, keyDown, keyLeft, keyRight, keyHome, keyEnd,
                                                      keyPgUp, keyPgDn, uint16_t{'x'}})
    press(key);
  EXPECT_EQ(app->tree->count(), 0);
  EXPECT_FALSE(mp.exists("C:\\NEW"));
  EXPECT_EQ(mk->dumpRows(1, 1), "\n");
  EXPECT_EQ(mk->cell(1, 0).attr, app->colorNormal);  // no bar drawn
  // As driveLetter is 0, C does not count as loaded, so c reads it here; in the test above the
  // same key does nothing.
  mk->pushKeys({'c'});
  press(keyF3);
  EXPECT_EQ(app->driveLetter, 'C');
  EXPECT_EQ(currentPath(), "C:\\");
  EXPECT_STREQ(window->title(), "KIV V2.22g (C:)");
}

// The order of the tree decides the hits. From C:\DOS the next name with "do" is C:\WORK\DOCS;
// nothing after it matches, so the search goes on from the top and comes back to DOS.
TEST_F(KeyCommandTest, SearchSteppingThroughMatchesAndWrapping) {
  // Type-ahead: the typed d opens the line already holding it.
  mk->pushSnapshot();
  mk->pushKeys({'o', keyEnter});
  press('d');
  ASSERT_EQ(mk->snapshots().size(), 1u);
  // field() pads to 23 characters and adds the frame, so this matches only a line holding d and
  // nothing else.
  EXPECT_NE(mk->snapshots()[0].find(field("d")), std::string::npos) << mk->snapshots()[0];
  EXPECT_EQ(currentPath(), "C:\\DOS\\");

  // F4 offers the remembered text; Enter finds the next match, then wraps.
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyF4);
  EXPECT_NE(mk->snapshots()[1].find(field("do")), std::string::npos) << mk->snapshots()[1];
  EXPECT_EQ(currentPath(), "C:\\WORK\\DOCS\\");
  mk->pushKeys({keyEnter});
  press(keyF4);
  EXPECT_EQ(currentPath(), "C:\\DOS\\");

  // Nothing found: nothing changes.
  mk->pushKeys({keyDel, keyDel, 'q', 'q', keyEnter});
  // The two Del keys take away the remembered "do" before qq is typed. qq is remembered although
  // it finds nothing, which the last snapshot of this test relies on.
  press(keyF4);
  EXPECT_EQ(currentPath(), "C:\\DOS\\");
  // Esc keeps the remembered text.
  mk->pushKeys({'x', keyEsc});
  press(keyF4);
  mk->pushSnapshot();
  mk->pushKeys({keyEsc});
  press(keyF4);
  // The third picture of this test shows qq without the x: a line left by Esc is not stored.
  EXPECT_NE(mk->snapshots()[2].find(field("qq")), std::string::npos) << mk->snapshots()[2];
}

// With this on, keys already waiting when F4 opens its line replace the remembered text. In
// KeyCommandTest queued keys edit that text instead, which is why the search test needs its Del
// keys.
struct TypedAheadKeyTest : CommandFixture {
  bool typeAhead() const override { return true; }
};

TEST_F(TypedAheadKeyTest, KeysTypedAheadOfF4StartANewText) {
  mk->pushKeys({'w', 'o', 'r', 'k', keyEnter});
  press(keyF4);
  EXPECT_EQ(currentPath(), "C:\\WORK\\");
  // Kept, "work" would follow the typed keys: "srcwork" matches nothing.
  mk->pushKeys({'s', 'r', 'c', keyEnter});
  press(keyF4);
  EXPECT_EQ(currentPath(), "C:\\WORK\\SRC\\");
}

TEST_F(KeyCommandTest, RenameOnDiskThenInTheTree) {
  select("C:\\WORK\\SRC\\");
  // The line opens with the old name in it: one Del for each letter of SRC, then the new name.
  // Typed in small letters, it arrives in capitals on the disk and in the tree.
  mk->pushKeys({keyDel, keyDel, keyDel});
  mk->pushText("sources");
  mk->pushKeys({keyEnter});
  press(keyF5);
  EXPECT_TRUE(mp.isDirectory("C:\\WORK\\SOURCES"));
  EXPECT_FALSE(mp.exists("C:\\WORK\\SRC"));
  EXPECT_EQ(currentPath(), "C:\\WORK\\SOURCES\\");
  // SOURCES is longer than its neighbour DOCS, so the column of depth 2 has grown. The bar must
  // take its width from the new layout, widening on both sides included, and not keep the one it
  // had for SRC.
  EXPECT_EQ(app->barWidth, app->tree->nameWidth[2] + 2 * TreeView::widening(app));
  EXPECT_NE(mk->dump().find("SOURCES"), std::string::npos);
}

TEST_F(KeyCommandTest, RenameRefusedChangesNothing) {
  const struct {
    const char* what;
    const char* select;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"the root", "C:\\", {}},
      {"onto an existing name", "C:\\WORK\\SRC\\", {keyDel, keyDel, keyDel, 'd', 'o', 'c', 's', keyEnter}},
      {"Esc", "C:\\WORK\\SRC\\", {'x', keyEsc}},
      {"a name that is no DOS name", "C:\\WORK\\SRC\\", {'+', keyEnter}},
  };
  const std::string tree = paths();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    select(c.select);
    mp.clearJournal();
    for (uint16_t k : c.keys) mk->pushKeys({k});
    mk->pushKeys({'z'});  // left over: the root opens no line
    press(keyF5);
    // Just the z may remain. None left would mean that an unwanted line or box read it, more than
    // one that the line did not take its own keys.
    EXPECT_EQ(mk->keysLeft(), 1u);
    mk->readKey();
    EXPECT_EQ(paths(), tree);
    EXPECT_EQ(currentPath(), c.select);
    EXPECT_TRUE(mp.isDirectory("C:\\WORK\\SRC"));
    for (const std::string& j : mp.journal()) EXPECT_EQ(j.find("rename"), std::string::npos) << j;
  }
}

TEST_F(KeyCommandTest, InsMakesANormalizedDirectoryAndSelectsIt) {
  select("C:\\WORK\\");
  // The leading blank and dot are dropped, the blank inside becomes an underscore and the letters
  // become capitals.
  mk->pushText(" .new dir");
  mk->pushKeys({keyEnter});
  press(keyIns);
  EXPECT_TRUE(mp.isDirectory("C:\\WORK\\NEW_DIR"));
  EXPECT_EQ(currentPath(), "C:\\WORK\\NEW_DIR\\");
  EXPECT_NE(mk->dump().find("NEW_DIR"), std::string::npos);

  // An existing name changes nothing in the tree; the cursor stays.
  select("C:\\WORK\\");
  mk->pushText("src");
  mk->pushKeys({keyEnter});
  press(keyIns);
  EXPECT_EQ(currentPath(), "C:\\WORK\\");
  EXPECT_EQ(paths(), "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\DOCS\\\nC:\\WORK\\NEW_DIR\\\n");
}

TEST_F(KeyCommandTest, InsWithoutANameOrRefusedChangesNothing) {
  // The cases fail at different points: Esc drops the line, blanks and dots leave no name once
  // normalized, and a+b is still a name but not one DOS accepts.
  const struct {
    const char* what;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"Esc", {'a', keyEsc}},
      {"only blanks and dots", {' ', '.', '.', keyEnter}},
      {"a name the disk refuses", {'a', '+', 'b', keyEnter}},
  };
  select("C:\\DOS\\");
  const std::string tree = paths();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint16_t k : c.keys) mk->pushKeys({k});
    press(keyIns);
    EXPECT_EQ(mk->keysLeft(), 0u);
    EXPECT_EQ(paths(), tree);
    EXPECT_EQ(mp.list("C:\\DOS"), std::vector<std::string>{});
    EXPECT_EQ(currentPath(), "C:\\DOS\\");
  }
}

// F5 and Ins refuse, with a box that says why, what DOS would turn into
// another name than the tree would store: a drive or path in the name, a
// device name, a base longer than eight characters. The disk and the tree
// stay as they were; names next to those go through.
TEST_F(KeyCommandTest, F5AndInsRefuseWhatDosWouldTurnIntoAnotherName) {
  // Either `why` or `made` is set, never both. The names sit around the limits: longbase1 has nine
  // letters and is refused, longbase has eight and is made; com9.dat is a device, com10 is not;
  // Nul.txt fails because an extension does not change a device name, while console merely begins
  // with one.
  const struct {
    const char* typed;
    const char* why;  // second line of the box; nullptr = made
    const char* made;
  } cases[] = {
      {"c:foo", "kein Laufwerk und kein Pfad angeben", nullptr},
      {"docs/x", "kein Laufwerk und kein Pfad angeben", nullptr},
      {"con", "CON, NUL, PRN, AUX, COMn und LPTn sind Ger\xC3\xA4te", nullptr},
      {"Nul.txt", "CON, NUL, PRN, AUX, COMn und LPTn sind Ger\xC3\xA4te", nullptr},
      {"lpt1", "CON, NUL, PRN, AUX, COMn und LPTn sind Ger\xC3\xA4te", nullptr},
      {"com9.dat", "CON, NUL, PRN, AUX, COMn und LPTn sind Ger\xC3\xA4te", nullptr},
      {"verylongname",
       "h\xC3\xB6"
       "chstens 8 Zeichen vor dem Punkt",
       nullptr},
      {"longbase1.txt",
       "h\xC3\xB6"
       "chstens 8 Zeichen vor dem Punkt",
       nullptr},
      {"longbase.txt", nullptr, "LONGBASE.TXT"},
      {"com10", nullptr, "COM10"},
      {"console", nullptr, "CONSOLE"},
  };
  for (uint16_t key : {keyF5, keyIns}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(key == keyF5 ? "F5 " : "Ins ") + c.typed);
      select(key == keyF5 ? "C:\\WORK\\SRC\\" : "C:\\DOS\\");
      const std::string tree = paths();
      mp.clearJournal();
      if (key == keyF5) mk->pushKeys({keyDel, keyDel, keyDel});
      mk->pushText(c.typed);
      mk->pushKeys({keyEnter});
      if (c.why) {
        mk->pushSnapshot();
        mk->pushKeys({keyEnter});  // Ok
      }
      // Pictures from earlier cases are kept, so the count is compared with the one before
      // press(): one more for a refusal, none for a name that is made.
      size_t shots = mk->snapshots().size();
      press(key);
      EXPECT_EQ(mk->keysLeft(), 0u);
      ASSERT_EQ(mk->snapshots().size(), shots + (c.why ? 1 : 0));
      if (c.why) {
        const std::string& shown = mk->snapshots().back();
        EXPECT_NE(shown.find("\xE2\x94\x82 Ung\xC3\xBCltiger Name:"), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.why), std::string::npos) << shown;
        EXPECT_EQ(paths(), tree);
        for (const std::string& j : mp.journal())
          EXPECT_TRUE(j.find("rename") == std::string::npos && j.find("mkdir") == std::string::npos) << j;
        EXPECT_TRUE(mp.isDirectory("C:\\WORK\\SRC"));
        EXPECT_EQ(mp.list("C:\\DOS"), std::vector<std::string>{});
        continue;
      }
      std::string made = key == keyF5 ? std::string("C:\\WORK\\") + c.made : std::string("C:\\DOS\\") + c.made;
      EXPECT_TRUE(mp.isDirectory(made.c_str()));
      EXPECT_EQ(currentPath(), made + "\\");  // the tree names what the disk got
      // Back to the fixture's disk and tree for the next case.
      if (key == keyF5) {
        ASSERT_EQ(mp.renameEntry(made.c_str(), "C:\\WORK\\SRC"), 0);
        char src[] = "SRC";
        app->tree->rename(app->currentNode, src);
      } else {
        // DOS does not remove the current directory of a drive, so the test steps out of it first.
        ASSERT_EQ(mp.changeDirectory("C:\\"), 0);  // Ins entered the new directory
        ASSERT_EQ(mp.removeDirectory(made.c_str()), 0);
        app->tree->removeSubtree(app->currentNode);
        app->tree->relayout();
      }
    }
  }
}

TEST_F(KeyCommandTest, TabShowsTheBackgroundUntilAKey) {
  mk->pushSnapshot();
  mk->pushKeys({'x'});
  press(keyTab);
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_EQ(mk->snapshots()[0], std::string(25, '\n'));
  EXPECT_TRUE(window->shown());
  EXPECT_NE(mk->dump().find("KIV V2.22g (C:)"), std::string::npos);
}

TEST_F(KeyCommandTest, WindowKeys) {
  // `col` to `rows` describe the window after the key, starting from column 0, row 1, 80 by 23.
  // Moves go two cells and may leave the screen: up gives row 1 - 2 = -1. Growing adds one cell on
  // each side, hence column -1, row 0 and 82 by 25.
  const struct {
    const char* what;
    uint16_t key;
    int col, row, cols, rows;
  } cases[] = {
      {"left", keyCtrlLeft, -2, 1, 80, 23},      {"right", keyCtrlRight, 2, 1, 80, 23},
      {"up", keyCtrlUp, 0, -1, 80, 23},          {"down", keyCtrlDown, 0, 3, 80, 23},
      {"grow", keyCtrlPgUp, -1, 0, 82, 25},      {"shrink", keyCtrlPgDn, 1, 2, 78, 21},
      {"right half", keyCtrlEnd, 40, 1, 39, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window->move(0, 1);
    window->resize(80, 23);
    press(c.key);
    EXPECT_EQ(window->col(), c.col);
    EXPECT_EQ(window->row(), c.row);
    EXPECT_EQ(window->cols(), c.cols);
    EXPECT_EQ(window->rows(), c.rows);
  }
  press(keyCtrlHome);
  EXPECT_EQ(window->col(), 0);
  EXPECT_EQ(window->row(), 1);
  EXPECT_EQ(window->cols(), 80);
  EXPECT_EQ(window->rows(), 23);

  // Shrinking at 24 columns: 22 by the key, 24 again by the size request.
  window->resize(24, 10);
  press(keyCtrlPgDn);
  EXPECT_EQ(window->col(), 1);
  EXPECT_EQ(window->cols(), 24);
  EXPECT_EQ(window->rows(), 8);
  // At 2m + 3 rows (m = 1) the window does not shrink at all.
  window->resize(30, 5);
  press(keyCtrlPgDn);
  // Still the 1 from the shrink before; a 2 would mean that the window moved although it kept its
  // size.
  EXPECT_EQ(window->col(), 1);
  EXPECT_EQ(window->cols(), 30);
  EXPECT_EQ(window->rows(), 5);
}

}  // namespace

namespace {

// Shared by the prompt function and the test, as the prompt is a plain function without a context
// argument.
int prompts = 0;
int answerFail(const char*, int) {
  ++prompts;
  return 1;
}

// A drive that goes away while the browser runs: each command asks once, and
// after FAIL the rest of its disk work fails without asking.
TEST_F(KeyCommandTest, FailInsideACommandFailsTheRestSilently) {
  // `keys` holds what the command still reads with the drive gone. F5 is given none, so it has to
  // fail before it asks for a name; Ins gets a name and Enter first.
  const struct {
    const char* what;
    uint16_t key;
    const char* select;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"F7", keyF7, "C:\\WORK\\", {}},
      {"F8", keyF8, "C:\\WORK\\", {}},
      {"F9", keyF9, "C:\\WORK\\", {keyEnter}},
      {"F5", keyF5, "C:\\WORK\\SRC\\", {}},
      {"Ins", keyIns, "C:\\WORK\\", {'x', keyEnter}},
      {"F6", keyF6, "C:\\WORK\\", {'i', keyDel, keyDel, keyDel, 't', keyEnter, keyEnter}},
      {"F2", keyF2, "C:\\WORK\\", {}},
  };
  installCriticalErrorHandler();
  setErrorPrompt(answerFail);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mp.setNotReady('C', false);
    // The drive must be ready again before this: the case before may have left a tree cut short,
    // and select() needs its nodes.
    ASSERT_TRUE(app->rescanCurrent());
    select(c.select);
    mp.setNotReady('C', true);
    // Set to 0 after the rescan, so that the count is this command's own. A 2 would mean that a
    // later disk call asked again after FAIL.
    prompts = 0;
    for (uint16_t k : c.keys) mk->pushKeys({k});
    press(c.key);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(mk->keysLeft(), 0u);
  }
  clearErrorPrompt();
  mp.setNotReady('C', false);
  EXPECT_EQ(mp.list("C:\\WORK"), (std::vector<std::string>{"SRC", "DOCS"}));
  EXPECT_EQ(mp.list("C:\\"), (std::vector<std::string>{"DOS", "WORK"}));
}

}  // namespace
