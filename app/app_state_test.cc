#include "app/app_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fault_platform.h"
#include "platform/memory_platform.h"

namespace {

class AppStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.addDrive('C');
    p.addDrive('D');
    p.addDrive('E');
    p.addDirectory("C:\\DOS\\UTIL");
    p.addDirectory("C:\\WORK\\SRC");
    p.addDirectory("C:\\WORKSHOP");
    p.addDirectory("D:\\DATA");
    old = setPlatform(&p);
    app = AppState::create();
    ASSERT_NE(app, nullptr);
  }
  void TearDown() override {
    AppState::destroy(app);
    setPlatform(old);
  }
  std::string slot(char letter) {
    if (app->slotOf(letter) < 0) return "-";
    return std::string(app->basePathOf(letter)) + " " + app->infoDirOf(letter) + (app->isUnique(letter) ? " u" : "");
  }

  MemoryPlatform p;
  Platform* old = nullptr;
  AppState* app = nullptr;
};

const std::string kLong(300, 'x');
// "c:\" and these with the final "\" are the longest text a slot holds.
const std::string kFits(248, 'Y');

TEST_F(AppStateTest, ParseOptionsTable) {
  struct Row {
    std::string text;
    uint16_t flags;
    int sort;
    const char* name;
    const char* drives;  // enabledDrives afterwards
    char letter;         // slot to look at, 0 = none
    std::string slot;    // "base info [u]" or "-"
  };
  const std::vector<Row> rows = {
      {"", 0x0CBF, 0, "", "CDE", 0, ""},
      {"/rs ", 0x2CBF, 1, "", "CDE", 0, ""},
      {"-r +S ", 0x2CBF, 1, "", "CDE", 0, ""},
      {"/R\t/s\r\n", 0x2CBF, 1, "", "CDE", 0, ""},
      {"/m0 ", 0x0CBE, 0, "", "CDE", 0, ""},
      {"/M00000 ", 0x0CA0, 0, "", "CDE", 0, ""},
      {"/m1111137 ", 0x0FFF, 0, "", "CDE", 0, ""},
      {"/m11111379 ", 0x0FFF, 0, "", "CDE", 0, ""},
      {"/m0000079 ", 0x0CE0, 0, "", "CDE", 0, ""},
      {"/m ", 0x0CBF, 0, "", "CDE", 0, ""},
      {"/m0r ", 0x2CBE, 0, "", "CDE", 0, ""},
      {"/25 ", 0x00BF, 0, "", "CDE", 0, ""},
      {"/43 ", 0x04BF, 0, "", "CDE", 0, ""},
      {"/50 ", 0x08BF, 0, "", "CDE", 0, ""},
      {"/25 /43 ", 0x04BF, 0, "", "CDE", 0, ""},
      {"/5043 ", 0x04BF, 0, "", "CDE", 0, ""},
      {"/2x /4 /5 ", 0x0CBF, 0, "", "CDE", 0, ""},
      {"/225 ", 0x00BF, 0, "", "CDE", 0, ""},
      {"/bw ", 0x4CBF, 0, "", "CDE", 0, ""},
      {"/Bw -bW ", 0x4CBF, 0, "", "CDE", 0, ""},
      {"/b /bx ", 0x0CBF, 0, "", "CDE", 0, ""},
      {"/bbw ", 0x4CBF, 0, "", "CDE", 0, ""},
      {"/ r ", 0x0CBF, 0, "r", "CDE", 0, ""},
      {"dos util ", 0x0CBF, 0, "dosutil", "CDE", 0, ""},
      {"dos /r util ", 0x2CBF, 0, "dosutil", "CDE", 0, ""},
      {"c:\\dos\\util ", 0x0CBF, 0, "c:\\dos\\util", "CDE", 0, ""},
      {"/Drv d ", 0x2CBF, 0, "d", "CDE", 'D', "D:\\ D:\\"},
      {"/u d ", 0x0CBF, 0, "", "CDE", 'D', "D:\\ D:\\ u"},
      {"/ud ", 0x0CBF, 0, "", "CDE", 'D', "D:\\ D:\\ u"},
      {"/udr ", 0x2CBF, 0, "", "CDE", 'D', "D:\\ D:\\ u"},
      {"/u ", 0x0CBF, 0, "", "CDE", 'D', "D:\\ D:\\"},
      {"/drv d ", 0x0CBF, 0, "", "CE", 'D', "-"},
      {"-DRV\td ", 0x0CBF, 0, "", "CE", 'D', "-"},
      {"/drv d/r ", 0x2CBF, 0, "", "CE", 'D', "-"},
      {"/drv ", 0x0CBF, 0, "", "CDE", 0, ""},
      {"/drv q ", 0x0CBF, 0, "", "CDE", 'Q', "-"},
      {"/drv e, c:\\info ", 0x0CBF, 0, "", "CDE", 'E', "E:\\ C:\\INFO\\"},
      {"/drv e,c:\\info\\ ", 0x0CBF, 0, "", "CDE", 'E', "E:\\ C:\\INFO\\"},
      {"/drv w, c:\\info, c:\\work ", 0x0CBF, 0, "", "CDEW", 'W', "C:\\WORK\\ C:\\INFO\\"},
      {"/drv w,c:\\info,c:\\work /u w ", 0x0CBF, 0, "", "CDEW", 'W', "C:\\WORK\\ C:\\INFO\\ u"},
      {"/drv x,,c:\\dir ", 0x0CBF, 0, "", "CDEX", 'X', "C:\\DIR\\ \\"},
      {"/drv c, ", 0x0CBF, 0, "", "CDE", 'C', "C:\\ \\"},
      {"/drv d, d:\\t\tname ", 0x0CBF, 0, "", "CDE", 'D', "D:\\ D:\\T\tNAME\\"},
      {"/drv c, c:\\" + kLong + " /r ", 0x2CBF, 0, "", "CDE", 'C', "C:\\ C:\\"},
      {"/drv w, c:\\i, c:\\" + kLong + " ", 0x0CBF, 0, "", "CDE", 'W', "-"},
      {"/drv c, c:\\" + kFits + " ", 0x0CBF, 0, "", "CDE", 'C', "C:\\ C:\\" + kFits + "\\"},
      {"/drv c, c:\\" + kFits + "Y ", 0x0CBF, 0, "", "CDE", 'C', "C:\\ C:\\"},
      {"/drv c, c:\\" + kFits + "Y, c:\\work ", 0x0CBF, 0, "", "CDE", 'C', "C:\\ C:\\"},
      {"/drv \\, c:\\x ", 0x0CBF, 0, "", "CDE", '\\', "-"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("options: " + row.text);
    AppState::destroy(app);
    app = AppState::create();
    ASSERT_NE(app, nullptr);
    char name[1024] = {};
    parseOptions(app, row.text.c_str(), name);
    EXPECT_EQ(app->viewFlags, row.flags);
    EXPECT_EQ(app->tree->sortMode, row.sort);
    EXPECT_STREQ(name, row.name);
    EXPECT_STREQ(app->enabledDrives(), row.drives);
    if (row.letter) {
      EXPECT_EQ(slot(row.letter), row.slot);
    }
  }
  EXPECT_EQ(p.output(), "");  // none of these prints anything
}

TEST_F(AppStateTest, EveryHelpLetterPrintsBannerAndHelp) {
  parseOptions(app, "/h ", nullptr);
  const std::string once = p.output();
  EXPECT_EQ(app->viewFlags, 0x1CBF);
  EXPECT_EQ(once.find("kiv V2.22g"), 0u);
  EXPECT_NE(once.find("Tue Apr 26 13:31:06 1994\n"), std::string::npos);
  EXPECT_NE(once.find("\n/drv x, filedir           Infodatei f\x81r Laufwerk x in 'filedir' ablegen\n"),
            std::string::npos);
  EXPECT_NE(once.find("\n/bw     Monochrome\nLaufwerke:\n"), std::string::npos);
  const std::string last = "Diese Commandline-Parameter k\x94nnen auch mit SET KIV= gesetzt werden\n";
  EXPECT_EQ(once.substr(once.size() - last.size()), last);
  p.clearOutput();
  parseOptions(app, "/?H -h ", nullptr);
  EXPECT_EQ(p.output(), once + once + once);
}

// /e chooses English for the help that follows it (the help already printed
// stays as it was), and for every text after the options.
TEST_F(AppStateTest, EnglishHelpAfterE) {
  parseOptions(app, "/h /E /? ", nullptr);
  const std::string out = p.output();
  const std::string german = "Diese Commandline-Parameter k\x94nnen auch mit SET KIV= gesetzt werden\n";
  const std::string english = "These command-line options can also be set with SET KIV=\n";
  ASSERT_NE(out.find(german), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - english.size()), english);
  EXPECT_NE(out.find("\n/e      English texts\nDrives:\n"), std::string::npos) << out;
  EXPECT_TRUE(app->english);
  EXPECT_EQ(app->viewFlags, 0x1CBF);  // nothing else changed
}

