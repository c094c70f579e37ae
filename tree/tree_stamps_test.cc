#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fault_platform.h"
#include "platform/memory_platform.h"
#include "platform/posix_drive_map.h"
#include "platform/posix_platform.h"
#include "tree/dir_tree.h"
#include "tree/test_trees.h"
#include "walk/dir_walker.h"

namespace {

namespace fs = std::filesystem;

// "list DIR" lines of the journal: the directories a walk read, but for
// the root, which holds the tree file: every save changes its entries.
std::vector<std::string> listed(const MemoryPlatform& mp) {
  std::vector<std::string> out;
  for (const std::string& line : mp.journal())
    if (line.rfind("list ", 0) == 0 && line != "list C:\\") out.push_back(line.substr(5));
  return out;
}

// Every node's path, sorted: the same set of directories, whatever the order.
std::vector<std::string> pathsOf(const DirTree* t) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < t->count(); ++i) out.push_back(t->pathOf(i));
  std::sort(out.begin(), out.end());
  return out;
}

// The disk every case starts from: three levels, names that sort otherwise
// than they were made.
void addDisk(MemoryPlatform& mp) {
  for (const char* d :
       {"C:\\ZETA\\TWO\\DEEP", "C:\\ZETA\\ONE", "C:\\ALPHA\\BETA\\GAMMA\\DELTA", "C:\\ALPHA\\AX", "C:\\MID"})
    mp.addDirectory(d);
  mp.addFile("C:\\ZETA\\F.TXT");
}

struct Change {
  const char* what;
  std::function<void(Platform&)> apply;
};

// Changes at several depths, made through the platform as a user's commands
// would make them.
const std::vector<Change>& changes() {
  static const std::vector<Change> table = {
      {"nothing", [](Platform&) {}},
      {"a directory added at the root", [](Platform& p) { p.makeDirectory("C:\\AAA"); }},
      {"a directory added three levels down", [](Platform& p) { p.makeDirectory("C:\\ALPHA\\BETA\\GAMMA\\NEW"); }},
      {"a new subtree below a known leaf",
       [](Platform& p) {
         p.makeDirectory("C:\\MID\\N1");
         p.makeDirectory("C:\\MID\\N1\\N2");
         p.makeDirectory("C:\\MID\\N1\\N3");
       }},
      {"a leaf removed deep down", [](Platform& p) { p.removeDirectory("C:\\ALPHA\\BETA\\GAMMA\\DELTA"); }},
      {"a subtree removed",
       [](Platform& p) {
         p.removeDirectory("C:\\ZETA\\TWO\\DEEP");
         p.removeDirectory("C:\\ZETA\\TWO");
       }},
      {"a directory renamed in place", [](Platform& p) { p.renameEntry("C:\\ZETA\\ONE", "C:\\ZETA\\ANEW"); }},
      {"a subtree moved elsewhere", [](Platform& p) { p.renameEntry("C:\\ALPHA\\BETA", "C:\\MID\\BETA"); }},
      {"a directory replaced by another of its name",
       [](Platform& p) {
         p.removeDirectory("C:\\ZETA\\TWO\\DEEP");
         p.removeDirectory("C:\\ZETA\\TWO");
         p.makeDirectory("C:\\ZETA\\TWO");
         p.makeDirectory("C:\\ZETA\\TWO\\OTHER");
       }},
      {"a file added changes no directory list",
       [](Platform& p) {
         int h = p.openFile("C:\\ALPHA\\NOTE.TXT", FileMode::write);
         p.closeFile(h);
       }},
  };
  return table;
}

class StampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mp.addDrive('C');
    previous = setPlatform(&mp);
    tree = DirTree::create();
    full = DirTree::create();
    tree->sharedFileName = full->sharedFileName = 1;
  }
  void TearDown() override {
    DirTree::destroy(tree);
    DirTree::destroy(full);
    setPlatform(previous);
  }
  MemoryPlatform mp;
  Platform* previous = nullptr;
  DirTree* tree = nullptr;
  DirTree* full = nullptr;
};

