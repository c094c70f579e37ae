/*
 * Runs the F6 print command through its dialogs on a small drive C and compares the bytes it
 * writes. Answers are queued before press(keyF6), because the dialogs read them while the command
 * runs. An emptied key queue shows that the expected dialogs came up.
 */
#include <gtest/gtest.h>

#include <string>

#include "browser/command_fixture.h"

namespace {

struct PrintTreeTest : CommandFixture {
  void addDrives() override {
    mp.addDrive('C');
    mp.addDirectory("C:\\DOS");
    mp.addDirectory("C:\\WORK\\SRC");
    mp.addDirectory("C:\\WORK\\DOCUMENT.ALL");
    mp.addDirectory("C:\\WORK\\SRC\\LIB");
    mp.addDirectory("C:\\TMP");
  }
  // Replaces the input line's "prn" by `name`.
  void typeName(const char* name) {
    // One Del for each letter of "prn"; a longer default would leave its rest in the name.
    mk->pushKeys({keyDel, keyDel, keyDel});
    mk->pushText(name);
    mk->pushKeys({keyEnter});
  }
};

// The full tree lines, trailing blanks cut, LF line ends, and the empty line
// past the last tree line.
const char kGraphicsOutput[] =
    "\xC4\xC4\xC4"
    "C:\xC4\xC2\xC4"
    "DOS\n"
    "      \xC3\xC4WORK\xC4\xC2\xC4SRC\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4LIB\n"
    "      \xB3      \xC0\xC4"
    "DOCUMENT.ALL\n"
    "      \xC0\xC4TMP\n"
    "\n";
// SRC is filled to the 12 cells of DOCUMENT.ALL plus 3 for the connector, hence 12 dashes before
// LIB.
const char kAsciiOutput[] =
    "---C:-+-DOS\n"
    "      !-WORK-+-SRC------------LIB\n"
    "      !      +-DOCUMENT.ALL\n"
    "      +-TMP\n"
    "\n";

TEST_F(PrintTreeTest, IbmPcToAFileInTheCurrentDirectoryOfItsDrive) {
  ASSERT_EQ(platform().changeDirectory("C:\\WORK"), dosOk);
  // Whatever the window shows, the whole lines are printed.
  app->leftColumn = 7;
  app->topLine = 2;
  mk->pushKeys({'i'});
  typeName("C:\\TREE.TXT");
  press(keyF6);
  EXPECT_EQ(mk->keysLeft(), 0u);
  EXPECT_FALSE(mp.exists("C:\\TREE.TXT"));
  // The backslash became "_", so "C:_TREE.TXT" names a file relative to C:'s current directory,
  // WORK.
  EXPECT_EQ(mp.fileContent("C:\\WORK\\_TREE.TXT"), kGraphicsOutput);
}

TEST_F(PrintTreeTest, AsciiToThePrinterKeepsTheWindowsConnectors) {
  std::string before = mk->dump();
  // Both "ASCII" and "Abbruch" start with this letter; the first in bar order wins. Enter then
  // accepts "prn".
  mk->pushKeys({'a', keyEnter});
  press(keyF6);
  EXPECT_EQ(mp.printed(), kAsciiOutput);
  EXPECT_TRUE(app->tree->lineGraphics);
  EXPECT_EQ(mk->dump(), before);
}

TEST_F(PrintTreeTest, CancelledChoicesWriteNothing) {
  const struct {
    const char* what;
    std::initializer_list<uint16_t> keys;
  } cases[] = {
      {"Enter takes the default, Abbruch", {keyEnter}},
      {"Esc in the character set box", {keyEsc}},
      {"Esc in the input line", {'i', keyEsc}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mp.clearJournal();
    mk->pushKeys(c.keys);
    press(keyF6);
    EXPECT_EQ(mk->keysLeft(), 0u);
    EXPECT_TRUE(mp.journal().empty());
    EXPECT_TRUE(mp.printed().empty());
  }
}

TEST_F(PrintTreeTest, OutputThatCannotBeOpenedSaysSo) {
  mk->pushKeys({'i'});
  // Only drive C exists, so the open fails.
  typeName("Q:TREE");
  mk->pushSnapshot();
  // Answers the error box, after the snapshot has caught it.
  mk->pushKeys({keyEnter});
  press(keyF6);
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_NE(mk->snapshots()[0].find("│ Ausgabefehler │"), std::string::npos) << mk->snapshots()[0];
  EXPECT_NE(mk->snapshots()[0].find("│      Ok       │"), std::string::npos) << mk->snapshots()[0];
  EXPECT_TRUE(app->tree->lineGraphics);
}

}  // namespace
