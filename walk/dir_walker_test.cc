#include "walk/dir_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/fault_platform.h"
#include "platform/memory_platform.h"
#include "walk/empty_dirs.h"

namespace {

class DirWalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mp.addDrive('C');
    previous = setPlatform(&mp);
  }
  void TearDown() override { setPlatform(previous); }

  // C:\TOP in directory order: B.TXT, SUB (X.TXT, DEEP), A.TXT, H.SYS
  // (hidden, system), EMPTY (a hidden directory).
  void addTop() {
    mp.addDirectory("C:\\TOP");
    mp.addFile("C:\\TOP\\B.TXT", 10);
    mp.addDirectory("C:\\TOP\\SUB");
    mp.addFile("C:\\TOP\\SUB\\X.TXT", 20);
    mp.addDirectory("C:\\TOP\\SUB\\DEEP");
    mp.addFile("C:\\TOP\\A.TXT", 30);
    mp.addFile("C:\\TOP\\H.SYS", 0, attrHidden | attrSystem);
    mp.addDirectory("C:\\TOP\\EMPTY", attrDirectory | attrHidden);
  }

  std::string cwd() {
    char out[260];
    platform().currentDirectory(0, out);
    return out;
  }

  MemoryPlatform mp;
  Platform* previous = nullptr;
};

// One line per report: level, full path (directories end in "\"), and the
// marks f(irst), l(ast), h(idden).
std::string report(DirWalker* w) {
  const DirEntry* e = w->current();
  std::string s = std::to_string(w->level) + " " + w->directory() + e->name;
  if (e->attributes & attrDirectory) s += "\\";
  std::string marks;
  if (e->attributes & firstInListing) marks += "f";
  if (e->attributes & lastInListing) marks += "l";
  if (e->attributes & attrHidden) marks += "h";
  if (!marks.empty()) s += " " + marks;
  return s;
}

std::vector<std::string> walkAll(DirWalker* w) {
  std::vector<std::string> out;
  while (w->next()) out.push_back(report(w));
  return out;
}

