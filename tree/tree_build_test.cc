#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/critical_error.h"
#include "platform/memory_platform.h"
#include "tree/dir_tree.h"
#include "walk/dir_walker.h"

namespace {

// What the progress callback saw, and how it answers event 4.
struct Progress {
  std::vector<std::string> events;  // "1", "2 NAME", "3", "4"
  int16_t answer = 0;
};
Progress* progressSeen = nullptr;

int16_t recordProgress(DirTree*, int16_t event, DirWalker* walker) {
  std::string s = std::to_string(event);
  if (walker) s += std::string(" ") + walker->current()->name;
  progressSeen->events.push_back(s);
  return event == scanKeyPressed ? progressSeen->answer : 0;
}

// The nodes as "depth NAME flags" (f = firstChild, l = lastChild).
std::vector<std::string> nodesOf(const DirTree* t) {
  std::vector<std::string> out;
  for (int i = 0; i < t->count(); ++i) {
    const DirNode* n = t->node(static_cast<int32_t>(i));
    std::string s = std::to_string(n->depth()) + " " + n->name;
    if (n->firstChild() || n->lastChild()) s += " ";
    if (n->firstChild()) s += "f";
    if (n->lastChild()) s += "l";
    out.push_back(s);
  }
  return out;
}

// The pre-order invariants of the node array; "" when they all hold.
std::string invariantFault(const DirTree* t) {
  if (t->count() < 1) return "no root";
  const DirNode* root = t->node(0);
  if (root->depth() != 0 || !root->firstChild() || !root->lastChild()) return "bad root";
  // open[d]: the latest node of depth d whose sibling list is still open.
  std::vector<int> open(64, -1);
  int previousDepth = 0;
  for (int i = 1; i < t->count(); ++i) {
    const DirNode* n = t->node(static_cast<int32_t>(i));
    int d = n->depth();
    std::string at = " at node " + std::to_string(i);
    if (d < 1 || d > previousDepth + 1) return "depth jump" + at;
    if (n->firstChild() != (d == previousDepth + 1)) return "firstChild wrong" + at;
    for (int k = previousDepth; k > d; --k)
      if (open[k] >= 0 && !t->node(static_cast<int32_t>(open[k]))->lastChild()) return "list left open before" + at;
    for (int k = d + 1; k < 64; ++k) open[k] = -1;
    if (!n->firstChild() && open[d] >= 0 && t->node(static_cast<int32_t>(open[d]))->lastChild())
      return "sibling after a lastChild" + at;
    open[d] = i;
    previousDepth = d;
  }
  for (int k = 1; k <= previousDepth; ++k)
    if (open[k] >= 0 && !t->node(static_cast<int32_t>(open[k]))->lastChild()) return "list open at the end";
  return "";
}

class TreeBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mp.addDrive('C');
    mp.addDrive('D');
    previous = setPlatform(&mp);
    tree = DirTree::create();
    ASSERT_NE(tree, nullptr);
    progressSeen = &seen;
  }
  void TearDown() override {
    DirTree::destroy(tree);
    progressSeen = nullptr;
    setPlatform(previous);
  }

  void watch() {
    tree->progress = recordProgress;
    tree->progressOn = 1;
  }

  // C:\ in directory order: ZETA (ONE, TWO), .. ALPHA (hidden), SYS (system),
  // with files that must not appear.
  void addDisk() {
    mp.addDirectory("C:\\ZETA\\TWO");
    mp.addDirectory("C:\\ZETA\\ONE");
    mp.addFile("C:\\ZETA\\F.TXT");
    mp.addDirectory("C:\\ALPHA", attrDirectory | attrHidden);
    mp.addFile("C:\\README.TXT");
    mp.addDirectory("C:\\SYS", attrDirectory | attrSystem);
  }

  std::string cwdOf(int drive) {
    char out[260];
    platform().currentDirectory(drive, out);
    return out;
  }

  MemoryPlatform mp;
  Platform* previous = nullptr;
  DirTree* tree = nullptr;
  Progress seen;
};