// After each change, the refresh gives the full scan's tree: in a sorted
// tree node for node, in an unsorted one the same directories with known
// ones in their places; and it reads only directories that changed.
TEST(Stamps, RefreshGivesTheFullScansTree) {
  for (int sortMode : {1, 0}) {
    for (const Change& c : changes()) {
      SCOPED_TRACE(std::string(c.what) + (sortMode ? " (sorted)" : " (unsorted)"));
      MemoryPlatform mp;
      mp.addDrive('C');
      Platform* previous = setPlatform(&mp);
      addDisk(mp);
      auto fresh = [&] {
        DirTree* t = DirTree::create();
        t->sharedFileName = 1;
        t->sortMode = static_cast<uint16_t>(sortMode);
        return t;
      };
      DirTree* tree = fresh();
      DirTree* full = fresh();
      ASSERT_TRUE(tree->build('C', "C:\\"));
      ASSERT_TRUE(tree->save('C', "C:\\"));
      const std::string before = outline(tree);
      c.apply(mp);
      // A new run: the tree and its stamps come from the files.
      DirTree::destroy(tree);
      tree = fresh();
      ASSERT_TRUE(tree->load('C', "C:\\"));
      ASSERT_TRUE(tree->hasStamps('C', "C:\\"));
      mp.clearJournal();
      ASSERT_TRUE(tree->refresh('C', "C:\\", "C:\\"));
      const std::vector<std::string> read = listed(mp);
      ASSERT_TRUE(full->build('C', "C:\\"));
      if (sortMode) {
        EXPECT_EQ(outline(tree), outline(full));
      } else {
        EXPECT_EQ(pathsOf(tree), pathsOf(full));
      }
      EXPECT_EQ(tree->modified != 0, outline(tree) != before);
      if (std::string(c.what) == "nothing") {
        EXPECT_TRUE(read.empty()) << read.front();
        EXPECT_FALSE(tree->modified);
      } else if (std::string(c.what).find("file") != std::string::npos) {
        EXPECT_EQ(read, std::vector<std::string>{"C:\\ALPHA"});  // its entries changed
        EXPECT_FALSE(tree->modified);
      } else {
        EXPECT_FALSE(read.empty());
        EXPECT_LE(read.size(), 6u);  // of the 10 below the root
      }
      // And a second refresh reads nothing.
      ASSERT_TRUE(tree->save('C', "C:\\"));
      mp.clearJournal();
      ASSERT_TRUE(tree->refresh('C', "C:\\", "C:\\"));
      EXPECT_TRUE(listed(mp).empty());
      if (sortMode) {
        EXPECT_EQ(outline(tree), outline(full));
      }
      DirTree::destroy(tree);
      DirTree::destroy(full);
      setPlatform(previous);
    }
  }
}

// Unsorted: a directory read again keeps its known children in their order
// and gets new ones after them, as an insertion would place them.
TEST_F(StampTest, UnsortedRefreshAppendsNewChildren) {
  addDisk(mp);
  ASSERT_TRUE(tree->build('C', "C:\\"));
  mp.renameEntry("C:\\ZETA", "C:\\ZZ");  // keeps its place on the disk
  mp.makeDirectory("C:\\AAA");
  ASSERT_TRUE(tree->refresh('C', "C:\\", "C:\\"));
  EXPECT_EQ(outline(tree), "o0C: f1ALPHA f2BETA o3GAMMA o4DELTA l2AX m1MID m1ZZ f2TWO o3DEEP l2ONE l1AAA");
}

// A tree file without stamps (older, or written by hand) loads; its first
// refresh reads every directory and stamps them, the next reads none. A
// stamp file that belongs to another tree vouches for nothing.
TEST_F(StampTest, TreesWithoutOrWithForeignStampsAreStampedByTheirNextScan) {
  addDisk(mp);
  mp.addFile("C:\\DIRTREEC.KIV", 0, attrArchive, 0x1A3F, 0x4A60,
             "% KIV Directory Tree 1.03\n%\n\xC4"
             "0C:\n\xC4"
             "1MID\n");
  ASSERT_TRUE(tree->load('C', "C:\\"));
  EXPECT_FALSE(tree->hasStamps('C', "C:\\"));
  tree->sortMode = full->sortMode = 1;
  mp.clearJournal();
  ASSERT_TRUE(tree->refresh('C', "C:\\", "C:\\"));
  EXPECT_EQ(listed(mp).size(), 10u);
  ASSERT_TRUE(full->build('C', "C:\\"));
  EXPECT_EQ(outline(tree), outline(full));
  ASSERT_TRUE(tree->save('C', "C:\\"));
  EXPECT_TRUE(mp.exists("C:\\DIRSTMPC.KIV"));

  DirTree* again = DirTree::create();
  again->sharedFileName = 1;
  again->sortMode = 1;
  ASSERT_TRUE(again->load('C', "C:\\"));
  mp.clearJournal();
  ASSERT_TRUE(again->refresh('C', "C:\\", "C:\\"));
  EXPECT_TRUE(listed(mp).empty());
  DirTree::destroy(again);

  // The same stamps beside a hand-written tree that lacks a directory: the
  // root's children differ from what its record saw, so the root is read.
  mp.addFile("C:\\DIRTREEC.KIV", 0, attrArchive, 0x1A3F, 0x4A60,
             "% KIV Directory Tree 1.03\n%\n\xC4"
             "0C:\n\xC2"
             "1ALPHA\n\xC0"
             "1MID\n");
  DirTree* edited = DirTree::create();
  edited->sharedFileName = 1;
  edited->sortMode = 1;
  ASSERT_TRUE(edited->load('C', "C:\\"));
  ASSERT_TRUE(edited->refresh('C', "C:\\", "C:\\"));
  EXPECT_EQ(outline(edited), outline(full));
  DirTree::destroy(edited);
}

