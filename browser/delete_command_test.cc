#include "browser/delete_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "browser/command_fixture.h"
#include "foundation/critical_error.h"
#include "foundation/path_buf.h"
#include "platform/dos_names.h"
#include "walk/delete_tree.h"

namespace {

const char kQuestionTail[] = "|w\x81rden gel\x94scht werden.|";

TEST(DeleteQuestion, CountsMegabytesAndPath) {
  std::string longPath = "C:\\";
  while (longPath.size() < 250) longPath += "ABCDEFGH\\";
  longPath += "ABC\\";  // 259 characters, the longest path there is
  ASSERT_EQ(longPath.size(), 259u);
  struct Case {
    long files;
    uint64_t bytes;
    long directories;
    std::string path, expected;
    long staying = 0, mountPoints = 0;
  } cases[] = {
      {1, 512, 1, "C:\\X\\",
       std::string("1 Datei mit 512 Bytes in 1 Verzeichnis") + kQuestionTail + "Verzeichnis:|C:\\X\\"},
      {3, 1200, 1, "C:\\X\\",
       std::string("3 Dateien mit 1200 Bytes in 1 Verzeichnis") + kQuestionTail + "Verzeichnis:|C:\\X\\"},
      {0, 0, 2, "C:\\X\\",
       std::string("0 Dateien mit 0 Bytes in 2 Verzeichnissen") + kQuestionTail + "Verzeichnis:|C:\\X\\"},
      {2, 1048575, 1, "C:\\X\\",
       std::string("2 Dateien mit 1048575 Bytes in 1 Verzeichnis") + kQuestionTail + "Verzeichnis:|C:\\X\\"},
      {2, 1048576, 1, "C:\\X\\",
       std::string("2 Dateien mit 1048576 Bytes in 1 Verzeichnis") + kQuestionTail +
           " |                      1.0 MB| |Verzeichnis:|C:\\X\\"},
      // 2.2998 MB: the tenths digit is cut, not rounded.
      {17, 2411520, 4, "C:\\WORK\\",
       std::string("17 Dateien mit 2411520 Bytes in 4 Verzeichnissen") + kQuestionTail +
           " |                      2.2 MB| |Verzeichnis:|C:\\WORK\\"},
      // Past 4 GiB the sum neither wraps nor turns negative.
      {9, 4296015872u, 3, "C:\\BIG\\",
       std::string("9 Dateien mit 4296015872 Bytes in 3 Verzeichnissen") + kQuestionTail +
           " |                      4097.0 MB| |Verzeichnis:|C:\\BIG\\"},
      {2000000000, 4294967295u, 2000000000, longPath,
       std::string("2000000000 Dateien mit 4294967295 Bytes in 2000000000 Verzeichnissen") + kQuestionTail +
           " |                      4095.9 MB| |Verzeichnis:|" + longPath},
      // Mount points below: how many directories stay, and for how many.
      {2, 1048576, 5, "C:\\X\\",
       std::string("2 Dateien mit 1048576 Bytes in 5 Verzeichnissen") + kQuestionTail +
           "Davon bleiben 2 wegen 1 Einh\x84ngepunkt erhalten.| |                      1.0 MB| |Verzeichnis:|C:\\X\\",
       2, 1},
      {0, 0, 9, longPath,
       std::string("0 Dateien mit 0 Bytes in 9 Verzeichnissen") + kQuestionTail +
           "Davon bleiben 5 wegen 3 Einh\x84ngepunkten erhalten.|Verzeichnis:|" + longPath,
       5, 3},
  };
  for (const Case& c : cases) {
    char out[kDeleteQuestionSize];
    deleteQuestion(out, sizeof out, c.files, c.bytes, c.directories, c.path.c_str(), c.staying, c.mountPoints);
    EXPECT_EQ(out, c.expected) << c.files << " " << c.bytes;
  }
  char out[kDeleteQuestionSize];
  deleteQuestion(out, sizeof out, 1, 10, 1, "C:\\X\\", 0, 0, true);
  EXPECT_STREQ(out, "1 file with 10 bytes in 1 directory|would be deleted.|Directory:|C:\\X\\");
  deleteQuestion(out, sizeof out, 2, 10, 3, "C:\\X\\", 2, 1, true);
  EXPECT_STREQ(out,
               "2 files with 10 bytes in 3 directories|would be deleted.|Of these, 2 stay because of 1 mount "
               "point.|Directory:|C:\\X\\");
}

TEST(DeleteLog, NarrowScreenShowsTheStartOfEveryLine) {
  MemoryKit mk(40, 12);
  Kit* old = setKit(&mk);
  ASSERT_TRUE(mk.open());
  deleteProgress(deleteStarted, nullptr, nullptr);
  deleteProgress(deletingFiles, "C:\\WORK\\SRC\\", nullptr);
  deleteProgress(filesDeleted, nullptr, nullptr);
  EXPECT_EQ(mk.dumpRows(0, 0), "Dateien C:\\WORK\\SRC\\ gelöscht\n");
  deleteProgress(deleteFinished, nullptr, nullptr);
  mk.close();
  setKit(old);
}

// Drive C holds \DOS, \WORK\SRC with two files (one read-only and hidden),
// \WORK\SRC\LIB with one file, the empty \WORK\SRC\EMPTY, and \WORK\DOCS.
struct DeleteTest : CommandFixture {
  void addDrives() override {
    mp.addDrive('C');
    mp.addFile("C:\\DOS\\EDIT.COM", 100);
    mp.addFile("C:\\WORK\\SRC\\MAIN.C", 1000);
    mp.addFile("C:\\WORK\\SRC\\README", 200, attrReadOnly | attrHidden);
    mp.addFile("C:\\WORK\\SRC\\LIB\\A.C", 1048576 - 1200 + 100);
    mp.addDirectory("C:\\WORK\\SRC\\EMPTY");
    mp.addDirectory("C:\\WORK\\DOCS");
  }

