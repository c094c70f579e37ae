// The main flow on the in-memory platform: what only a fake browser or a
// scripted keyboard can show. Jumps themselves run end to end on host
// directories in kiv_e2e_test.cc.
#include "app/kiv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/memory_platform.h"
#include "tree/dir_tree.h"

namespace {

enum class Leave { enter, esc };

int browserCalls = 0;
Leave browserLeaves = Leave::enter;

// Chooses C:\DOS\UTIL, or after wandering off to another drive and directory
// (as a scan does) leaves with Esc.
bool fakeBrowser(AppState* app, int32_t startNode) {
  ++browserCalls;
  EXPECT_EQ(startNode, app->tree->findPath("C:\\WORK\\", false, true));
  if (browserLeaves == Leave::esc) {
    platform().selectDrive(4);
    platform().changeDirectory("D:\\DATA");
    return false;
  }
  app->currentNode = app->tree->findPath("C:\\DOS\\UTIL\\", false, true);
  return true;
}

class KivFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { setPlatform(old); }
  // A new machine: C:\DOS\UTIL, C:\WORK (current), D:\DATA, no tree files.
  void fresh() {
    setPlatform(old);
    mp = std::make_unique<MemoryPlatform>();
    mp->addDrive('C');
    mp->addDrive('D');
    mp->addDirectory("C:\\DOS\\UTIL");
    mp->addDirectory("C:\\WORK");
    mp->addDirectory("D:\\DATA");
    ASSERT_EQ(mp->changeDirectory("C:\\WORK"), 0);
    old = setPlatform(mp.get());
    browserCalls = 0;
  }
  int run(std::vector<std::string> args, BrowserFn browser = fakeBrowser) {
    std::vector<char*> argv = {const_cast<char*>("kiv")};
    for (std::string& a : args) argv.push_back(a.data());
    return kivMain(static_cast<int>(argv.size()), argv.data(), browser);
  }
  std::string cwd() {
    char buf[260];
    return mp->currentDirectory(0, buf) == 0 ? buf : "?";
  }

  // The node names of the drive's tree file, blank-separated; "?" when it
  // cannot be read.
  static std::string treeNames(char letter) {
    DirTree* tree = DirTree::create();
    tree->sharedFileName = 1;
    std::string names = "?";
    const char root[] = {letter, ':', '\\', 0};
    if (tree->load(letter, root)) {
      names.clear();
      for (int32_t i = 0; i < tree->count(); ++i) names += std::string(i ? " " : "") + tree->node(i)->name;
    }
    DirTree::destroy(tree);
    return names;
  }

  std::unique_ptr<MemoryPlatform> mp;
  Platform* old = nullptr;
};

TEST_F(KivFlowTest, BrowserMode) {
  struct Row {
    std::vector<std::string> args;
    Leave leave;
    int calls;
    int exitCode;
    const char* cwd;
    const char* published;
  };
  const std::vector<Row> rows = {
      {{}, Leave::enter, 1, 0, "C:\\DOS\\UTIL", "C:\\DOS\\UTIL"},
      {{}, Leave::esc, 1, 0, "C:\\WORK", MemoryPlatform::kStartDirectory},
      {{"/h"}, Leave::enter, 0, 0, "C:\\WORK", MemoryPlatform::kStartDirectory},
      {{"/drv", "c"}, Leave::enter, 0, 0, "C:\\WORK", MemoryPlatform::kStartDirectory},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.empty() ? "(none)" : row.args[0]);
    fresh();
    browserLeaves = row.leave;
    EXPECT_EQ(run(row.args), row.exitCode);
    EXPECT_EQ(browserCalls, row.calls);
    EXPECT_EQ(cwd(), row.cwd);
    EXPECT_EQ(mp->published(), row.published);
  }
  // With C disabled no tree was touched; without a browser the drive is
  // still scanned and its tree saved.
  EXPECT_FALSE(mp->exists("C:\\DIRTREEC.KIV"));
  mp->clearOutput();
  EXPECT_EQ(run({}, nullptr), 1);  // no browser built in
  EXPECT_EQ(cwd(), "C:\\WORK");
  EXPECT_TRUE(mp->exists("C:\\DIRTREEC.KIV"));
  EXPECT_EQ(mp->output(), "DOS                \rUTIL                \rWORK                \r                \r");
}