// A scan takes each directory's stamp from the listing it reads anyway:
// one search per directory and no stamp asked by path (which a host
// platform answers by looking the path up again), and the stamps it keeps
// let the next refresh read nothing.
TEST_F(StampTest, AScanTakesItsStampsFromItsListings) {
  addDisk(mp);
  FaultPlatform counting(mp);
  setPlatform(&counting);
  tree->sortMode = 1;
  ASSERT_TRUE(tree->build('C', "C:\\"));
  EXPECT_EQ(tree->count(), 11);
  EXPECT_EQ(counting.calls(FaultKind::findFirst), 11);
  EXPECT_EQ(counting.calls(FaultKind::changeStamp), 0);
  setPlatform(&mp);
  mp.clearJournal();
  ASSERT_TRUE(tree->refresh('C', "C:\\", "C:\\"));
  EXPECT_TRUE(listed(mp).empty()) << listed(mp).front();
}

// A refresh shows its progress as a scan does: every directory it passes,
// known or new, between the start and the end.
std::vector<std::string> progressSeen;
int16_t recordProgress(DirTree* tree, int16_t event, DirWalker* walker) {
  if (event == scanStarted) progressSeen.push_back("start");
  if (event == scanFinished) progressSeen.push_back("end");
  if (event == scanDirectory) {
    const char* name = scanDirectoryName(tree, walker);
    progressSeen.push_back(name ? name : "(none)");
  }
  return 0;
}

TEST_F(StampTest, ARefreshShowsEveryDirectoryItPasses) {
  addDisk(mp);
  tree->sortMode = 1;
  ASSERT_TRUE(tree->build('C', "C:\\"));
  mp.makeDirectory("C:\\MID\\NEW");
  tree->progress = recordProgress;
  tree->progressOn = 1;
  progressSeen.clear();
  ASSERT_TRUE(tree->refresh('C', "C:\\", "C:\\"));
  EXPECT_EQ(progressSeen, (std::vector<std::string>{"start", "C:", "ALPHA", "AX", "BETA", "GAMMA", "DELTA", "MID",
                                                    "NEW", "ZETA", "ONE", "TWO", "DEEP", "end"}));
}

// A refresh of a drive that is not ready (the user answered FAIL) is no
// look at the disk, as such a scan is not: the tree it leaves is not marked
// modified, so it never replaces the tree file that holds the real tree.
TEST_F(StampTest, ARefreshOfADriveNotReadyNeverReplacesTheTreeFile) {
  addDisk(mp);
  ASSERT_TRUE(tree->build('C', "C:\\"));
  ASSERT_TRUE(tree->save('C', "C:\\"));
  EXPECT_FALSE(tree->modified);
  mp.setNotReady('C', true);
  tree->refresh('C', "C:\\", "C:\\");
  EXPECT_FALSE(tree->modified);
  EXPECT_FALSE(tree->stampsChanged);
}