  // The directories on disk below and including `dir` (ending in "\"), in
  // directory order, as paths() lists the tree.
  std::string diskPaths(const std::string& dir) {
    std::string out = dir + "\n";
    for (const std::string& name : mp.list(dir.c_str()))
      if (mp.isDirectory((dir + name).c_str())) out += diskPaths(dir + name + "\\");
    return out;
  }

  // Cells of snapshot i from (row, col), CP437.
  std::string snapText(size_t i, int row, int col, int length) {
    std::string s;
    for (int c = col; c < col + length; ++c) s += static_cast<char>(mk->snapshotCell(i, row, c).ch);
    return s;
  }
  bool snapHas(size_t i, const char* utf8) { return mk->snapshots().at(i).find(utf8) != std::string::npos; }

  bool journalTouches(const char* what) {
    for (const std::string& line : mp.journal())
      if (line.rfind(what, 0) == 0) return true;
    return false;
  }
};

const char kTreeBefore[] =
    "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\SRC\\LIB\\\nC:\\WORK\\SRC\\EMPTY\\\nC:\\WORK\\DOCS\\\n";

TEST_F(DeleteTest, ConfirmationShowsTheCountsAndEnterAnswersNein) {
  ASSERT_EQ(paths(), kTreeBefore);
  select("C:\\WORK\\SRC\\");
  mp.clearJournal();
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  EXPECT_FALSE(Browser::deleteCurrent(window));

  ASSERT_EQ(mk->snapshots().size(), 1u);
  // Hidden and read-only files count; the directory itself is one of three.
  EXPECT_TRUE(snapHas(0, "3 Dateien mit 1048676 Bytes in 3 Verzeichnissen")) << mk->snapshots()[0];
  EXPECT_TRUE(snapHas(0, "würden gelöscht werden.")) << mk->snapshots()[0];
  EXPECT_TRUE(snapHas(0, "                      1.0 MB")) << mk->snapshots()[0];
  EXPECT_TRUE(snapHas(0, "Verzeichnis:")) << mk->snapshots()[0];
  EXPECT_TRUE(snapHas(0, "C:\\WORK\\SRC\\")) << mk->snapshots()[0];
  EXPECT_EQ(mk->snapshots()[0].find("Scan"), std::string::npos);  // the count's window is closed
  // " nein " is preselected.
  size_t at = mk->snapshots()[0].find(" nein ");
  ASSERT_NE(at, std::string::npos);
  bool selected = false;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c + 6 <= 80; ++c)
      if (snapText(0, r, c, 6) == " nein ") selected = mk->snapshotCell(0, r, c).attr == app->colorCursor;
  EXPECT_TRUE(selected);