TEST_F(AppStateTest, NameWordsAreCutAtTheBuffer) {
  std::string text(2000, 'n');
  text += " /r ";
  char name[1024];
  std::strcpy(name, "abc");
  parseOptions(app, text.c_str(), name);
  EXPECT_EQ(std::strlen(name), 1023u);
  EXPECT_EQ(std::string(name, 4), "abcn");
  EXPECT_TRUE(app->viewFlags & viewRescan);
}

TEST_F(AppStateTest, DriveTable) {
  EXPECT_STREQ(app->enabledDrives(), "CDE");
  EXPECT_EQ(app->slotOf('d'), 1);
  EXPECT_EQ(app->slotOf(0), -1);
  EXPECT_EQ(app->markUnique('z'), -1);
  EXPECT_FALSE(app->isUnique('z'));
  EXPECT_STREQ(app->basePathOf('z'), "");

  // A freed slot is taken by the next new letter, without the old mark.
  app->markUnique('C');
  app->disableDrive('c');
  EXPECT_TRUE(app->setDrive('a', "A:\\", "A:\\"));
  EXPECT_EQ(app->slotOf('A'), 0);
  EXPECT_FALSE(app->isUnique('A'));
  EXPECT_TRUE(app->setDrive('W', "C:\\WORK\\", "C:\\"));
  EXPECT_STREQ(app->enabledDrives(), "ADEW");

  // Texts over 252 characters do not fit; the base path stays when only the
  // tree-file directory failed.
  std::string big(253, 'x');
  EXPECT_FALSE(app->setDrive('D', big.c_str(), "D:\\"));
  EXPECT_STREQ(app->basePathOf('D'), "D:\\");
  EXPECT_FALSE(app->setDrive('D', "D:\\NEW\\", big.c_str()));
  EXPECT_STREQ(app->basePathOf('D'), "D:\\NEW\\");
  EXPECT_STREQ(app->infoDirOf('D'), "D:\\");
  EXPECT_FALSE(app->setDrive(0, "C:\\", "C:\\"));

  for (char c = 'F'; c <= 'Z'; ++c) {
    char root[4] = {c, ':', '\\', 0};
    if (c != 'W') {
      EXPECT_TRUE(app->setDrive(c, root, root));
    }
  }
  EXPECT_STREQ(app->enabledDrives(), "ADEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_TRUE(app->setDrive('B', "B:\\", "B:\\"));
  EXPECT_TRUE(app->setDrive('C', "C:\\", "C:\\"));
  EXPECT_FALSE(app->setDrive('[', "C:\\", "C:\\"));  // the table is full
}

TEST_F(AppStateTest, NormalizeDirectory) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "\\"}, {"c:\\info", "C:\\INFO\\"}, {"c:\\info\\", "C:\\INFO\\"}, {"\\", "\\"}};
  for (const auto& [in, out] : rows) {
    char buf[16];
    std::strcpy(buf, in.c_str());
    normalizeDirectory(buf);
    EXPECT_EQ(buf, out);
  }
}