TEST_F(TreeBuildTest, NodesFollowTheWalkInEitherSortMode) {
  addDisk();
  struct Case {
    int sortMode;
    std::vector<std::string> nodes;
  } cases[] = {
      {0, {"0 C: fl", "1 ZETA f", "2 TWO f", "2 ONE l", "1 ALPHA", "1 SYS l"}},
      {1, {"0 C: fl", "1 ALPHA f", "1 SYS", "1 ZETA l", "2 ONE f", "2 TWO l"}},
  };
  watch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sortMode);
    seen.events.clear();
    tree->modified = 0;
    tree->sortMode = c.sortMode;
    ASSERT_TRUE(tree->build('c', "C:\\"));
    EXPECT_EQ(nodesOf(tree), c.nodes);
    EXPECT_EQ(invariantFault(tree), "");
    std::vector<std::string> events = {"1"};
    for (size_t i = 1; i < c.nodes.size(); ++i)
      events.push_back("2 " + c.nodes[i].substr(2, c.nodes[i].find(' ', 2) - 2));
    events.push_back("3");
    EXPECT_EQ(seen.events, events);
    EXPECT_EQ(tree->driveLetter, 'C');
    EXPECT_TRUE(tree->modified);
    EXPECT_STREQ(tree->basePath, "C:\\");
    EXPECT_EQ(tree->nameWidth[1], 5);  // ALPHA
    EXPECT_EQ(tree->nameWidth[2], 3);
    EXPECT_EQ(tree->lineCount, 4);  // laid out: ZETA-TWO, ONE, ALPHA, SYS
  }
}

// Skip patterns keep directories out with everything below them, in either
// sort mode; the sibling flags come from what is left. Files of a matching
// name stay out of a scan anyway; nothing is kept out without patterns.
// Blanks around an item and a trailing "/" are no part of it, and ":"
// separates items as ";" does.
TEST_F(TreeBuildTest, SkipPatternsKeepDirectoriesOut) {
  addDisk();
  mp.addDirectory("C:\\ZETA\\ONE\\DEEP");
  struct Case {
    const char* patterns;
    int sortMode;
    std::vector<std::string> nodes;
  } cases[] = {
      {"sys;one", 0, {"0 C: fl", "1 ZETA f", "2 TWO fl", "1 ALPHA l"}},
      {"SYS;ONE", 1, {"0 C: fl", "1 ALPHA f", "1 ZETA l", "2 TWO fl"}},
      {"z*", 0, {"0 C: fl", "1 ALPHA f", "1 SYS l"}},
      {";;?????;", 0, {"0 C: fl", "1 ZETA f", "2 TWO f", "2 ONE l", "3 DEEP fl", "1 SYS l"}},  // ALPHA
      {"", 0, {"0 C: fl", "1 ZETA f", "2 TWO f", "2 ONE l", "3 DEEP fl", "1 ALPHA", "1 SYS l"}},
      // As users write lists: blanks around items, ":" as in PATH, a
      // directory with its trailing "/" as in .gitignore.
      {"sys; one", 0, {"0 C: fl", "1 ZETA f", "2 TWO fl", "1 ALPHA l"}},
      {" sys:one/ ", 0, {"0 C: fl", "1 ZETA f", "2 TWO fl", "1 ALPHA l"}},
      {"\tone//;:", 0, {"0 C: fl", "1 ZETA f", "2 TWO fl", "1 ALPHA", "1 SYS l"}},
      // A path is no name: it keeps nothing out.
      {"zeta/one", 0, {"0 C: fl", "1 ZETA f", "2 TWO f", "2 ONE l", "3 DEEP fl", "1 ALPHA", "1 SYS l"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patterns);
    ASSERT_TRUE(tree->setSkipPatterns(c.patterns));
    tree->sortMode = c.sortMode;
    ASSERT_TRUE(tree->build('c', "C:\\"));
    EXPECT_EQ(nodesOf(tree), c.nodes);
    EXPECT_EQ(invariantFault(tree), "");
  }
  // Linux names fold their Latin-1 letters as jumps do.
  for (const char* host : {"\xC3\xBC"
                           "bung",
                           "\xC3\x9C"
                           "BUNG"}) {
    SCOPED_TRACE(host);
    mp.setHostName("C:\\ALPHA", host);
    ASSERT_TRUE(tree->setSkipPatterns(host[1] == '\xBC' ? "\xC3\x9C"
                                                          "bung"
                                                        : "\xC3\xBC"
                                                          "bung"));
    tree->sortMode = 0;
    ASSERT_TRUE(tree->build('c', "C:\\"));
    EXPECT_EQ(nodesOf(tree),
              (std::vector<std::string>{"0 C: fl", "1 ZETA f", "2 TWO f", "2 ONE l", "3 DEEP fl", "1 SYS l"}));
  }
  ASSERT_TRUE(tree->setSkipPatterns(nullptr));
  EXPECT_EQ(tree->skipPatterns, nullptr);
}

TEST_F(TreeBuildTest, ADriveWithoutDirectoriesIsTheRootAlone) {
  mp.addFile("C:\\ONLY.TXT");
  ASSERT_TRUE(tree->build('C', "C:\\"));
  EXPECT_EQ(nodesOf(tree), (std::vector<std::string>{"0 C: fl"}));
  EXPECT_EQ(tree->lineCount, 1);
}

TEST_F(TreeBuildTest, ASlotForASubdirectoryIsNamedAfterItsLetter) {
  mp.addDirectory("C:\\WORK\\SRC");
  mp.addDirectory("C:\\OTHER");
  ASSERT_TRUE(tree->build('w', "C:\\WORK\\"));
  EXPECT_EQ(nodesOf(tree), (std::vector<std::string>{"0 W: fl", "1 SRC fl"}));
  EXPECT_EQ(tree->driveLetter, 'W');
  EXPECT_STREQ(tree->basePath, "C:\\WORK\\");
}

TEST_F(TreeBuildTest, TheBaseDriveBecomesCurrentWithItsDirectoryKept) {
  addDisk();
  mp.addDirectory("D:\\HERE");
  platform().changeDirectory("C:\\ZETA\\ONE");
  platform().selectDrive(4);
  platform().changeDirectory("D:\\HERE");
  ASSERT_TRUE(tree->build('C', "C:\\"));
  EXPECT_EQ(platform().currentDrive(), 3);
  EXPECT_EQ(cwdOf(3), "C:\\ZETA\\ONE");
  EXPECT_EQ(cwdOf(4), "D:\\HERE");
}

TEST_F(TreeBuildTest, AKeyIsReadAndTheAnswerDecidesTheAbort) {
  struct Case {
    int16_t answer;
    int nodes;
  } cases[] = {{0, 6}, {1, 1}};
  watch();
  addDisk();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    seen.events.clear();
    seen.answer = c.answer;
    tree->modified = 0;
    mp.pushKeys(std::string("\0\x3b", 2));  // one extended key: two bytes
    ASSERT_TRUE(tree->build('C', "C:\\"));
    EXPECT_EQ(tree->count(), c.nodes);
    EXPECT_EQ(invariantFault(tree), "");
    EXPECT_TRUE(tree->modified);
    EXPECT_EQ(mp.keysLeft(), 0u);
    ASSERT_GE(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[1], "4");  // asked once, before the first directory
    EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), "4"), 1);
    EXPECT_EQ(seen.events.back(), "3");
  }
  // Without progress the key is still taken, and nothing stops the scan.
  tree->progressOn = 0;
  mp.pushKeys("y");
  ASSERT_TRUE(tree->build('C', "C:\\"));
  EXPECT_EQ(tree->count(), 6);
  EXPECT_EQ(mp.keysLeft(), 0u);
}