  EXPECT_EQ(paths(), kTreeBefore);
  EXPECT_TRUE(mp.exists("C:\\WORK\\SRC\\MAIN.C"));
  EXPECT_FALSE(journalTouches("delete") || journalTouches("rmdir"));
  EXPECT_EQ(mk->dump().find("w\xC3\xBCrden"), std::string::npos);  // the box is gone
}

TEST_F(DeleteTest, JSelectsJaAndEnterDeletesTheSubtree) {
  select("C:\\WORK\\SRC\\");
  app->topLine = 3;
  mk->pushKeys({'j'});
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyCtrlDel);

  // j only moved the selection: the box was still asking.
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_TRUE(snapHas(0, "3 Dateien mit")) << mk->snapshots()[0];

  EXPECT_FALSE(mp.exists("C:\\WORK\\SRC"));
  EXPECT_TRUE(mp.isDirectory("C:\\WORK\\DOCS"));
  EXPECT_TRUE(mp.exists("C:\\DOS\\EDIT.COM"));
  EXPECT_EQ(paths(), "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\DOCS\\\n");
  EXPECT_EQ(paths(), diskPaths("C:\\"));
  // SRC was the first of two children: its next sibling takes the cursor,
  // the bar follows it and the view is centred.
  EXPECT_EQ(currentPath(), "C:\\WORK\\DOCS\\");
  EXPECT_EQ(app->cursorLine, 1);  // WORK's line, which SRC held before
  EXPECT_EQ(app->tree->node(app->currentNode)->line, 1);
  EXPECT_EQ(app->topLine, 0);
  std::string screen = mk->dump();
  EXPECT_EQ(screen.find("Delete"), std::string::npos);  // the log is closed
  EXPECT_EQ(screen.find("SRC"), std::string::npos) << screen;
  EXPECT_NE(screen.find("DOCS"), std::string::npos) << screen;
}

// What the count found empty the deletion does not look at again: EMPTY is
// listed once, by the count, and then only removed.
TEST_F(DeleteTest, ADirectoryTheCountFoundEmptyIsListedOnce) {
  select("C:\\WORK\\SRC\\");
  mp.clearJournal();
  mk->pushKeys({'j', keyEnter});
  press(keyCtrlDel);
  EXPECT_FALSE(mp.exists("C:\\WORK\\SRC"));
  std::vector<std::string> empty;
  for (const std::string& line : mp.journal())
    if (line.find("C:\\WORK\\SRC\\EMPTY") != std::string::npos && line.rfind("chdir", 0) != 0) empty.push_back(line);
  EXPECT_EQ(empty, (std::vector<std::string>{"list C:\\WORK\\SRC\\EMPTY", "rmdir C:\\WORK\\SRC\\EMPTY"}));
}