TEST_F(AppStateTest, SlotForTheCurrentDirectoryCountsCharacters) {
  ASSERT_TRUE(app->setDrive('W', "C:\\WORK\\", "C:\\"));
  struct Row {
    const char* cwd;
    char selected;
  };
  for (Row row : {Row{"C:\\WORK\\SRC", 'W'}, Row{"C:\\WORKSHOP", 'W'}, Row{"C:\\DOS", 'C'}, Row{"D:\\DATA", 'D'}}) {
    SCOPED_TRACE(row.cwd);
    p.selectDrive(row.cwd[0] - 'A' + 1);
    ASSERT_EQ(p.changeDirectory(row.cwd), 0);
    ASSERT_TRUE(app->selectDriveForCwd());
    EXPECT_EQ(app->driveLetter, row.selected);
    char root[3] = {row.selected, ':', 0};
    EXPECT_STREQ(app->tree->node(0)->name, root);
  }
  // W's tree holds the subtree below C:\WORK only.
  ASSERT_TRUE(app->selectDrive('W', false));
  EXPECT_EQ(app->tree->count(), 2);
  EXPECT_STREQ(app->tree->basePath, "C:\\WORK\\");
  // The scanned trees were saved on every switch; W and C share C:\ for them.
  EXPECT_TRUE(p.exists("C:\\DIRTREEC.KIV"));
  EXPECT_TRUE(p.exists("C:\\DIRTREEW.KIV"));
  EXPECT_TRUE(p.exists("D:\\DIRTREED.KIV"));

  app->disableDrive('C');
  app->disableDrive('W');
  p.selectDrive(3);
  EXPECT_FALSE(app->selectDriveForCwd());  // no slot shares "C:"
}