// Records made in the room of the stamps they come from (a scan's, which
// needs no second array) are those made from a copy: on a tree of several
// depths and widths, with settled, unsettled and unknown stamps.
TEST_F(StampTest, RecordsMadeInPlaceAreRecordsMadeFromACopy) {
  addDisk(mp);
  for (int i = 0; i < 40; ++i) mp.addDirectory(("C:\\WIDE\\D" + std::to_string(i) + "\\E").c_str());
  std::string chain = "C:";
  for (int i = 0; i < 30; ++i) mp.addDirectory((chain += "\\L" + std::to_string(i)).c_str());
  ASSERT_TRUE(tree->build('C', "C:\\"));
  const auto n = static_cast<size_t>(tree->count());
  ASSERT_GT(n, 120u);
  std::vector<DirStamp> seen(n);
  for (size_t i = 0; i < n; ++i)
    seen[i] = i % 7 == 3 ? DirStamp{0, 0, DirStamp::kUnsettled}
                         : DirStamp{i % 5, 1000 + i * 37, i % 4 == 1 ? DirStamp::kUnsettled : int64_t(i * 1000003)};
  ASSERT_TRUE(tree->takeStamps(seen.data()));
  const std::vector<StampRecord> copied(tree->stamps, tree->stamps + tree->stampCount);
  auto* room = static_cast<DirStamp*>(std::malloc(n * sizeof(DirStamp)));
  ASSERT_NE(room, nullptr);
  std::copy(seen.begin(), seen.end(), room);
  ASSERT_TRUE(tree->takeStampsOver(room));
  ASSERT_EQ(tree->stampCount, n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(tree->stamps[i].pathKey, copied[i].pathKey) << i;
    EXPECT_EQ(tree->stamps[i].check, copied[i].check) << i;
  }
}

TEST(StampFileName, BesideEveryTreeFileName) {
  EXPECT_STREQ(DirTree::stampFileName("DIRTREEC.KIV"), "DIRSTMPC.KIV");
  EXPECT_STREQ(DirTree::stampFileName("6E90.KIV"), "MUPG.KIV");
  EXPECT_STREQ(DirTree::stampFileName("00.KIV"), "GG.KIV");
  EXPECT_STREQ(DirTree::stampFileName("FFFFFFFF.KIV"), "VVVVVVVV.KIV");
  EXPECT_STREQ(DirTree::stampFileName("~1234567.KIV"), "");
}

// The same table on real directories through the POSIX platform: mtime,
// inode and device tell the changes.
TEST(PosixStamps, RefreshGivesTheFullScansTree) {
  char pattern[] = "/tmp/kiv-stamps-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  for (const Change& c : changes()) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    for (const char* d :
         {"zeta/two/deep", "zeta/one", "alpha/beta/gamma/delta", "alpha/ax", "mid", "A Long Folder Name/sub"})
      fs::create_directories(root / d);
    std::ofstream(root / "zeta" / "f.txt") << "x";
    // Times a little in the past, so that the stamps are settled.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
      utimensat(AT_FDCWD, e.path().c_str(), past, AT_SYMLINK_NOFOLLOW);
    }
    struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, root.c_str(), past, 0);
    std::unique_ptr<Platform> posix =
        makePosixPlatformFrom(parseDriveMap(("C=" + root.string()).c_str(), nullptr, "/", nullptr));
    Platform* previous = setPlatform(posix.get());
    DirTree* tree = DirTree::create();
    DirTree* full = DirTree::create();
    tree->sharedFileName = full->sharedFileName = 1;
    tree->sortMode = full->sortMode = 1;
    ASSERT_TRUE(tree->build('C', "C:\\"));
    ASSERT_TRUE(tree->save('C', "C:\\"));
    DirTree::destroy(tree);
    setPlatform(previous);
    posix.reset();

    // The change and the refresh in a new run, as a user's next kiv.
    posix = makePosixPlatformFrom(parseDriveMap(("C=" + root.string()).c_str(), nullptr, "/", nullptr));
    previous = setPlatform(posix.get());
    if (std::string(c.what) == "a directory replaced by another of its name") {
      // On a real disk the new one may even get the old one's time.
      fs::remove_all(root / "zeta" / "two");
      fs::create_directories(root / "zeta" / "two" / "other");
      struct timespec t[2] = {{1000000000, 0}, {1000000000, 0}};
      utimensat(AT_FDCWD, (root / "zeta").c_str(), t, 0);
    } else {
      c.apply(*posix);
    }
    tree = DirTree::create();
    tree->sharedFileName = 1;
    tree->sortMode = 1;
    ASSERT_TRUE(tree->load('C', "C:\\"));
    ASSERT_TRUE(tree->refresh('C', "C:\\", "C:\\"));
    ASSERT_TRUE(full->build('C', "C:\\"));
    EXPECT_EQ(outline(tree), outline(full));
    for (int32_t i = 0; i < tree->count() && i < full->count(); ++i)
      EXPECT_STREQ(tree->hostNameOf(i), full->hostNameOf(i)) << i;  // host names come along
    DirTree::destroy(tree);
    DirTree::destroy(full);
    setPlatform(previous);
  }
  fs::remove_all(root);
}