TEST_F(DeleteTest, StoppedDeletionLeavesTheTreeTrueToTheDisk) {
  select("C:\\WORK\\SRC\\");
  // Two keys typed while the deletion runs. The first is answered "nein" and
  // SRC's own files go; the second stops it at SRC's next file, before LIB
  // is emptied. EMPTY is empty already and is still removed.
  mp.pushKeys("xy");
  mk->pushKeys({'j', keyEnter});  // confirm
  mk->pushKeys({keyRight, keyEnter});
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});  // "ja": stop
  EXPECT_TRUE(Browser::deleteCurrent(window));
  EXPECT_EQ(mp.keysLeft(), 0u);
  EXPECT_EQ(mk->keysLeft(), 0u);

  // The log: 71 x 12 cells at column 4, row 5, titled "Delete", below the
  // question. Its first line stays blank: every entry starts a new line.
  ASSERT_EQ(mk->snapshots().size(), 1u);
  const std::string& shot = mk->snapshots()[0];
  EXPECT_TRUE(snapHas(0, "Löschen abbrechen?")) << shot;
  EXPECT_EQ(mk->snapshotCell(0, 4, 3).ch, 0xDA) << shot;    // ┌
  EXPECT_EQ(mk->snapshotCell(0, 17, 75).ch, 0xD9) << shot;  // ┘
  EXPECT_NE(snapText(0, 4, 3, 73).find("Delete"), std::string::npos) << shot;
  EXPECT_EQ(snapText(0, 5, 4, 71), std::string(71, ' ')) << shot;
  EXPECT_EQ(snapText(0, 6, 4, 29), "Dateien C:\\WORK\\SRC\\ gel\x94scht") << shot;

  EXPECT_FALSE(mp.exists("C:\\WORK\\SRC\\MAIN.C"));
  EXPECT_FALSE(mp.exists("C:\\WORK\\SRC\\README"));
  EXPECT_TRUE(mp.exists("C:\\WORK\\SRC\\LIB\\A.C"));
  EXPECT_FALSE(mp.exists("C:\\WORK\\SRC\\EMPTY"));
  EXPECT_EQ(paths(), "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\SRC\\LIB\\\nC:\\WORK\\DOCS\\\n");
  EXPECT_EQ(paths(), diskPaths("C:\\"));
  // EMPTY's removal chose its previous sibling.
  EXPECT_EQ(currentPath(), "C:\\WORK\\SRC\\LIB\\");
  EXPECT_EQ(app->cursorLine, app->tree->node(app->currentNode)->line);
  EXPECT_EQ(mk->dump().find("Delete"), std::string::npos);
}

// Esc, the key a user stops with, asks as any other key does: the question
// waits for its answer, and Enter ("ja") stops. As the box's first key it
// answered "go on" before it could be seen, and everything went.
TEST_F(DeleteTest, EscDuringTheDeletionAsksWhetherToStop) {
  select("C:\\WORK\\SRC\\");
  mp.pushKeys("\x1b");
  mk->pushKeys({'j', keyEnter});  // confirm
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});  // "ja": stop
  EXPECT_TRUE(Browser::deleteCurrent(window));
  EXPECT_EQ(mp.keysLeft(), 0u);
  EXPECT_EQ(mk->keysLeft(), 0u);
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_TRUE(snapHas(0, "Löschen abbrechen?")) << mk->snapshots()[0];
  EXPECT_TRUE(mp.exists("C:\\WORK\\SRC\\LIB\\A.C"));
  EXPECT_EQ(paths(), diskPaths("C:\\"));
}

TEST_F(DeleteTest, DirectoryUnknownToTheTreeTakesNoOtherNodeWithIt) {
  // Made after the scan: the tree does not know it, and its removal must not
  // take SRC's node early (and then WORK's for SRC's own removal).
  mp.addDirectory("C:\\WORK\\SRC\\NEW");
  mp.addDirectory("C:\\WORK\\SRC\\LIB\\DEEP");
  select("C:\\WORK\\SRC\\");
  mk->pushKeys({'j', keyEnter});
  EXPECT_TRUE(Browser::deleteCurrent(window));
  EXPECT_FALSE(mp.exists("C:\\WORK\\SRC"));
  EXPECT_EQ(paths(), "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\DOCS\\\n");
  EXPECT_EQ(currentPath(), "C:\\WORK\\DOCS\\");
}

TEST_F(DeleteTest, SlotRootedInASubdirectoryLosesTheDeletedNode) {
  ASSERT_TRUE(app->setDrive('W', "C:\\WORK\\", "C:\\WORK\\"));
  ASSERT_TRUE(app->selectDrive('W', true));
  ASSERT_EQ(paths(), "C:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\SRC\\LIB\\\nC:\\WORK\\SRC\\EMPTY\\\nC:\\WORK\\DOCS\\\n");
  select("C:\\WORK\\SRC\\");
  mk->pushKeys({'j', keyEnter});
  EXPECT_TRUE(Browser::deleteCurrent(window));
  EXPECT_FALSE(mp.exists("C:\\WORK\\SRC"));
  EXPECT_EQ(paths(), "C:\\WORK\\\nC:\\WORK\\DOCS\\\n");
  EXPECT_EQ(paths(), diskPaths("C:\\WORK\\"));
  EXPECT_EQ(currentPath(), "C:\\WORK\\DOCS\\");
}