// Staying on one file system: a mount point is reported (marked m) as any
// directory, before and after as asked, but its contents are not.
TEST_F(DirWalkerTest, OneFileSystemPassesMountPointsWithoutEnteringThem) {
  addTop();
  mp.addMountPoint("C:\\TOP\\SUB\\MNT");
  mp.addFile("C:\\TOP\\SUB\\MNT\\IN.TXT");
  struct Case {
    bool oneFileSystem, after;
    std::vector<std::string> expected;
  } cases[] = {
      {false,
       false,
       {"0 C:\\TOP\\SUB\\", "1 C:\\TOP\\SUB\\DEEP\\", "1 C:\\TOP\\SUB\\MNT\\", "2 C:\\TOP\\SUB\\MNT\\IN.TXT",
        "0 C:\\TOP\\EMPTY\\"}},
      {true, false, {"0 C:\\TOP\\SUB\\", "1 C:\\TOP\\SUB\\DEEP\\", "1 C:\\TOP\\SUB\\MNT\\ m", "0 C:\\TOP\\EMPTY\\"}},
      {true,
       true,
       {"0 C:\\TOP\\SUB\\", "1 C:\\TOP\\SUB\\DEEP\\", "1 C:\\TOP\\SUB\\DEEP\\", "1 C:\\TOP\\SUB\\MNT\\ m",
        "1 C:\\TOP\\SUB\\MNT\\ m", "0 C:\\TOP\\SUB\\", "0 C:\\TOP\\EMPTY\\", "0 C:\\TOP\\EMPTY\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.oneFileSystem) + std::to_string(c.after));
    DirWalker* w = DirWalker::create();
    w->reportDirs = true;
    w->reportDirsAfter = c.after;
    w->oneFileSystem = c.oneFileSystem;
    ASSERT_EQ(w->start("C:\\TOP"), 1);
    std::vector<std::string> got;
    while (w->next()) {
      const DirEntry* e = w->current();
      if (!(e->attributes & attrDirectory) && std::strcmp(e->name, "IN.TXT") != 0) continue;
      got.push_back(std::to_string(w->level) + " " + w->directory() + e->name +
                    (e->attributes & attrDirectory ? "\\" : "") + (w->mountPoint ? " m" : ""));
    }
    EXPECT_EQ(got, c.expected);
    DirWalker::destroy(w);
  }
}

struct WalkCase {
  const char* user;
  bool listFiles, reportDirs, reportDirsAfter, recurse;
  int sortMode;
  std::vector<std::string> expected;
};

TEST_F(DirWalkerTest, EveryUseReportsInItsOrderWithItsMarks) {
  const WalkCase cases[] = {
      {"tree building",
       false,
       true,
       false,
       true,
       0,
       {"0 C:\\TOP\\SUB\\ f", "1 C:\\TOP\\SUB\\DEEP\\ fl", "0 C:\\TOP\\EMPTY\\ lh"}},
      {"tree building, sorted",
       false,
       true,
       false,
       true,
       1,
       {"0 C:\\TOP\\EMPTY\\ fh", "0 C:\\TOP\\SUB\\ l", "1 C:\\TOP\\SUB\\DEEP\\ fl"}},
      {"info-file name",
       true,
       true,
       true,
       false,
       0,
       {"0 C:\\TOP\\B.TXT f", "0 C:\\TOP\\SUB\\", "0 C:\\TOP\\SUB\\", "0 C:\\TOP\\A.TXT", "0 C:\\TOP\\H.SYS h",
        "0 C:\\TOP\\EMPTY\\ lh", "0 C:\\TOP\\EMPTY\\ lh"}},
      {"rescan of one level, sorted", false, true, false, false, 1, {"0 C:\\TOP\\EMPTY\\ fh", "0 C:\\TOP\\SUB\\ l"}},
      {"counting and statistics",
       true,
       true,
       false,
       true,
       0,
       {"0 C:\\TOP\\B.TXT f", "0 C:\\TOP\\SUB\\", "1 C:\\TOP\\SUB\\X.TXT f", "1 C:\\TOP\\SUB\\DEEP\\ l",
        "0 C:\\TOP\\A.TXT", "0 C:\\TOP\\H.SYS h", "0 C:\\TOP\\EMPTY\\ lh"}},
      {"statistics, sorted",
       true,
       true,
       false,
       true,
       1,
       {"0 C:\\TOP\\A.TXT f", "0 C:\\TOP\\B.TXT", "0 C:\\TOP\\EMPTY\\ h", "0 C:\\TOP\\H.SYS h", "0 C:\\TOP\\SUB\\ l",
        "1 C:\\TOP\\SUB\\DEEP\\ f", "1 C:\\TOP\\SUB\\X.TXT l"}},
      {"deletion, files pass",
       true,
       false,
       false,
       true,
       0,
       {"0 C:\\TOP\\B.TXT f", "1 C:\\TOP\\SUB\\X.TXT fl", "0 C:\\TOP\\A.TXT", "0 C:\\TOP\\H.SYS lh"}},
      {"deletion, directories pass",
       false,
       false,
       true,
       true,
       0,
       {"1 C:\\TOP\\SUB\\DEEP\\", "0 C:\\TOP\\SUB\\", "0 C:\\TOP\\EMPTY\\ h"}},
  };
  addTop();
  mp.addFile("C:\\OUT.TXT");
  DirWalker* w = DirWalker::create();
  ASSERT_NE(w, nullptr);
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.user);
    w->listFiles = c.listFiles;
    w->reportDirs = c.reportDirs;
    w->reportDirsAfter = c.reportDirsAfter;
    w->recurse = c.recurse;
    w->setSort(c.sortMode);
    // Listings held whole and a few entries at a time report the same, with
    // the same marks. Twice with the same walker: reused level arrays must
    // not leak entries.
    for (uint32_t chunk : {DirWalker::kChunk, 1u, 2u, 3u}) {
      SCOPED_TRACE(chunk);
      w->chunk = chunk;
      for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(w->start("C:\\TOP"), 1);
        EXPECT_EQ(walkAll(w), c.expected);
        EXPECT_EQ(cwd(), "C:\\TOP");
        EXPECT_EQ(w->next(), 0);  // stays over until the next start
      }
    }
  }
  EXPECT_EQ(mp.openSearches(), 0u);
  DirWalker::destroy(w);
}