// NO_COLOR (set, not empty) gives the browser the monochrome set, as /bw.
TEST_F(KivFlowTest, NoColorSelectsTheMonochromeSet) {
  static bool mono;
  auto browser = [](AppState* app, int32_t) {
    mono = app->viewFlags & viewMonochrome;
    return false;
  };
  const struct {
    const char* noColor;  // nullptr: unset
    const char* option;
    bool mono;
  } rows[] = {{nullptr, "/s", false}, {"", "/s", false}, {"1", "/s", true}, {nullptr, "/bw", true}};
  for (const auto& row : rows) {
    fresh();
    mp->setEnvironment("NO_COLOR", row.noColor);
    mono = !row.mono;
    EXPECT_EQ(run({row.option}, browser), 0);
    EXPECT_EQ(mono, row.mono) << (row.noColor ? row.noColor : "(unset)") << " " << row.option;
  }
}

// The progress line is for a terminal: with standard output redirected the
// scan writes nothing, and a key still stops it when answered yes.
TEST_F(KivFlowTest, ScanProgressOnlyOnTheConsole) {
  struct Row {
    bool console;
    std::string keys;
    int exitCode;
    const char* output;
  };
  const std::vector<Row> rows = {
      {true, "", 0, "DOS                \rUTIL                \rWORK                \r                \r"},
      {false, "", 0, ""},
      {false, "xn", 0, ""},
      {false, "xy", 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys + (row.console ? " on the console" : " redirected"));
    fresh();
    mp->setOutputIsConsole(row.console);
    mp->pushKeys(row.keys);
    EXPECT_EQ(run({"util"}), row.exitCode);  // no tree file yet: a scan
    EXPECT_EQ(mp->output(), row.output);
    EXPECT_EQ(mp->keysLeft(), 0u);
  }
}

// Without a tree file the drive is scanned once: /r and /i (and /f after a
// miss) do not scan or refresh again the tree this run has just scanned.
// With a tree file /r scans and /i refreshes as before.
TEST_F(KivFlowTest, AFirstRunScansOnce) {
  const std::string scan = "DOS                \rUTIL                \rWORK                \r                \r";
  struct Row {
    std::vector<std::string> args;
    int exitCode;
  };
  const Row rows[] = {{{"/r", "util"}, 0}, {{"/i", "util"}, 0}, {{"/f", "nothing"}, 1}, {{"/r", "/i", "/f", "x"}, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front() + " " + row.args.back());
    fresh();
    mp->setOutputIsConsole(true);
    EXPECT_EQ(run(row.args), row.exitCode);
    EXPECT_EQ(mp->output(), scan);
  }
  fresh();
  ASSERT_EQ(run({"util"}), 0);
  mp->setOutputIsConsole(true);
  mp->clearOutput();
  ASSERT_EQ(mp->changeDirectory("C:\\WORK"), 0);
  EXPECT_EQ(run({"/r", "util"}), 0);
  EXPECT_EQ(mp->output(), scan);
}

// /e (here from the variable) asks in English; "y" still aborts.
TEST_F(KivFlowTest, EnglishQuestionDuringAJumpScan) {
  mp->setEnvironment("KIV", "/e");
  mp->pushKeys("xy");
  EXPECT_EQ(run({"util"}), 1);
  EXPECT_EQ(mp->output(), "Cancel (y/n)?\r                \r");
}

TEST_F(KivFlowTest, KeyDuringAJumpScanAsksWhetherToAbort) {
  struct Row {
    std::string keys;
    int exitCode;
    const char* output;
    const char* cwd;
  };
  const std::vector<Row> rows = {
      // The second key answers the question; "n" loses only the first one.
      {"xn", 0, "Abbrechen (j/n)?\rDOS                \rUTIL                \rWORK                \r                \r",
       "C:\\DOS\\UTIL"},
      // An extended key (Shift-F6: 0, 59h) answers no as a whole.
      {std::string("x\0Y", 3), 0,
       "Abbrechen (j/n)?\rDOS                \rUTIL                \rWORK                \r                \r",
       "C:\\DOS\\UTIL"},
      // "Y" aborts: the tree is the root alone, plus the current directory
      // that the look-up inserts, and nothing matches.
      {"xY", 1, "Abbrechen (j/n)?\r                \r", "C:\\WORK"},
      {"xj", 1, "Abbrechen (j/n)?\r                \r", "C:\\WORK"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys.c_str());
    fresh();
    mp->pushKeys(row.keys);
    EXPECT_EQ(run({"util"}), row.exitCode);
    EXPECT_EQ(mp->output(), row.output);
    EXPECT_EQ(cwd(), row.cwd);
    EXPECT_EQ(mp->keysLeft(), 0u);
  }
  // The aborted scan was saved with the inserted directory.
  const std::string file = mp->fileContent("C:\\DIRTREEC.KIV");
  EXPECT_NE(file.find("\n\xC4"
                      "0C:\n\xC4"
                      "1WORK\n"),
            std::string::npos)
      << file;
}