TEST_F(DeleteTest, DirectoryThatCannotBeEnteredIsReported) {
  ASSERT_EQ(mp.removeDirectory("C:\\WORK\\DOCS"), dosOk);
  select("C:\\WORK\\DOCS\\");
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  EXPECT_FALSE(Browser::deleteCurrent(window));
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_TRUE(snapHas(0, "Fehler beim Verzeichniswechsel")) << mk->snapshots()[0];
  EXPECT_TRUE(snapHas(0, " Ok ")) << mk->snapshots()[0];
  EXPECT_EQ(paths(), kTreeBefore);
  EXPECT_EQ(currentPath(), "C:\\WORK\\DOCS\\");
}

int failPrompts = 0;
int countAndFail(const char*, int) {
  ++failPrompts;
  return 1;
}
MemoryPlatform* failingPlatform = nullptr;
// The scan window, and the drive goes away at the first subdirectory counted.
int16_t driveGoesAway(DirTree* tree, int16_t event, DirWalker* walker) {
  if (event == scanDirectory) failingPlatform->setNotReady('C', true);
  return scanProgress(tree, event, walker);
}

// A drive that goes away during the command: it asks once, and after FAIL
// the rest of its disk work fails without asking.
TEST_F(DeleteTest, FailAnswersTheWholeCommand) {
  failPrompts = 0;  // counted afresh on every run of the test
  installCriticalErrorHandler();
  setErrorPrompt(countAndFail);
  failingPlatform = &mp;
  app->tree->progress = driveGoesAway;
  select("C:\\WORK\\SRC\\");
  mk->pushKeys({'j', keyEnter});
  Browser::deleteCurrent(window);
  mp.setNotReady('C', false);
  clearErrorPrompt();
  mp.setCriticalErrorHandler(nullptr);
  EXPECT_EQ(failPrompts, 1);
  EXPECT_EQ(mk->keysLeft(), 0u);
  EXPECT_EQ(paths(), diskPaths("C:\\"));
}

TEST_F(DeleteTest, RootIsNeverDeleted) {
  mk->pushKeys({'j', keyEnter});
  EXPECT_FALSE(Browser::deleteCurrent(window));
  EXPECT_EQ(mk->keysLeft(), 2u);  // nothing asked
  EXPECT_EQ(paths(), kTreeBefore);
}

// Two file systems mounted below SRC: one in LIB (holding a file and a
// directory), one empty in SRC itself. The tree shows them, as a scan does.
struct MountedDeleteTest : DeleteTest {
  void addDrives() override {
    DeleteTest::addDrives();
    mp.addMountPoint("C:\\WORK\\SRC\\LIB\\MNT");
    mp.addFile("C:\\WORK\\SRC\\LIB\\MNT\\DATA.BIN", 5000);
    mp.addDirectory("C:\\WORK\\SRC\\LIB\\MNT\\SUB");
    mp.addMountPoint("C:\\WORK\\SRC\\USB");
  }
};

// Nothing mounted is counted or deleted; the mount points, the directories
// holding them and their nodes stay, the rest goes.
TEST_F(MountedDeleteTest, MountedFileSystemsAreNeitherCountedNorEntered) {
  select("C:\\WORK\\SRC\\");
  mp.clearJournal();
  mk->pushKeys({'j'});
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  EXPECT_TRUE(Browser::deleteCurrent(window));
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_TRUE(snapHas(0, "3 Dateien mit 1048676 Bytes in 5 Verzeichnissen")) << mk->snapshots()[0];
  EXPECT_TRUE(snapHas(0, "Davon bleiben 4 wegen 2 Einhängepunkten erhalten.")) << mk->snapshots()[0];
  for (const char* gone :
       {"C:\\WORK\\SRC\\MAIN.C", "C:\\WORK\\SRC\\README", "C:\\WORK\\SRC\\LIB\\A.C", "C:\\WORK\\SRC\\EMPTY"})
    EXPECT_FALSE(mp.exists(gone)) << gone;
  EXPECT_TRUE(mp.exists("C:\\WORK\\SRC\\LIB\\MNT\\DATA.BIN"));
  EXPECT_TRUE(mp.isDirectory("C:\\WORK\\SRC\\USB"));
  EXPECT_EQ(paths(),
            "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\SRC\\LIB\\\nC:\\WORK\\SRC\\LIB\\MNT\\\n"
            "C:\\WORK\\SRC\\LIB\\MNT\\SUB\\\nC:\\WORK\\SRC\\USB\\\nC:\\WORK\\DOCS\\\n");
  EXPECT_EQ(paths(), diskPaths("C:\\"));
  // Neither mount point was entered or removed.
  for (const std::string& line : mp.journal())
    EXPECT_TRUE(line.find("\\MNT") == std::string::npos && line.find("\\USB") == std::string::npos) << line;
}