TEST_F(AppStateTest, SelectDriveSavesLoadsAndScans) {
  EXPECT_FALSE(app->selectDrive('Q', true));
  EXPECT_FALSE(app->selectDrive('D', false));  // no tree file, no scan
  EXPECT_EQ(app->driveLetter, 0);
  ASSERT_TRUE(app->selectDrive('C', true));
  EXPECT_EQ(app->tree->count(), 6);
  EXPECT_TRUE(app->tree->modified);
  EXPECT_FALSE(p.exists("C:\\DIRTREEC.KIV"));
  p.clearJournal();
  EXPECT_TRUE(app->selectDrive('c', false));  // already loaded: nothing happens
  EXPECT_TRUE(p.journal().empty());

  ASSERT_TRUE(app->selectDrive('D', true));
  EXPECT_TRUE(p.exists("C:\\DIRTREEC.KIV"));
  p.addDirectory("C:\\LATER");  // not in the file: loading does not scan
  ASSERT_TRUE(app->selectDrive('C', false));
  EXPECT_EQ(app->tree->count(), 6);
  EXPECT_FALSE(app->tree->modified);

  // A tree file without node lines has no root: with autoscan the drive is
  // scanned, without it the selection fails.
  p.addFile("E:\\DIRTREEE.KIV", 0, attrArchive, 0x1A3F, 0x4A60, "% KIV Directory Tree 1.03\n%\n");
  EXPECT_FALSE(app->selectDrive('E', false));
  EXPECT_EQ(app->driveLetter, 0);
  ASSERT_TRUE(app->selectDrive('E', true));
  EXPECT_EQ(app->tree->count(), 1);
}

// A tree that cannot be written is told to treeNotSaved once per drive and
// run, whichever save met it (a drive switch, the end), with the file; the
// tree stays changed, and a later save that works tells nothing.
TEST_F(AppStateTest, ATreeNotSavedIsToldOncePerDrive) {
  static std::vector<std::string> told;
  told.clear();
  FaultPlatform f(p);
  setPlatform(&f);
  app->treeNotSaved = [](const AppState*, const char* where, const char* reason) {
    told.push_back(std::string(where) + (reason ? std::string(" ") + reason : ""));
  };
  ASSERT_TRUE(app->selectDrive('C', true));
  for (int round = 0; round < 2; ++round) {
    f.failCall(FaultKind::replaceFile, 1, dosAccessDenied);
    ASSERT_TRUE(app->selectDrive('D', true));  // saves C's tree, which fails
    ASSERT_TRUE(app->selectDrive('C', true));  // no tree file: scanned again
    EXPECT_TRUE(app->tree->modified);
  }
  f.failCall(FaultKind::replaceFile, 1, dosAccessDenied);
  EXPECT_FALSE(app->saveTree('C'));
  EXPECT_EQ(told, std::vector<std::string>{"/dos/c/DIRTREEC.KIV"});  // the memory platform's host path
  EXPECT_FALSE(p.exists("C:\\DIRTREEC.KIV"));
  EXPECT_TRUE(app->saveTree('C'));
  EXPECT_TRUE(p.exists("C:\\DIRTREEC.KIV"));
  EXPECT_EQ(told.size(), 1u);
  setPlatform(&p);
}