// Changes only a host shows, each made after a scan and before a refresh
// in a new run; the refresh finds each directory by its host name, so each
// case is one where a name it kept could lead astray. Each gives the full
// scan's tree, host names included.
TEST(PosixStamps, HostNameChangesGiveTheFullScansTree) {
  char pattern[] = "/tmp/kiv-stamps-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  const struct {
    const char* what;
    std::function<void()> apply;
  } cases[] = {{"a host name whose case changed (the same DOS name)",
                [&] { fs::rename(root / "A Long Folder Name", root / "a long folder name"); }},
               {"a leaf whose case changed", [&] { fs::rename(root / "mid" / "leaf", root / "mid" / "LEAF"); }},
               {"a new name whose alias collides with a known one",
                [&] { fs::create_directories(root / "A Long Folder Nam2" / "below"); }},
               {"the first of two colliding names removed", [&] { fs::remove_all(root / "A Long Folder Name"); }},
               {"a directory replaced by a link to another",
                [&] {
                  fs::remove_all(root / "mid" / "leaf");
                  fs::create_directory_symlink(root / "zeta", root / "mid" / "leaf");
                }},
               {"a directory replaced by a link, its parent's time put back",
                [&] {
                  fs::remove_all(root / "alpha" / "beta");
                  fs::create_directory_symlink(root / "zeta", root / "alpha" / "beta");
                  struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
                  utimensat(AT_FDCWD, (root / "alpha").c_str(), past, 0);
                }},
               {"a directory replaced by a file", [&] {
                  fs::remove_all(root / "zeta" / "one");
                  std::ofstream(root / "zeta" / "one") << "x";
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    for (const char* d : {"zeta/two/deep", "zeta/one", "alpha/beta/gamma", "mid/leaf", "A Long Folder Name/sub",
                          "A Long Folder Nam1/x"})
      fs::create_directories(root / d);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
      utimensat(AT_FDCWD, e.path().c_str(), past, AT_SYMLINK_NOFOLLOW);
    }
    const std::string map = "C=" + root.string();
    for (int run = 0; run < 2; ++run) {
      std::unique_ptr<Platform> posix = makePosixPlatformFrom(parseDriveMap(map.c_str(), nullptr, "/", nullptr));
      Platform* previous = setPlatform(posix.get());
      DirTree* tree = DirTree::create();
      tree->sharedFileName = 1;
      tree->sortMode = 1;
      if (run == 0) {
        ASSERT_TRUE(tree->build('C', "C:\\"));
        ASSERT_TRUE(tree->save('C', "C:\\"));
      } else {
        ASSERT_TRUE(tree->load('C', "C:\\"));
        ASSERT_TRUE(tree->refresh('C', "C:\\", "C:\\"));
        DirTree* full = DirTree::create();
        full->sharedFileName = 1;
        full->sortMode = 1;
        ASSERT_TRUE(full->build('C', "C:\\"));
        EXPECT_EQ(outline(tree), outline(full));
        ASSERT_EQ(tree->count(), full->count());
        for (int32_t i = 0; i < tree->count(); ++i) EXPECT_STREQ(tree->hostNameOf(i), full->hostNameOf(i)) << i;
        DirTree::destroy(full);
      }
      DirTree::destroy(tree);
      setPlatform(previous);
      if (run == 0) c.apply();
    }
  }
  fs::remove_all(root);
}

}  // namespace

namespace {

// Skip patterns (KIV_SKIP) keep directories out of a refresh as out of a
// scan, and a change of them makes the refresh read again what they decide.
TEST_F(StampTest, RefreshKeepsOutWhatTheSkipPatternsKeepOut) {
  addDisk(mp);
  mp.addDirectory("C:\\MID\\NODE_MOD\\PKG");
  tree->sortMode = full->sortMode = 1;
  for (const char* skip : {"NODE_MOD", "BETA;ONE", ""}) {
    SCOPED_TRACE(skip);
    ASSERT_TRUE(tree->setSkipPatterns(skip));
    ASSERT_TRUE(full->setSkipPatterns(skip));
    mp.makeDirectory("C:\\MID\\NODE_MOD\\NEW");
    ASSERT_TRUE(tree->refresh('C', "C:\\", "C:\\"));
    ASSERT_TRUE(full->build('C', "C:\\"));
    EXPECT_EQ(outline(tree), outline(full));
    mp.removeDirectory("C:\\MID\\NODE_MOD\\NEW");
  }
}

}  // namespace
