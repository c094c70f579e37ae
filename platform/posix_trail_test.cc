// The trail of open directories, and the resolution of DOS paths along it
// on real temporary directories: names that never reach the host, walks one
// name at a time, changes by others, and links swapped in for directories.
#include "platform/posix_trail.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_platform_fixture.h"

namespace {

using posix_platform::Trail;
using namespace posix_test;

bool isOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

std::shared_ptr<DirListing> listingCheckedAt(int64_t at) {
  auto l = std::make_shared<DirListing>();
  l->checkedAt = at;
  return l;
}

// A trail /r/A/B/C with every level's listing checked at `at` and a
// descriptor open for each.
void walkDown(Trail* tr, int64_t at) {
  tr->reset("/r", 7);
  tr->push("A", "a");
  tr->push("B", "b long");
  tr->push("C", "c");
  for (Trail::Level& level : tr->levels) {
    level.listing = listingCheckedAt(at);
    level.fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
}

TEST(TrailTest, LevelsGrowAndShrinkWithThePath) {
  Trail tr;
  EXPECT_EQ(tr.depth(), 0u);
  EXPECT_TRUE(tr.levels.empty());
  walkDown(&tr, 0);
  ASSERT_EQ(tr.depth(), 3u);
  EXPECT_EQ(tr.path, "/r/a/b long/c");
  const uint32_t ends[] = {2, 4, 11, 13};
  for (size_t i = 0; i < tr.levels.size(); ++i) EXPECT_EQ(tr.levels[i].end, ends[i]) << i;
  EXPECT_EQ(tr.levels[2].dos, "B");
  EXPECT_EQ(tr.levels[2].host, "b long");
  const int kept = tr.levels[1].fd, dropped = tr.levels[2].fd, deepest = tr.levels[3].fd;

  // Dropping the levels below A closes their descriptors alone and changes
  // the version, which tells the current directories that lean on the trail.
  const uint64_t before = tr.version;
  tr.truncate(1);
  EXPECT_NE(tr.version, before);
  ASSERT_EQ(tr.depth(), 1u);
  EXPECT_EQ(tr.path, "/r/a");
  EXPECT_TRUE(isOpen(kept));
  EXPECT_FALSE(isOpen(dropped));
  EXPECT_FALSE(isOpen(deepest));

  // A sibling takes the place of what was dropped, its descriptor not open.
  tr.push("D", "d");
  EXPECT_EQ(tr.path, "/r/a/d");
  EXPECT_EQ(tr.levels[2].end, 6u);
  EXPECT_EQ(tr.levels[2].fd, -1);
  EXPECT_EQ(tr.levels[2].listing, nullptr);

  // A reset keeps the root alone, closing everything.
  const int root = tr.levels[0].fd;
  tr.reset("/", 8);
  EXPECT_FALSE(isOpen(root));
  EXPECT_FALSE(isOpen(kept));
  ASSERT_EQ(tr.levels.size(), 1u);
  EXPECT_EQ(tr.path, "/");
  EXPECT_EQ(tr.epoch, 8u);
  tr.push("E", "e");
  EXPECT_EQ(tr.path, "/e");  // no doubled slash below "/"
}

TEST(TrailTest, DestroyingATrailClosesItsDescriptors) {
  int fds[4];
  {
    Trail tr;
    walkDown(&tr, 0);
    for (size_t i = 0; i < 4; ++i) fds[i] = tr.levels[i].fd;
  }
  for (int fd : fds) EXPECT_FALSE(isOpen(fd));
}

TEST(TrailTest, TrustNeedsEveryListingUpToTheLevelWithinTheSpan) {
  const int64_t now = 10 * DirCache::kTrustNanos;
  Trail tr;
  walkDown(&tr, now - 1);
  EXPECT_TRUE(tr.trusted(3, now));
  EXPECT_FALSE(tr.trusted(4, now));  // no such level
  // The memo of the walk so far is reused, and still answers for a level
  // the trail keeps after dropping the deeper ones.
  tr.truncate(2);
  EXPECT_TRUE(tr.trusted(2, now));
  // A listing forgotten is no longer vouched for, whatever the memo held.
  tr.forgetListing(2);
  EXPECT_FALSE(tr.trusted(2, now));
  EXPECT_TRUE(tr.trusted(1, now));
  // Past the trust span nothing is trusted.
  EXPECT_FALSE(tr.trusted(1, now + DirCache::kTrustNanos));

  // One listing older than the span spoils every level from it down.
  Trail old;
  walkDown(&old, now);
  old.levels[1].listing = listingCheckedAt(now - DirCache::kTrustNanos);
  EXPECT_TRUE(old.trusted(0, now));
  EXPECT_FALSE(old.trusted(1, now));
  EXPECT_FALSE(old.trusted(3, now));
}

TEST_F(PosixPlatformTest, InvalidNamesNeverReachTheHost) {
  fs::create_directory(root_ / "sub");
  make();
  ASSERT_EQ(p_->changeDirectory("SUB"), 0);
  struct Case {
    const char* what;
    std::function<int()> op;
    int rc;
  } cases[] = {
      {"mkdir above the root", [&] { return p_->makeDirectory("..\\..\\ESCAPE"); }, dosPathNotFound},
      {"mkdir slash", [&] { return p_->makeDirectory("/"); }, dosAccessDenied},
      {"mkdir dot-dot", [&] { return p_->makeDirectory(".."); }, dosAccessDenied},
      {"mkdir control", [&] { return p_->makeDirectory("A\x01"); }, dosPathNotFound},
      {"mkdir newline", [&] { return p_->makeDirectory("A\nB"); }, dosPathNotFound},
      {"mkdir empty", [&] { return p_->makeDirectory(""); }, dosPathNotFound},
      {"mkdir empty inside", [&] { return p_->makeDirectory("\\SUB\\\\X"); }, dosPathNotFound},
      {"mkdir non-ASCII", [&] { return p_->makeDirectory("\xC3\xBC"); }, dosPathNotFound},
      {"rename to dot-dot", [&] { return p_->renameEntry("C:\\SUB", "C:\\SUB\\..\\.."); }, dosPathNotFound},
      {"rename to the root", [&] { return p_->renameEntry("C:\\SUB", "C:\\"); }, dosAccessDenied},
      {"rename to a star", [&] { return p_->renameEntry("C:\\SUB", "C:\\S*"); }, dosAccessDenied},
      {"open a wildcard", [&] { return p_->openFile("*.*", FileMode::write) >= 0 ? 0 : 1; }, 1},
      {"open dot-dot", [&] { return p_->openFile("..", FileMode::write) >= 0 ? 0 : 1; }, 1},
      {"delete dot-dot", [&] { return p_->deleteFile(".."); }, dosAccessDenied},
      {"rmdir the root", [&] { return p_->removeDirectory("\\"); }, dosAccessDenied},
      {"chdir control", [&] { return p_->changeDirectory("\x1b"); }, dosPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(), c.rc) << c.what;
  EXPECT_EQ(hostNames(sandbox_), std::set<std::string>{"c"});
  EXPECT_EQ(hostNames(root_), std::set<std::string>{"sub"});
  EXPECT_TRUE(hostNames(root_ / "sub").empty());
}

TEST_F(PosixPlatformTest, ChangesByOthersAreSeen) {
  fs::create_directory(root_ / "A");
  make();
  EXPECT_EQ(list("C:\\*.*").size(), 1u);
  fs::create_directory(root_ / "B");
  file("A/NEW.TXT", "n");
  EXPECT_EQ(p_->changeDirectory("C:\\B"), 0);   // a failed lookup reads the directory again
  EXPECT_EQ(list("C:\\A\\*.*", 0).size(), 1u);  // a search compares the directory with its listing
  fs::rename(root_ / "A", root_ / "Z");
  EXPECT_EQ(list("C:\\*.*").size(), 2u);
  EXPECT_EQ(p_->changeDirectory("C:\\Z"), 0);
  EXPECT_EQ(read("C:\\Z\\NEW.TXT"), "n");
}

TEST_F(PosixPlatformTest, OwnChangesAreSeenAtOnceAlongAWalk) {
  fs::create_directories(root_ / "A" / "B");
  make();
  // Walk down as PathBuf does: from the root, one name per call, searching each level.
  for (const char* step : {"\\", "A", "B"}) {
    ASSERT_EQ(p_->changeDirectory(step), 0) << step;
    list("*.*");
  }
  EXPECT_EQ(p_->makeDirectory("NEW"), 0);
  EXPECT_EQ(p_->changeDirectory("NEW"), 0);
  EXPECT_EQ(p_->changeDirectory("\\"), 0);
  EXPECT_EQ(p_->removeDirectory("A\\B\\NEW"), 0);
  for (const char* step : {"A", "B"}) ASSERT_EQ(p_->changeDirectory(step), 0) << step;
  EXPECT_EQ(p_->changeDirectory("NEW"), dosPathNotFound);
  // Renaming an ancestor carries the current directory along.
  EXPECT_EQ(p_->renameEntry("C:\\A", "C:\\Z"), 0);
  char buf[260];
  ASSERT_EQ(p_->currentDirectory(0, buf), 0);
  EXPECT_STREQ(buf, "C:\\Z\\B");
  EXPECT_EQ(p_->makeDirectory("AFTER"), 0);
  EXPECT_TRUE(fs::is_directory(root_ / "Z" / "B" / "AFTER"));
  EXPECT_EQ(p_->changeDirectory("\\"), 0);
  EXPECT_EQ(p_->changeDirectory("A"), dosPathNotFound);
  EXPECT_EQ(list("C:\\*.*"), (std::map<std::string, int>{{"Z", attrDirectory}}));
}

TEST_F(PosixPlatformTest, AWalkMovesBetweenSiblingsAndSeesOthersChanges) {
  fs::create_directories(root_ / "A" / "B");
  fs::create_directories(root_ / "A" / "C");
  file("A/B/X.TXT");
  file("A/C/Y.TXT");
  file("A/F.TXT");
  make();
  char buf[260];
  // As a walker moves: from the root one name per call, a search in each
  // directory, then to a sibling of the directory it came back from.
  struct Step {
    std::vector<const char*> path;
    const char* current;
    std::map<std::string, int> files;
  } steps[] = {
      {{"\\", "A", "B"}, "C:\\A\\B", {{"X.TXT", attrArchive}}},
      {{"\\", "A", "C"}, "C:\\A\\C", {{"Y.TXT", attrArchive}}},
      {{"\\", "A", "B"}, "C:\\A\\B", {{"X.TXT", attrArchive}}},
  };
  for (const Step& s : steps) {
    for (const char* name : s.path) {
      ASSERT_EQ(p_->changeDirectory(name), 0) << name;
      list("*.*");
    }
    ASSERT_EQ(p_->currentDirectory(0, buf), 0);
    EXPECT_STREQ(buf, s.current);
    EXPECT_EQ(list("*.*", 0), s.files) << s.current;
  }
  // A file is no sibling directory to step into; the walk stays where it was.
  for (const char* name : {"\\", "A"}) ASSERT_EQ(p_->changeDirectory(name), 0);
  EXPECT_EQ(p_->changeDirectory("F.TXT"), dosPathNotFound);
  ASSERT_EQ(p_->currentDirectory(0, buf), 0);
  EXPECT_STREQ(buf, "C:\\A");
  // Another process changes a directory the trail passed: the search sees it.
  file("A/C/Z.TXT");
  fs::remove(root_ / "A" / "C" / "Y.TXT");
  ASSERT_EQ(p_->changeDirectory("C"), 0);
  EXPECT_EQ(list("*.*", 0), (std::map<std::string, int>{{"Z.TXT", attrArchive}}));
}

// Directories made a moment ago cannot vouch for their listings by their
// times, so every search reads them again, and the trail keeps its levels
// above the one read. Meanwhile another process puts a new directory in the
// place of one the trail holds open (the old one, renamed, holds a file of
// the same name). After the search that read the new one, the trail must
// not go on with the descriptor or the deeper levels of the old one: the
// deletion "here" would empty the old directory by the new one's listing.
TEST_F(PosixPlatformTest, AfterADirectoryIsReadAgainTheTrailLeadsWhereItsNameLeads) {
  struct Case {
    const char* what;
    const char* replaced;                // relative to the root
    std::vector<const char*> walk;       // as a walker moves, a search at each step
    std::vector<const char*> afterSwap;  // moves; "*" a search
  } cases[] = {
      {"the directory the walk stands in", "A/B", {"\\", "A", "B"}, {"*"}},
      {"a directory below the one read again", "A/B/C", {"\\", "A", "B", "C"}, {"..", "*", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(root_ / "A" / "B" / "C");
    const fs::path replaced = root_ / c.replaced, old = replaced.string() + "2";
    file(fs::path(c.replaced) / "F.TXT", "old");
    make();
    for (const char* step : c.walk) {
      ASSERT_EQ(p_->changeDirectory(step), 0) << step;
      list("*.*");
    }
    fs::rename(replaced, old);
    fs::create_directory(replaced);
    std::ofstream(replaced / "F.TXT") << "new";
    for (const char* step : c.afterSwap) {
      if (std::string(step) == "*")
        list("*.*");
      else
        ASSERT_EQ(p_->changeDirectory(step), 0) << step;
    }
    EXPECT_EQ(p_->deleteAllFiles(0x27), 0);
    EXPECT_FALSE(fs::exists(replaced / "F.TXT"));
    EXPECT_TRUE(fs::exists(old / "F.TXT"));
    EXPECT_TRUE(list("*.*", 0).empty());
  }
}

// A deletion walk empties a directory and then asks whether anything is
// left: the trail goes on with the listing the deletions edited (no walk
// from the root), and what another process adds meanwhile is seen.
TEST_F(PosixPlatformTest, AfterDeletingAllFilesTheDirectoryShowsWhatCameSince) {
  fs::create_directories(root_ / "A" / "B" / "SUB");
  for (const char* f : {"A/B/X.TXT", "A/B/Y.TXT", "A/B/SUB/Z.TXT"}) file(f, "x");
  make();
  for (const char* step : {"\\", "A", "B"}) {
    ASSERT_EQ(p_->changeDirectory(step), 0) << step;
    list("*.*");
  }
  EXPECT_EQ(p_->deleteAllFiles(0x27), 0);
  EXPECT_FALSE(p_->anyFileExists(0x27));
  EXPECT_EQ(hostNames(root_ / "A" / "B"), std::set<std::string>{"SUB"});
  file("A/B/LATE.TXT", "late");
  EXPECT_TRUE(p_->anyFileExists(0x27));
  EXPECT_EQ(list("*.*", 0), (std::map<std::string, int>{{"LATE.TXT", attrArchive}}));
  for (const char* step : {"SUB", ".."}) ASSERT_EQ(p_->changeDirectory(step), 0) << step;
  EXPECT_EQ(p_->deleteAllFiles(0x27), 0);
  EXPECT_FALSE(p_->anyFileExists(0x27));
  EXPECT_EQ(hostNames(root_ / "A" / "B"), std::set<std::string>{"SUB"});
  EXPECT_EQ(hostNames(root_ / "A" / "B" / "SUB"), std::set<std::string>{"Z.TXT"});
}

// While the platform stands in C:\OLD\SUB, OLD is renamed away and a link to
// KEEP, which holds the same names, takes its name. Whatever the operation,
// it must act on the directory it entered (OLD2\SUB now) or fail, never on
// KEEP\SUB through the link: both with the descriptors opened before the
// swap and when the platform opens the path again (after a change of its own
// elsewhere), while its listings still say OLD is a directory. A search
// afterwards lists no entry of KEEP\SUB either.
TEST_F(PosixPlatformTest, ALinkSwappedInForAnAncestorIsNeverFollowed) {
  struct Case {
    const char* what;
    std::function<int(Platform&)> op;
  } cases[] = {
      {"delete a file", [](Platform& p) { return p.deleteFile("F.TXT"); }},
      {"delete all files", [](Platform& p) { return p.deleteAllFiles(0x27) == 0 ? 0 : 1; }},
      {"set read-only", [](Platform& p) { return p.setAttributes("F.TXT", attrReadOnly); }},
      {"remove a directory", [](Platform& p) { return p.removeDirectory("D"); }},
      {"make a directory", [](Platform& p) { return p.makeDirectory("NEW"); }},
      {"rename in it", [](Platform& p) { return p.renameEntry("F.TXT", "G.TXT"); }},
      {"rename into it", [](Platform& p) { return p.renameEntry("C:\\R.TXT", "C:\\OLD\\SUB\\R.TXT"); }},
      {"replace a file", [](Platform& p) { return p.replaceFile("C:\\R.TXT", "C:\\OLD\\SUB\\F.TXT"); }},
      {"rewrite a file",
       [](Platform& p) {
         int h = p.openFile("F.TXT", FileMode::write);
         return h < 0 ? 1 : p.closeFile(h);
       }},
      {"create a file",
       [](Platform& p) {
         int h = p.openFile("NEW.TXT", FileMode::write);
         return h < 0 ? 1 : p.closeFile(h);
       }},
  };
  const fs::path keep = root_ / "KEEP" / "SUB";
  auto keepState = [&]() {
    std::string s;
    for (const auto& e : fs::directory_iterator(keep)) s += e.path().filename().string() + " ";
    std::ifstream in(keep / "F.TXT");
    s += std::string(std::istreambuf_iterator<char>(in), {});
    s += (fs::status(keep / "F.TXT").permissions() & fs::perms::owner_write) == fs::perms::none ? " ro" : " rw";
    return s;
  };
  for (bool reopened : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (reopened ? ", path opened again" : ", descriptors from before"));
      fs::remove_all(root_);
      for (const fs::path& dir : {root_ / "OLD" / "SUB" / "D", keep / "D"}) {
        fs::create_directories(dir);
        std::ofstream(dir.parent_path() / "F.TXT") << "precious";
      }
      file("R.TXT", "r");
      file("KEEP/SUB/ONLY.TXT");
      const std::string before = keepState();
      make();
      for (const char* name : {"\\", "OLD", "SUB"}) {
        ASSERT_EQ(p_->changeDirectory(name), 0) << name;
        list("*.*");
      }
      fs::rename(root_ / "OLD", root_ / "OLD2");
      fs::create_directory_symlink(root_ / "KEEP", root_ / "OLD");
      if (reopened) {
        ASSERT_EQ(p_->makeDirectory("C:\\ELSE"), 0);
      }
      int r = c.op(*p_);
      EXPECT_EQ(keepState(), before);
      EXPECT_TRUE(fs::is_symlink(root_ / "OLD"));
      EXPECT_EQ(list("*.*").count("ONLY.TXT"), 0u);  // nor does a search list the link's target
      if (reopened) {
        EXPECT_NE(r, 0);  // OLD is no directory any more
      }
    }
  }
}

}  // namespace