// A first run scans the drive and then goes back to where it started, here
// four levels down in the first of two top-level branches: a jump that finds
// nothing stays there, one that finds a directory goes there, and both store
// every directory.
TEST_F(KivFlowTest, FirstRunsFromADeepDirectory) {
  struct Row {
    std::vector<std::string> args;
    int exitCode;
    const char* cwd;
  };
  const std::vector<Row> rows = {
      {{"nothing"}, 1, "C:\\DOS\\UTIL\\BIN\\OLD"},
      {{"work"}, 0, "C:\\WORK"},
      {{"/s", "/r", "util"}, 0, "C:\\DOS\\UTIL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    fresh();
    mp->addDirectory("C:\\DOS\\UTIL\\BIN\\OLD");
    ASSERT_EQ(mp->changeDirectory("C:\\DOS\\UTIL\\BIN\\OLD"), 0);
    EXPECT_EQ(run(row.args), row.exitCode);
    EXPECT_EQ(cwd(), row.cwd);
    const std::string file = mp->fileContent("C:\\DIRTREEC.KIV");
    for (const char* node : {"0C:\n", "1DOS\n", "2UTIL\n", "3BIN\n", "4OLD\n", "1WORK\n"})
      EXPECT_NE(file.find(node), std::string::npos) << node << " in " << file;
  }
}

// The jump passes over matches that cannot be entered, in the order repeated
// calls visit them (C from the current directory on, then D, then C from
// the top). Only a directory that is gone for certain leaves its tree.
TEST_F(KivFlowTest, JumpPassesOverWhatCannotBeEntered) {
  struct Row {
    const char* name;
    std::function<void(MemoryPlatform&)> change;
    int exitCode;
    const char* cwd;
    const char* published;
    const char* treeC;  // the node names of C's tree afterwards
  };
  const char* all = "C: DOS UTIL DOSX UTIL WORK SRC DEEP";
  const std::vector<Row> rows = {
      {"nothing changed", nullptr, 0, "C:\\DOS\\UTIL", "C:\\DOS\\UTIL", all},
      {"gone", [](MemoryPlatform& p) { p.removeDirectory("C:\\DOS\\UTIL"); }, 0, "C:\\DOSX\\UTIL", "C:\\DOSX\\UTIL",
       "C: DOS DOSX UTIL WORK SRC DEEP"},
      {"denied", [](MemoryPlatform& p) { p.denyEntry("C:\\DOS\\UTIL"); }, 0, "C:\\DOSX\\UTIL", "C:\\DOSX\\UTIL", all},
      {"parent denied", [](MemoryPlatform& p) { p.denyEntry("C:\\DOS"); }, 0, "C:\\DOSX\\UTIL", "C:\\DOSX\\UTIL", all},
      {"all of C unreachable: D", [](MemoryPlatform& p) { p.denyEntry("C:\\DOS"), p.denyEntry("C:\\DOSX"); }, 0,
       "D:\\UTIL", "D:\\UTIL", all},
      {"D not ready either: no match",
       [](MemoryPlatform& p) { p.denyEntry("C:\\DOS"), p.denyEntry("C:\\DOSX"), p.setNotReady('D', true); }, 1,
       "C:\\WORK\\SRC\\DEEP", MemoryPlatform::kStartDirectory, all},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fresh();
    mp->addDirectory("C:\\DOSX\\UTIL");
    mp->addDirectory("C:\\WORK\\SRC\\DEEP");
    mp->addDirectory("D:\\UTIL");
    ASSERT_EQ(mp->changeDirectory("D:\\"), 0);
    mp->selectDrive(4);
    EXPECT_EQ(run({"/s", "zz"}), 1);  // D's tree file
    mp->selectDrive(3);
    ASSERT_EQ(mp->changeDirectory("C:\\WORK\\SRC\\DEEP"), 0);
    EXPECT_EQ(run({"/s", "zz"}), 1);  // C's
    mp->clearOutput();
    if (row.change) row.change(*mp);
    EXPECT_EQ(run({"util"}), row.exitCode);
    EXPECT_EQ(cwd(), row.cwd);
    EXPECT_EQ(mp->published(), row.published);
    mp->setNotReady('D', false);
    EXPECT_EQ(treeNames('C'), row.treeC);
  }
}

// A node is entered as the host directory it was scanned as. Its alias may
// have gone to another entry since (the old one renamed, a new one taking
// the alias over): the node is then stale, never a way into that other
// directory; and when the host directory itself is still there under a new
// alias, the jump lands in it.
TEST_F(KivFlowTest, JumpsEnterNodesByTheirHostNames) {
  struct Row {
    const char* name;
    const char* pattern;
    std::function<void(MemoryPlatform&)> change;
    int exitCode;
    const char* cwd;
    const char* treeC;  // the node names of C's tree afterwards
  };
  const char* all = "C: DOS UTIL WORK DOCUME~1 MYPROJ~1 DOCUME~2";
  const std::vector<Row> rows = {
      {"by host name", "documents", nullptr, 0, "C:\\DOCUME~1", all},
      {"by host path, blanks left out", "documents/myproject", nullptr, 0, "C:\\DOCUME~1\\MYPROJ~1", all},
      {"by alias", "docume~2", nullptr, 0, "C:\\DOCUME~2", all},
      {"the alias now names another directory: stale, the next match", "documents",
       [](MemoryPlatform& p) { p.setHostName("C:\\DOCUME~1", "Unrelated"); }, 0, "C:\\DOCUME~2",
       "C: DOS UTIL WORK DOCUME~2"},
      {"the same below it", "myproject", [](MemoryPlatform& p) { p.setHostName("C:\\DOCUME~1\\MYPROJ~1", "other"); }, 1,
       "C:\\WORK", "C: DOS UTIL WORK DOCUME~1 DOCUME~2"},
      {"the host directory under a new alias: entered there", "myproject",
       [](MemoryPlatform& p) {
         p.renameEntry("C:\\DOCUME~1", "C:\\DOCUME~7");
         p.setHostName("C:\\DOCUME~7", "Documents");
       },
       0, "C:\\DOCUME~7\\MYPROJ~1", "C: DOS UTIL WORK DOCUME~7 MYPROJ~1 DOCUME~2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fresh();
    mp->addDirectory("C:\\DOCUME~1\\MYPROJ~1");
    mp->setHostName("C:\\DOCUME~1", "Documents");
    mp->setHostName("C:\\DOCUME~1\\MYPROJ~1", "My Project");
    mp->addDirectory("C:\\DOCUME~2");
    mp->setHostName("C:\\DOCUME~2", "Documents old");
    EXPECT_EQ(run({"zz"}), 1);  // C's tree file, with the host names
    if (row.change) row.change(*mp);
    EXPECT_EQ(run({row.pattern}), row.exitCode);
    EXPECT_EQ(cwd(), row.cwd);
    EXPECT_EQ(treeNames('C'), row.treeC);
  }
}

// A host path as the argument: entered and learned by the tree below a
// drive, handed over as it is outside every drive, one line on standard
// error and status 1 when it names no directory; options still apply.
TEST_F(KivFlowTest, HostPathsAreEnteredOrHandedOver) {
  mp->addDirectory("C:\\PROJEC~1\\SRC");
  mp->setHostName("C:\\PROJEC~1", "projects");
  mp->addHostDirectory("/srv/outside");
  EXPECT_EQ(run({"zz"}), 1);  // C's tree file, without C:\PROJEC~1\SRC
  mp->addDirectory("C:\\PROJEC~1\\SRC\\NEW");
  struct Row {
    std::vector<std::string> args;
    int exitCode;
    const char* cwd;
    const char* published;
  } rows[] = {
      {{"/dos/c/projects/SRC/NEW"}, 0, "C:\\PROJEC~1\\SRC\\NEW", "C:\\PROJEC~1\\SRC\\NEW"},
      {{"../../.."}, 0, "C:\\", "C:\\"},
      {{"/s", "--", "./projects"}, 0, "C:\\PROJEC~1", "C:\\PROJEC~1"},
      {{"/srv/outside"}, 0, "C:\\PROJEC~1", "host:/srv/outside"},
      {{"/srv/missing"}, 1, "C:\\PROJEC~1", MemoryPlatform::kStartDirectory},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    EXPECT_EQ(run(row.args), row.exitCode);
    EXPECT_EQ(cwd(), row.cwd);
    EXPECT_EQ(mp->published(), row.published);
  }
  EXPECT_EQ(treeNames('C'), "C: DOS UTIL WORK PROJEC~1 SRC NEW");
}

// Directories that a look-up inserts (the start directory of a run, kiv /l,
// a host path argument) carry their host names at once, as a scan would
// have given them, not only after the next scan.
TEST_F(KivFlowTest, InsertedDirectoriesGetTheirHostNames) {
  struct Row {
    std::vector<std::string> args;
    const char* cwd;  // where the run starts
  } rows[] = {
      {{"zz"}, "C:\\PROJEC~1\\MYPROJ~1"},
      {{"/l"}, "C:\\PROJEC~1\\MYPROJ~1"},
      {{"./projects/my-project-2024"}, "C:\\"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    fresh();
    EXPECT_EQ(run({"zz"}), 1);  // C's tree file, without the new directories
    mp->addDirectory("C:\\PROJEC~1\\MYPROJ~1");
    mp->setHostName("C:\\PROJEC~1", "projects");
    mp->setHostName("C:\\PROJEC~1\\MYPROJ~1", "my-project-2024");
    ASSERT_EQ(mp->changeDirectory(row.cwd), 0);
    run(row.args);
    DirTree* tree = DirTree::create();
    tree->sharedFileName = 1;
    ASSERT_TRUE(tree->load('C', "C:\\"));
    std::string hosts;
    for (int32_t i = 0; i < tree->count(); ++i) hosts += std::string(i ? " " : "") + tree->hostNameOf(i);
    EXPECT_EQ(hosts, "C: DOS UTIL WORK projects my-project-2024");
    DirTree::destroy(tree);
  }
}

}  // namespace

// A current directory of 256-259 characters is longer than a composed path
// may be; the tree must still learn the directory itself, not its parent.
TEST_F(KivFlowTest, ALongCurrentDirectoryIsInsertedWhole) {
  std::string path = "C:\\WORK";
  while (path.size() + 13 <= 259) path += "\\ABCDEFGH.IJK";
  ASSERT_GE(path.size(), 250u);
  path += "\\ZZZZ";
  EXPECT_EQ(run({"nothingmatches"}), 1);  // scans C and writes its tree file
  mp->addDirectory(path.c_str());
  ASSERT_EQ(mp->changeDirectory(path.c_str()), 0);
  ASSERT_GE(cwd().size(), 256u) << cwd();
  EXPECT_EQ(run({"nothingmatches"}), 1);
  DirTree* tree = DirTree::create();
  tree->sharedFileName = 1;
  ASSERT_TRUE(tree->load('C', "C:\\"));
  // The deepest node is the current directory's own name.
  std::string last = path.substr(path.rfind('\\') + 1);
  EXPECT_STREQ(tree->node(tree->count() - 1)->name, last.c_str());
  DirTree::destroy(tree);
}

namespace {

// The end of a scan that stopped early says so in one German line on
// standard error; a complete scan says nothing there.
TEST(ConsoleProgress, AnIncompleteTreeIsReportedOnStandardError) {
  MemoryPlatform mp;
  Platform* old = setPlatform(&mp);
  DirTree* tree = DirTree::create();
  ASSERT_NE(tree, nullptr);
  for (int incomplete : {1, 0}) {
    tree->incomplete = static_cast<uint16_t>(incomplete);
    testing::internal::CaptureStderr();
    EXPECT_EQ(consoleProgress(tree, scanFinished, nullptr), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, incomplete ? "Verzeichnisbaum unvollständig: zu viele Verzeichnisse oder zu wenig Speicher\n" : "");
  }
  DirTree::destroy(tree);
  setPlatform(old);
}

}  // namespace