// While nothing can be told (the browser's screen is open), a failed save
// is held: told afterwards once, without a reason, unless a later save of
// that drive worked.
TEST_F(AppStateTest, ASaveThatFailedWhileNothingCouldBeToldIsToldAfterwards) {
  static std::vector<std::string> told;
  told.clear();
  FaultPlatform f(p);
  setPlatform(&f);
  ASSERT_TRUE(app->selectDrive('C', true));
  f.failCall(FaultKind::replaceFile, 1, dosAccessDenied);
  ASSERT_TRUE(app->selectDrive('D', true));  // saves C's tree, which fails unseen
  app->treeNotSaved = [](const AppState*, const char* where, const char* reason) {
    told.push_back(std::string(where) + (reason ? std::string(" ") + reason : ""));
  };
  app->tellHeldNotSaved();
  app->tellHeldNotSaved();
  EXPECT_EQ(told, std::vector<std::string>{"/dos/c/DIRTREEC.KIV"});
  // Held, then saved: nothing to tell.
  told.clear();
  app->treeNotSaved = nullptr;
  f.failCall(FaultKind::replaceFile, 1, dosAccessDenied);
  ASSERT_TRUE(app->selectDrive('E', true));  // D's save fails unseen
  EXPECT_EQ(app->notSavedHeld, 1u << app->slotOf('D'));
  ASSERT_TRUE(app->selectDrive('D', true));
  EXPECT_TRUE(app->saveTree('D'));
  app->treeNotSaved = [](const AppState*, const char* where, const char*) { told.push_back(where); };
  app->tellHeldNotSaved();
  EXPECT_TRUE(told.empty()) << told[0];
  setPlatform(&p);
}

// Where the platform keeps tree files elsewhere (POSIX without DOSDRIVES:
// the state directory), the slot's tree-file directory is that place; a
// tree file an older kiv left in the drive's root is read once, written to
// the new place and removed; its stamp file goes with it, so that no file
// of it stays behind and the next refresh still reads only what changed. A
// /drv directory given by the user is the one that counts, and no file
// moves.
TEST_F(AppStateTest, TreeFileInTheRootMovesToThePlatformsPlace) {
  const std::string tree =
      "% KIV Directory Tree 1.03\n%\n\xC4"
      "0C:\n\xC2"
      "1OLD\n\xC0"
      "1TREE\n";
  const std::string stamps = "% KIV Directory Stamps 1\n";
  for (bool explicitDrv : {false, true}) {
    SCOPED_TRACE(explicitDrv ? "/drv c, c:\\" : "default");
    AppState::destroy(app);
    p.setTreeFileHome('C', "C:\\STATE\\");
    p.addDirectory("C:\\STATE");
    p.addFile("C:\\DIRTREEC.KIV", 0, attrArchive, 0x1A3F, 0x4A60, tree);
    p.addFile("C:\\DIRSTMPC.KIV", 0, attrArchive, 0x1A3F, 0x4A60, stamps);
    app = AppState::create();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(slot('C'), "C:\\ C:\\STATE\\");
    EXPECT_EQ(slot('D'), "D:\\ D:\\");
    if (explicitDrv) {
      char text[] = "/drv c, c:\\ ";
      parseOptions(app, text, nullptr);
    }
    ASSERT_TRUE(app->selectDrive('C', false));
    EXPECT_EQ(app->tree->count(), 3) << "the old tree, read";
    EXPECT_EQ(p.exists("C:\\DIRTREEC.KIV"), explicitDrv);
    EXPECT_EQ(p.exists("C:\\STATE\\DIRTREEC.KIV"), !explicitDrv);
    EXPECT_EQ(p.exists("C:\\DIRSTMPC.KIV"), explicitDrv);
    EXPECT_EQ(p.exists("C:\\STATE\\DIRSTMPC.KIV"), !explicitDrv);
    if (!explicitDrv) {
      EXPECT_EQ(p.fileContent("C:\\STATE\\DIRTREEC.KIV"), tree);
      EXPECT_EQ(p.fileContent("C:\\STATE\\DIRSTMPC.KIV"), stamps);
    }
    for (const char* f : {"C:\\DIRTREEC.KIV", "C:\\STATE\\DIRTREEC.KIV", "C:\\DIRSTMPC.KIV", "C:\\STATE\\DIRSTMPC.KIV"})
      p.deleteFile(f);
  }
}

TEST_F(AppStateTest, UniqueSlotsGetTheirOwnTreeFileAndDestroySaves) {
  char text[] = "/drv e, c:\\info /u e ";
  p.addDirectory("C:\\INFO");
  parseOptions(app, text, nullptr);
  ASSERT_TRUE(app->selectDrive('E', true));
  std::string fileName = app->tree->infoFileName('E');
  EXPECT_NE(fileName, "DIRTREEE.KIV");
  EXPECT_EQ(fileName.substr(fileName.size() - 4), ".KIV");
  AppState::destroy(app);
  app = nullptr;
  EXPECT_TRUE(p.exists(("C:\\INFO\\" + fileName).c_str()));
  EXPECT_FALSE(p.exists("E:\\DIRTREEE.KIV"));
}

}  // namespace