struct TypedAheadDeleteTest : DeleteTest {
  bool typeAhead() const override { return true; }
};

TEST_F(TypedAheadDeleteTest, KeyDuringTheCountCancelsWithoutAQuestion) {
  select("C:\\WORK\\SRC\\");
  mp.clearJournal();
  mk->pushKeys({'x'});
  mk->pushSnapshot();
  mk->pushKeys({'j', keyEnter});
  EXPECT_FALSE(Browser::deleteCurrent(window));
  // The key was taken; the question never came to read j and Enter.
  EXPECT_EQ(mk->keysLeft(), 2u);
  EXPECT_TRUE(mk->snapshots().empty());
  EXPECT_FALSE(journalTouches("delete") || journalTouches("rmdir"));
  EXPECT_EQ(paths(), kTreeBefore);
  EXPECT_EQ(mk->dump().find("Scan"), std::string::npos);
}

// A directory of 40,000 files, more than a 16-bit count and more than the
// walker holds of a listing at a time: the statistics, the deletion's count
// and the deletion itself see every file.
struct BigDirectoryTest : DeleteTest {
  void addDrives() override {
    mp.addDrive('C');
    char name[32];
    for (int i = 0; i < 40000; ++i) {
      std::snprintf(name, sizeof name, "C:\\BIG\\F%05d.DAT", i);
      mp.addFile(name, 3);
    }
    mp.addDirectory("C:\\BIG\\LAST");
  }
};

TEST_F(BigDirectoryTest, EveryWalkSeesEveryFile) {
  select("C:\\BIG\\");
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyF10);
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_TRUE(snapHas(0, "*.*                            40000 /    117 (")) << mk->snapshots()[0];

  mk->pushKeys({'j'});
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyCtrlDel);
  ASSERT_EQ(mk->snapshots().size(), 2u);
  EXPECT_TRUE(snapHas(1, "40000 Dateien mit 120000 Bytes in 2 Verzeichnissen")) << mk->snapshots()[1];
  EXPECT_FALSE(mp.exists("C:\\BIG"));
  EXPECT_EQ(paths(), "C:\\\n");
}

}  // namespace