TEST_F(DirWalkerTest, EntriesCarryTheFindData) {
  mp.addFile("C:\\D\\F.TXT", 1234, attrArchive | attrReadOnly, 0x1B21, 0x5C20);
  DirWalker* w = DirWalker::create();
  ASSERT_EQ(w->start("C:\\D"), 1);
  ASSERT_EQ(w->next(), 1);
  const DirEntry* e = w->current();
  EXPECT_STREQ(e->name, "F.TXT");
  EXPECT_EQ(e->size, 1234u);
  EXPECT_EQ(e->date, 0x1B21);
  EXPECT_EQ(e->time, 0x5C20);
  EXPECT_EQ(e->attributes, attrArchive | attrReadOnly | firstInListing | lastInListing);

  // A walk of directories only asks for names and types, which a host file
  // system delivers without a stat per entry.
  mp.addDirectory("C:\\D\\SUB", attrDirectory, 0x1B21, 0x5C20);
  w->listFiles = false;
  w->reportDirs = true;
  ASSERT_EQ(w->start("C:\\D"), 1);
  ASSERT_EQ(w->next(), 1);
  EXPECT_STREQ(w->current()->name, "SUB");
  EXPECT_EQ(w->current()->date, 0);
  EXPECT_EQ(w->current()->time, 0);

  // With detail clear, files come with names and types alone as well.
  w->listFiles = true;
  w->reportDirs = false;
  w->recurse = false;
  w->detail = false;
  ASSERT_EQ(w->start("C:\\D"), 1);
  ASSERT_EQ(w->next(), 1);
  EXPECT_STREQ(w->current()->name, "F.TXT");
  EXPECT_EQ(w->current()->size, 0u);
  EXPECT_EQ(w->current()->date, 0);
  DirWalker::destroy(w);
}

TEST_F(DirWalkerTest, StartFailsOrFindsNothing) {
  mp.addDirectory("C:\\EMPTY");
  mp.addFile("C:\\WORK\\W.TXT");
  platform().changeDirectory("C:\\WORK");
  DirWalker* w = DirWalker::create();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->directory(), "C:\\WORK\\");

  ASSERT_EQ(w->start("C:\\EMPTY"), 1);
  EXPECT_EQ(w->next(), 0);
  EXPECT_EQ(cwd(), "C:\\EMPTY");

  // A start that fails walks nothing, not the directory it was left in.
  platform().changeDirectory("C:\\WORK");
  EXPECT_EQ(w->start("C:\\MISSING"), 0);
  EXPECT_EQ(w->next(), 0);
  EXPECT_EQ(w->start("Q:\\"), 0);
  EXPECT_EQ(w->next(), 0);

  // Without a start path the current directory is walked.
  platform().changeDirectory("C:\\WORK");
  ASSERT_EQ(w->start(nullptr), 1);
  ASSERT_EQ(w->next(), 1);
  EXPECT_EQ(report(w), "0 C:\\WORK\\W.TXT fl");
  DirWalker::destroy(w);
  DirWalker::destroy(nullptr);
}