// A key that arrives in the middle of the scan: an abort drops what was
// already added and leaves the root alone; going on loses nothing.
MemoryPlatform* keySource = nullptr;
int16_t keyAtTwo(DirTree*, int16_t event, DirWalker* walker) {
  if (event == scanDirectory && std::strcmp(walker->current()->name, "TWO") == 0) keySource->pushKeys("n");
  return event == scanKeyPressed ? progressSeen->answer : 0;
}

TEST_F(TreeBuildTest, AKeyMidScanAbortsToTheRootAlone) {
  addDisk();
  keySource = &mp;
  tree->progress = keyAtTwo;
  tree->progressOn = 1;
  for (int16_t answer : {1, 0}) {
    SCOPED_TRACE(answer);
    seen.answer = answer;
    ASSERT_TRUE(tree->build('C', "C:\\"));
    std::vector<std::string> whole = {"0 C: fl", "1 ZETA f", "2 TWO f", "2 ONE l", "1 ALPHA", "1 SYS l"};
    EXPECT_EQ(nodesOf(tree), answer ? std::vector<std::string>{"0 C: fl"} : whole);
    EXPECT_EQ(tree->lineCount, answer ? 1 : 4);
    EXPECT_EQ(mp.keysLeft(), 0u);
  }
  keySource = nullptr;
}

TEST_F(TreeBuildTest, BadBasePathsFailAndMissingOnesGiveTheRoot) {
  EXPECT_FALSE(tree->build('C', "C"));
  EXPECT_FALSE(tree->build('C', "CX\\"));
  EXPECT_FALSE(tree->build('C', nullptr));
  mp.addDirectory("C:\\A");
  platform().changeDirectory("C:\\A");
  ASSERT_TRUE(tree->build('C', "C:\\NOWHERE\\"));
  EXPECT_EQ(nodesOf(tree), (std::vector<std::string>{"0 C: fl"}));
  EXPECT_EQ(cwdOf(3), "C:\\A");
  // The root alone of a base that cannot be entered is no scan: it is not
  // marked for saving, so it never replaces a tree file.
  EXPECT_FALSE(tree->modified);
}