namespace {

// Ctrl-Del as the tree operations define it: every directory the deletion
// removes looked up from the root and removed with the nodes after it
// moving down at once.
// With `stopAt`, the deletion is stopped at that key (the keys before it
// are answered "nein").
struct OneByOne {
  DirTree* tree;
  int32_t current;
  int stopAt = 0;
  int keys = 0;
};

int16_t removeOneByOne(int16_t event, const char* text, void* value) {
  auto* r = static_cast<OneByOne*>(value);
  if (event == keyPressed) {
    platform().readKey();
    return ++r->keys == r->stopAt ? 0 : 1;
  }
  if (event != directoryRemoved) return 0;
  char full[DirTree::kPathBuffer + 1];
  if (!platform().fullPath(text, full)) return 0;
  size_t n = std::strlen(full);
  if (full[n - 1] != '\\') std::memcpy(full + n, "\\", 2);
  int32_t found = r->tree->findPath(full, false, true);
  const char* at = r->tree->pathOf(found);
  if (found > 0 && equalNoCase(at, full)) r->current = r->tree->removeSubtree(found);
  return 0;
}

struct DeleteProperty : CommandFixture {
  MemoryPlatform twin;  // the same disk, deleted by the reference
  void addDrives() override {
    mp.addDrive('C');
    twin.addDrive('C');
  }
  // Ctrl-Del of node `chosen` (`path`), answered with j and Enter, against
  // the one-by-one removal of the same directory on the twin: whether the
  // command ran; when it did, the tree and the cursor are compared. With
  // `stopAt`, as many keys are typed during the deletion on both, and the
  // last one stops it.
  bool ranAsOneByOne(int32_t chosen, const std::string& path, int stopAt = 0) {
    OneByOne ref{copyOfTree(), app->currentNode, stopAt};
    for (MemoryPlatform* m : {&mp, &twin}) m->pushKeys(std::string(static_cast<size_t>(stopAt), 'x'));
    Platform* mine = setPlatform(&twin);
    PathBufPtr target = makePathBuf();
    const bool parsed = target->parseFull(path.c_str());
    EXPECT_TRUE(parsed) << path;
    if (parsed) deleteTree(target.get(), removeOneByOne, &ref);
    ref.tree->relayoutLines();
    setPlatform(mine);
    TreeView::setCurrent(app, chosen);
    mk->pushKeys({'j', keyEnter});
    for (int k = 1; k < stopAt; ++k) mk->pushKeys({keyRight, keyEnter});  // "nein"
    if (stopAt) mk->pushKeys({keyEnter});                                 // "ja"
    bool ran = parsed && Browser::deleteCurrent(window);
    if (ran) {
      EXPECT_EQ(shape(app->tree), shape(ref.tree));
      EXPECT_EQ(app->currentNode, ref.current);
      EXPECT_EQ(ref.keys, stopAt);
      EXPECT_EQ(mp.keysLeft(), 0u);
      EXPECT_EQ(mk->keysLeft(), 0u);
    }
    DirTree::destroy(ref.tree);
    return ran;
  }
};

// Random drives with files, read into the tree and then changed on disk
// (directories the tree does not know, others gone that it still holds),
// in directory order and sorted: Ctrl-Del of random directories leaves the
// tree and the cursor where the one-by-one removal leaves them.
TEST_F(DeleteProperty, CtrlDelIsTheRemovalOfOneDirectoryAtATime) {
  std::mt19937 rng(9);
  const char* pool[] = {"A", "B", "LONGNAME", "D.X", "C", "E1"};
  int compared = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> made;
    auto add = [&](int n, bool files) {
      for (int k = 0; k < n; ++k) {
        std::string path = made.empty() || rng() % 4 == 0 ? std::string("C:") : made[rng() % made.size()];
        if (std::count(path.begin(), path.end(), '\\') >= 4) continue;
        path += std::string("\\") + pool[rng() % 6];
        for (MemoryPlatform* m : {&mp, &twin}) {
          m->addDirectory(path.c_str());
          if (files) m->addFile((path + "\\F.TXT").c_str(), 10);
        }
        made.push_back(path);
      }
    };
    std::string top = "C:\\R" + std::to_string(round);
    for (MemoryPlatform* m : {&mp, &twin}) m->addDirectory(top.c_str());
    made.push_back(top);
    app->tree->sortMode = round % 2;
    add(30, round % 3 == 0);
    press(keyF2);
    add(10, false);
    for (int k = 0; k < 4; ++k) {
      const std::string& gone = made[rng() % made.size()];
      if (mp.removeDirectory(gone.c_str()) == dosOk) twin.removeDirectory(gone.c_str());
    }
    int32_t chosen = 1 + static_cast<int32_t>(rng() % static_cast<unsigned>(app->tree->count() - 1));
    std::string path = app->tree->pathOf(chosen);
    SCOPED_TRACE(::testing::Message() << "round " << round << " Ctrl-Del of " << path);
    if (ranAsOneByOne(chosen, path)) ++compared;
  }
  EXPECT_GT(compared, 30);
}

// 0 to n - 1 in an order drawn from `rng`.
std::vector<int> shuffledNumbers(int n, std::mt19937& rng) {
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), rng);
  return order;
}