TEST_F(DirWalkerTest, ChangesOnDiskDuringTheWalkChangeNothingReported) {
  addTop();
  auto configure = [](DirWalker* w) {
    w->listFiles = true;
    w->reportDirs = true;
    w->reportDirsAfter = true;
  };
  DirWalker* w = DirWalker::create();
  configure(w);
  w->chunk = 1;  // the listings stream from open searches while the disk changes
  ASSERT_EQ(w->start("C:\\TOP"), 1);
  std::vector<std::string> undisturbed = walkAll(w);

  ASSERT_EQ(w->start("C:\\TOP"), 1);
  std::vector<std::string> seen;
  std::set<std::string> entered;
  while (w->next()) {
    std::string line = report(w);
    const DirEntry* e = w->current();
    if (e->attributes & attrDirectory) {
      // The second report of a directory comes after its contents.
      if (!entered.insert(line).second) {
        EXPECT_EQ(platform().removeDirectory(e->name), 0) << line;
      }
    } else if (e->attributes & firstInListing) {
      platform().deleteAllFiles(0x27);
    }
    seen.push_back(line);
  }
  EXPECT_EQ(seen, undisturbed);
  EXPECT_EQ(mp.list("C:\\TOP"), (std::vector<std::string>{}));
  DirWalker::destroy(w);
}

TEST_F(DirWalkerTest, ADirectoryThatCannotBeEnteredIsPassedAndReportedAfter) {
  mp.addDirectory("C:\\TOP\\GONE");
  mp.addFile("C:\\TOP\\NEXT\\N.TXT");
  DirWalker* w = DirWalker::create();
  w->reportDirs = true;
  w->reportDirsAfter = true;
  ASSERT_EQ(w->start("C:\\TOP"), 1);
  std::vector<std::string> seen;
  while (w->next()) {
    seen.push_back(report(w));
    if (seen.size() == 1) platform().removeDirectory("GONE");  // after listing, before entering
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0 C:\\TOP\\GONE\\ f", "0 C:\\TOP\\GONE\\ f", "0 C:\\TOP\\NEXT\\ l",
                                            "1 C:\\TOP\\NEXT\\N.TXT fl", "0 C:\\TOP\\NEXT\\ l"}));
  EXPECT_EQ(cwd(), "C:\\TOP");
  DirWalker::destroy(w);
}

// Every move goes from the root one name at a time, so a failed change of
// directory leaves the process in some ancestor of where it was going. Made
// to fail at each change in turn, the walk still reports every entry under
// the directory that holds it, with the process standing there, and ends in
// the start directory (or stops early, never listing the wrong place).
TEST_F(DirWalkerTest, AFailedMoveNeverLeavesTheWalkInTheWrongDirectory) {
  addTop();
  mp.addDirectory("C:\\TOP\\SUB\\DEEP\\BOTTOM");
  mp.addFile("C:\\TOP\\SUB\\DEEP\\D.TXT");
  DirWalker* w = DirWalker::create();
  w->reportDirs = true;
  w->reportDirsAfter = true;
  ASSERT_EQ(w->start("C:\\TOP"), 1);
  std::vector<std::string> undisturbed = walkAll(w);
  DirWalker::destroy(w);

  FaultPlatform fp(mp);
  setPlatform(&fp);
  for (int n = 1;; ++n) {
    w = DirWalker::create();
    w->reportDirs = true;
    w->reportDirsAfter = true;
    ASSERT_EQ(w->start("C:\\TOP"), 1);
    int before = fp.struck();
    fp.failCall(FaultKind::changeDirectory, n, dosPathNotFound);
    std::set<std::string> expected(undisturbed.begin(), undisturbed.end());
    while (w->next()) {
      std::string line = report(w);
      EXPECT_TRUE(expected.count(line)) << "change " << n << ": " << line;
      EXPECT_EQ(cwd() + (cwd().size() > 3 ? "\\" : ""), w->directory()) << "change " << n << ": " << line;
    }
    bool struck = fp.struck() > before;
    fp.disarm();
    DirWalker::destroy(w);
    if (!struck) break;  // past the last change of the walk
  }
  setPlatform(&mp);
}