TEST_F(TreeBuildTest, ADriveNotReadyGivesAnUnmodifiedRoot) {
  addDisk();
  installCriticalErrorHandler();
  mp.setNotReady('C', true);  // no prompt: every error fails
  ASSERT_TRUE(tree->build('C', "C:\\"));
  EXPECT_EQ(nodesOf(tree), (std::vector<std::string>{"0 C: fl"}));
  EXPECT_FALSE(tree->modified);
  mp.setNotReady('C', false);
  ASSERT_TRUE(tree->build('C', "C:\\"));
  EXPECT_GT(tree->count(), 1);
  EXPECT_TRUE(tree->modified);
  platform().setCriticalErrorHandler(nullptr);
}

int prompts = 0;
int countingPrompt(const char*, int) {
  ++prompts;
  return 1;  // FAIL
}

TEST_F(TreeBuildTest, TheScanIsOneDiskSection) {
  addDisk();
  installCriticalErrorHandler();
  setErrorPrompt(countingPrompt);
  prompts = 0;
  mp.failNext('C', 5);
  tree->build('C', "C:\\");
  EXPECT_EQ(prompts, 1);  // one FAIL answers the rest of the scan
  // The section is closed: the next error asks again.
  mp.failNext('C', 1);
  platform().changeDirectory("C:\\ZETA");
  EXPECT_EQ(prompts, 2);
  clearErrorPrompt();
  platform().setCriticalErrorHandler(nullptr);
  EXPECT_EQ(invariantFault(tree), "");
}

TEST_F(TreeBuildTest, DepthsStopBelowThirtyThreeLevels) {
  std::string p = "C:";
  for (int i = 1; i <= 40; ++i) p += "\\L" + std::to_string(i);
  mp.addDirectory(p.c_str());
  ASSERT_TRUE(tree->build('C', "C:\\"));
  ASSERT_EQ(tree->count(), 33);
  EXPECT_EQ(tree->node(32)->depth(), 32);
  EXPECT_STREQ(tree->node(32)->name, "L32");
  EXPECT_EQ(invariantFault(tree), "");
  EXPECT_EQ(tree->lineCount, 1);
}

// The node array holds 4,194,304 nodes; building that many directories in
// the memory platform is too heavy for a unit test, so the array's limit is
// lowered to 35,000 (still past every 16-bit index) for the same rule.
TEST_F(TreeBuildTest, MoreDirectoriesThanNodesGiveAValidTruncatedTree) {
  // 34 + 34 * 34 + 34 * 34 * 30 = 35,870 directories, more than the 35,000
  // nodes the array may hold here; the cut falls inside lists of three depths.
  char name[64];
  for (int a = 0; a < 34; ++a)
    for (int b = 0; b < 34; ++b)
      for (int c = 0; c < 30; ++c) {
        std::snprintf(name, sizeof name, "C:\\A%02d\\B%02d\\C%02d", a, b, c);
        mp.addDirectory(name);
      }
  watch();
  tree->nodes->limit = 35000;
  ASSERT_TRUE(tree->build('C', "C:\\"));
  ASSERT_EQ(tree->count(), 35000);
  EXPECT_EQ(tree->incomplete, 1);
  EXPECT_EQ(invariantFault(tree), "");
  EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), "3"), 1);
  EXPECT_EQ(seen.events.size(), 34999u + 2);
  // The rest of the tree's operations work on the cut tree.
  int32_t last = 34999;
  EXPECT_GE(tree->lineCount, 1u);
  EXPECT_EQ(tree->node(last)->line, tree->lineCount - 1);
  EXPECT_EQ(tree->lastSiblingOf(last), last);
  std::string path = tree->pathOf(last);
  EXPECT_EQ(path.substr(0, 3), "C:\\");
  EXPECT_EQ(std::count(path.begin(), path.end(), '\\'), 4);
  std::string pattern = std::string(tree->node(last)->name);
  EXPECT_EQ(tree->search(pattern.data(), last, false), last);

  // With room for all of them the same disk gives the whole tree.
  tree->nodes->limit = BlockArray::kMaxRecords;
  ASSERT_TRUE(tree->build('C', "C:\\"));
  EXPECT_EQ(tree->count(), 35871);
  EXPECT_EQ(tree->incomplete, 0);
  EXPECT_EQ(invariantFault(tree), "");
  EXPECT_STREQ(tree->pathOf(35870), "C:\\A33\\B33\\C29\\");
}

}  // namespace