// A wide directory, its directories made in a random order and its tree
// sorted (so the deletion's order is not the tree's), some with
// directories of their own, some made after the scan and some gone since:
// Ctrl-Del of it, and of one of its directories, leaves the tree and the
// cursor where the one-by-one removal leaves them.
TEST_F(DeleteProperty, AWideDirectoryInASortedTreeIsTheRemovalOfOneDirectoryAtATime) {
  std::mt19937 rng(17);
  for (int round = 0; round < 6; ++round) {
    const std::string top = "C:\\W" + std::to_string(round);
    auto add = [&](const std::string& path, bool file) {
      for (MemoryPlatform* m : {&mp, &twin}) {
        m->addDirectory(path.c_str());
        if (file) m->addFile((path + "\\F.TXT").c_str(), 1);
      }
    };
    for (int i : shuffledNumbers(300, rng)) {
      const std::string child = top + "\\D" + std::to_string(i);
      add(child, i % 7 == 0);
      if (i % 5 == 0) add(child + "\\SUB" + std::to_string(i % 3), false);
      if (i % 25 == 0) add(child + "\\SUB" + std::to_string(i % 3) + "\\DEEP", false);
    }
    app->tree->sortMode = 1;
    press(keyF2);
    add(top + "\\LATE", false);
    add(top + "\\D3\\LATE", false);
    for (int k = 0; k < 5; ++k) {
      const std::string gone = top + "\\D" + std::to_string(1 + 50 * k);
      if (mp.removeDirectory(gone.c_str()) == dosOk) twin.removeDirectory(gone.c_str());
    }
    const std::string path = round % 2 ? top + "\\D10\\" : top + "\\";
    int32_t chosen = app->tree->findPath(path.c_str(), false, true);
    ASSERT_GT(chosen, 0);
    ASSERT_EQ(app->tree->pathOf(chosen), path);
    SCOPED_TRACE("Ctrl-Del of " + path);
    ASSERT_TRUE(ranAsOneByOne(chosen, path));
    const int32_t left = app->tree->findPath(path.c_str(), false, true);
    EXPECT_FALSE(left > 0 && app->tree->pathOf(left) == path);
  }
}

// A wide directory of empty directories and of directories with files,
// some of which cannot be deleted (their directories stay) and with a
// mount point in some rounds, in directory order and sorted: Ctrl-Del of
// it, run through or stopped at some entry of its first pass, leaves the
// tree and the cursor where the one-by-one removal leaves them.
TEST_F(DeleteProperty, AWideDirectoryStoppedOrWithDirectoriesThatStayIsTheRemovalOfOneDirectoryAtATime) {
  std::mt19937 rng(23);
  for (int round = 0; round < 8; ++round) {
    const std::string top = "C:\\V" + std::to_string(round);
    for (int i : shuffledNumbers(400, rng)) {
      const std::string child = top + "\\D" + std::to_string(i);
      for (MemoryPlatform* m : {&mp, &twin}) {
        m->addDirectory(child.c_str());
        if (i % 9 == 0) m->addFile((child + "\\F.TXT").c_str(), 1);
        if (i % 45 == 0) m->resistDeletion((child + "\\F.TXT").c_str());
        if (i % 13 == 0) m->addDirectory((child + "\\SUB").c_str());
        if (round % 2 && i == 200) m->addMountPoint((child + "\\MNT").c_str());
      }
    }
    app->tree->sortMode = round / 2 % 2;
    press(keyF2);
    const std::string path = top + "\\";
    int32_t chosen = app->tree->findPath(path.c_str(), false, true);
    ASSERT_GT(chosen, 0);
    // Keys are asked for at the files of the first pass (45 of them).
    const int stopAt = round % 4 >= 2 ? 1 + static_cast<int>(rng() % 44) : 0;
    SCOPED_TRACE(::testing::Message() << "Ctrl-Del of " << path << " sorted " << app->tree->sortMode << " stopped at "
                                      << stopAt);
    ASSERT_TRUE(ranAsOneByOne(chosen, path, stopAt));
    const int32_t left = app->tree->findPath(path.c_str(), false, true);
    EXPECT_TRUE(left > 0 && app->tree->pathOf(left) == path);  // what stays holds it
  }
}

}  // namespace