TEST_F(DirWalkerTest, ThirtyTwoLevelsAreWalkedTheDeeperOnesNot) {
  std::string p = "C:";
  for (int i = 1; i <= 40; ++i) p += "\\L" + std::to_string(i);
  mp.addDirectory(p.c_str());
  DirWalker* w = DirWalker::create();
  w->listFiles = false;
  w->reportDirs = true;
  w->reportDirsAfter = true;
  ASSERT_EQ(w->start("C:\\"), 1);
  std::vector<std::string> seen = walkAll(w);
  // Levels 0-31 are listed; L32 stands at level 31 and is reported twice in
  // a row, like a directory that cannot be entered.
  ASSERT_EQ(seen.size(), 64u);
  EXPECT_EQ(seen[31].substr(0, 3), "31 ");
  EXPECT_NE(seen[31].find("\\L32\\"), std::string::npos);
  EXPECT_EQ(seen[32], seen[31]);
  EXPECT_EQ(seen[63].substr(0, 9), "0 C:\\L1\\ ");
  EXPECT_EQ(cwd(), "C:\\");
  DirWalker::destroy(w);
}

// A directory of more entries than a 16-bit count holds (and than the
// walker keeps of a listing at a time) is read whole, in listing order.
TEST_F(DirWalkerTest, AListingLargerThanSixteenBitsIsReadWhole) {
  mp.addDirectory("C:\\BIG");
  char name[32];
  for (int i = 0; i < 70000; ++i) {
    std::snprintf(name, sizeof name, "C:\\BIG\\F%05d", i);
    mp.addFile(name);
  }
  mp.addDirectory("C:\\BIG\\ZZ");  // listed last
  mp.addFile("C:\\BIG\\ZZ\\IN");
  DirWalker* w = DirWalker::create();
  w->reportDirs = true;
  ASSERT_EQ(w->start("C:\\BIG"), 1);
  int count = 0;
  bool inOrder = true;
  std::string last;
  uint32_t held = 0;  // the most entries a level held at once
  while (w->next()) {
    held = std::max(held, w->levels[0]->count);
    if (count < 70000) {
      std::snprintf(name, sizeof name, "F%05d", count);
      inOrder = inOrder && std::strcmp(w->current()->name, name) == 0;
    }
    ++count;
    last = w->current()->name;
  }
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(count, 70002);
  EXPECT_EQ(last, "IN");
  EXPECT_LE(held, DirWalker::kChunk + 1);
  EXPECT_EQ(mp.openSearches(), 0u);
  EXPECT_EQ(cwd(), "C:\\BIG");

  // A walk given up in the middle leaves its searches open until the walker
  // starts again or goes.
  ASSERT_EQ(w->start("C:\\BIG"), 1);
  for (int k = 0; k < 5000; ++k) ASSERT_EQ(w->next(), 1);
  EXPECT_EQ(mp.openSearches(), 1u);
  mp.addDirectory("C:\\LATER");
  w->chunk = 1;  // the root's listing stays open behind BIG
  ASSERT_EQ(w->start("C:\\"), 1);
  EXPECT_EQ(mp.openSearches(), 0u);
  while (w->next() && std::strcmp(w->current()->name, "F00010") != 0) {
  }
  EXPECT_EQ(mp.openSearches(), 2u);
  DirWalker::destroy(w);
  EXPECT_EQ(mp.openSearches(), 0u);
}

// Each entry carries its host name through every way a listing is held:
// streamed a few entries at a time (held-back entries move to the front of
// the level with their names), without reportDirs (directories held back
// behind files), sorted, and across levels.
TEST_F(DirWalkerTest, HostNamesStayWithTheirEntries) {
  mp.addDirectory("C:\\H");
  char path[64], host[64];
  for (int i = 0; i < 40; ++i) {
    bool dir = i % 3 == 0;
    std::snprintf(path, sizeof path, "C:\\H\\N%02d", 39 - i);
    if (dir)
      mp.addDirectory(path);
    else
      mp.addFile(path);
    if (i % 2 == 0) {
      std::snprintf(host, sizeof host, "host name %02d%s", 39 - i, std::string(i * 5, 'x').c_str());
      mp.setHostName(path, host);
    }
    if (dir) {
      std::snprintf(path, sizeof path, "C:\\H\\N%02d\\IN", 39 - i);
      mp.addDirectory(path);
      mp.setHostName(path, "inner");
    }
  }
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    DirWalker* w = DirWalker::create();
    w->chunk = mode == 3 ? DirWalker::kChunk : 3;
    w->reportDirs = mode != 1;
    w->setSort(mode == 2 ? 1 : 0);
    ASSERT_EQ(w->start("C:\\H"), 1);
    int seen = 0;
    while (w->next()) {
      const char* name = w->current()->name;
      std::string got = w->currentHostName();
      if (w->level == 1) {
        EXPECT_EQ(got, "inner");
        continue;
      }
      int n = std::atoi(name + 1), i = 39 - n;
      std::snprintf(host, sizeof host, "host name %02d%s", n, std::string(i * 5, 'x').c_str());
      EXPECT_EQ(got, i % 2 == 0 ? std::string(host) : std::string(name)) << name;
      ++seen;
    }
    EXPECT_EQ(seen, mode == 1 ? 26 : 40);  // without reportDirs only the files
    DirWalker::destroy(w);
  }
}

}  // namespace

namespace {

// A walk that lists files notes exactly the directories holding nothing
// (not one with a hidden file, one with only an empty directory, one that
// cannot be read, nor one left out by a pattern); a later walk, started
// from another spelling of the same directory, passes them over: they are
// reported where a directory is, marked p(assed), and neither entered nor
// listed.
TEST_F(DirWalkerTest, DirectoriesFoundEmptyArePassedOverByALaterWalk) {
  mp.addDirectory("C:\\T\\E1");
  mp.addFile("C:\\T\\H\\H.SYS", 0, attrHidden | attrSystem);
  mp.addDirectory("C:\\T\\S\\E2");
  mp.addDirectory("C:\\T\\D");
  mp.denyEntry("C:\\T\\D");
  mp.addDirectory("C:\\T\\K\\E3");
  mp.addFile("C:\\T\\F.TXT");
  EmptyDirsPtr empty = makeEmptyDirs();
  DirWalkerPtr w = makeDirWalker();
  w->noteEmpty = empty.get();
  w->skipPatterns = "E3";
  ASSERT_EQ(w->start("C:\\T"), 1);
  walkAll(w.get());
  const uint64_t t = EmptyDirs::keyOf(EmptyDirs::keyOfDrive(3), "T");
  EXPECT_TRUE(empty->has(EmptyDirs::keyOf(t, "E1")));
  EXPECT_TRUE(empty->has(EmptyDirs::keyOf(EmptyDirs::keyOf(t, "S"), "E2")));
  EXPECT_EQ(empty->count(), 2u);

  // A walk of directories only learns nothing of files: it notes none.
  EmptyDirsPtr none = makeEmptyDirs();
  w->noteEmpty = none.get();
  w->skipPatterns = nullptr;
  w->listFiles = false;
  ASSERT_EQ(w->start("C:\\T"), 1);
  walkAll(w.get());
  EXPECT_EQ(none->count(), 0u);

  w->noteEmpty = nullptr;
  w->passEmpty = empty.get();
  w->reportDirs = true;
  w->reportDirsAfter = true;
  mp.clearJournal();
  ASSERT_EQ(w->start("c:/t/"), 1);
  std::vector<std::string> seen;
  while (w->next()) seen.push_back(report(w.get()) + (w->passedOver ? " p" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"0 C:\\T\\E1\\ f p", "0 C:\\T\\E1\\ f p", "0 C:\\T\\H\\", "0 C:\\T\\H\\",
                                            "0 C:\\T\\S\\", "1 C:\\T\\S\\E2\\ fl p", "1 C:\\T\\S\\E2\\ fl p",
                                            "0 C:\\T\\S\\", "0 C:\\T\\D\\", "0 C:\\T\\D\\", "0 C:\\T\\K\\ l",
                                            "1 C:\\T\\K\\E3\\ fl", "1 C:\\T\\K\\E3\\ fl", "0 C:\\T\\K\\ l"}));
  for (const std::string& line : mp.journal()) {
    EXPECT_EQ(line.find("E1"), std::string::npos) << line;
    EXPECT_EQ(line.find("E2"), std::string::npos) << line;
  }
}

}  // namespace
