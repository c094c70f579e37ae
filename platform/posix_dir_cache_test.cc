#include "platform/posix_dir_cache.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_drive_map.h"
#include "platform/posix_platform.h"
#include "platform/posix_platform_impl.h"

namespace fs = std::filesystem;

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

class DirCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kiv-dircache-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "SUB" / "DEEP");
    std::ofstream(root / "README.TXT") << "x";
    std::ofstream(root / "CMakeLists.txt") << "x";
  }
  void TearDown() override { fs::remove_all(root); }
  std::string path(const char* below = nullptr) const { return below ? (root / below).string() : root.string(); }
  fs::path root;
};

std::set<std::string> dosNames(const DirListing& l) {
  std::set<std::string> out;
  for (const HostEntry& e : l.entries)
    if (e.type != typeGone) out.insert(e.dos);
  return out;
}

TEST_F(DirCacheTest, AListingHoldsTypesAndDosNamesAndFindsByThem) {
  auto l = readListing(path(), false);
  ASSERT_TRUE(l);
  std::set<std::string> names = dosNames(*l);
  EXPECT_EQ(names.size(), 3u);  // no "." or ".."
  EXPECT_TRUE(names.count("SUB") && names.count("README.TXT"));
  long sub = l->find("SUB");
  ASSERT_GE(sub, 0);
  EXPECT_EQ(l->entries[sub].type, DT_DIR);
  EXPECT_EQ(l->hostName(sub), "SUB");
  // The long name is found under its alias, never under its host name.
  EXPECT_EQ(l->find("CMAKELISTS.TXT"), -1);
  for (const std::string& n : names) {
    if (n.find('~') != std::string::npos) {
      EXPECT_EQ(l->hostName(l->find(n.c_str())), "CMakeLists.txt");
    }
  }
  // The platform's own changes edit the listing in place.
  l->add("NEW", DT_DIR);
  EXPECT_GE(l->find("NEW"), 0);
  l->remove(l->find("README.TXT"));
  EXPECT_EQ(l->find("README.TXT"), -1);
  EXPECT_EQ(readListing(path("MISSING"), false), nullptr);
}

// Small listings are searched in order, larger ones through the index: both
// find every entry at its place, and neither a removed nor a missing name.
TEST_F(DirCacheTest, FindsEveryEntryInSmallAndIndexedListings) {
  for (size_t count : {size_t{1}, DirListing::kUnindexed, DirListing::kUnindexed + 1, size_t{300}}) {
    SCOPED_TRACE(count);
    fs::path dir = root / ("N" + std::to_string(count));
    fs::create_directory(dir);
    for (size_t i = 0; i < count; ++i) std::ofstream(dir / ("F" + std::to_string(i) + ".TXT")) << "x";
    auto l = readListing(dir.string(), false);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->entries.size(), count);
    const std::string gone = l->entries[count / 2].dos;
    l->remove(static_cast<long>(count / 2));
    // In listing order (as a walk looks up what it enters), every other
    // entry, backwards, and with misses in between: each lookup goes on
    // from where the last one ended.
    std::vector<size_t> orders[4];
    for (size_t i = 0; i < count; ++i) orders[0].push_back(i);
    for (size_t i = 0; i < count; i += 2) orders[1].push_back(i);
    orders[2].assign(orders[0].rbegin(), orders[0].rend());
    orders[3] = orders[1];
    for (const std::vector<size_t>& order : orders) {
      for (size_t i : order) {
        if (i != count / 2) {
          EXPECT_EQ(l->find(l->entries[i].dos), static_cast<long>(i)) << l->entries[i].dos;
        }
        if (&order == &orders[3]) {
          EXPECT_EQ(l->find(gone.c_str()), -1);
        }
      }
    }
    EXPECT_EQ(l->find(gone.c_str()), -1);
    EXPECT_EQ(l->find("MISSING.TXT"), -1);
  }
}

TEST_F(DirCacheTest, KeepsListingsUntilAskedToCompareOrDrop) {
  DirCache cache;
  auto first = cache.get(path(), true, DirCache::Check::now);
  ASSERT_TRUE(first);
  EXPECT_EQ(cache.peek(path()), first);
  EXPECT_EQ(cache.get(path(), true, DirCache::Check::trust), first);  // trusted: no read
  std::ofstream(root / "LATER.TXT") << "x";
  // A comparison sees the change (a listing read this close to its
  // directory's modification time is read again anyway).
  auto now = cache.get(path(), true, DirCache::Check::now);
  ASSERT_TRUE(now);
  EXPECT_GE(now->find("LATER.TXT"), 0);
  EXPECT_EQ(first->find("LATER.TXT"), -1);  // a holder keeps what it had

  cache.get(path("SUB"), false, DirCache::Check::now);
  cache.get(path("SUB/DEEP"), false, DirCache::Check::now);
  // Siblings whose names begin with the dropped one's, before and after
  // "SUB/" in path order, stay.
  for (const char* sibling : {"SUB-X", "SUB.OLD", "SUBX"}) {
    fs::create_directories(root / sibling);
    cache.get(path(sibling), false, DirCache::Check::now);
  }
  uint64_t epoch = cache.epoch();
  cache.dropTree(path("SUB"));
  EXPECT_NE(cache.epoch(), epoch);
  EXPECT_EQ(cache.peek(path("SUB")), nullptr);
  EXPECT_EQ(cache.peek(path("SUB/DEEP")), nullptr);
  for (const char* sibling : {"SUB-X", "SUB.OLD", "SUBX"}) EXPECT_NE(cache.peek(path(sibling)), nullptr) << sibling;
  EXPECT_NE(cache.peek(path()), nullptr);
  cache.drop(path());
  EXPECT_EQ(cache.peek(path()), nullptr);
}

TEST_F(DirCacheTest, WithoutKeepingListingsAreHandedOutOnly) {
  DirCache cache;
  cache.get(path(), true, DirCache::Check::now);
  cache.keepListings(false);
  EXPECT_EQ(cache.peek(path()), nullptr);  // what was kept is dropped
  auto l = cache.get(path("SUB"), false, DirCache::Check::now);
  ASSERT_TRUE(l);
  EXPECT_GE(l->find("DEEP"), 0);
  EXPECT_EQ(cache.peek(path("SUB")), nullptr);
  cache.keepListings(true);
  cache.get(path("SUB"), false, DirCache::Check::now);
  EXPECT_NE(cache.peek(path("SUB")), nullptr);
}

// A one-pass walk: the listings handed out are whole, but none stays in the
// cache (memory grows with the walk's depth, not the disk's size), and what
// was kept before goes; kept again afterwards.
// A directory is listed whole, whatever its size and the length of its
// names: from none to many reads of the listing buffer (names up to 255
// bytes, blanks, UTF-8), in a walk that keeps listings and in one that
// does not.
TEST_F(DirCacheTest, ListingsOfEverySizeAreWhole) {
  for (size_t count : {0, 1, 2, 60, 400, 3000}) {
    const fs::path dir = root / ("size" + std::to_string(count));
    fs::create_directories(dir);
    std::set<std::string> made;
    for (size_t i = 0; i < count; ++i) {
      std::string name = std::to_string(i) + (i % 3 == 0 ? " Gr\u00f6\u00dfe " : "-") +
                         std::string(i % 7 == 0 ? 240 : i % 40, i % 2 ? 'x' : 'Y');
      if (i % 5 == 0)
        fs::create_directory(dir / name);
      else
        std::ofstream(dir / name) << "x";
      made.insert(name);
    }
    for (bool keep : {true, false}) {
      SCOPED_TRACE(std::to_string(count) + (keep ? " entries, kept" : " entries, one pass"));
      DirCache cache;
      cache.keepListings(keep);
      std::shared_ptr<DirListing> l = cache.get(dir.string(), false, DirCache::Check::now);
      ASSERT_NE(l, nullptr);
      std::set<std::string> listed;
      for (size_t i = 0; i < l->entries.size(); ++i) {
        listed.insert(std::string(l->hostName(i)));
        EXPECT_EQ(l->entries[i].type == DT_DIR, fs::is_directory(dir / l->hostText(i))) << l->hostText(i);
      }
      EXPECT_EQ(l->entries.size(), count);
      EXPECT_EQ(listed, made);
    }
  }
}

TEST_F(DirCacheTest, ListingsOfAOnePassWalkAreNotKept) {
  for (const char* d : {"A", "B"}) fs::create_directories(root / d / "SUB");
  const std::string a = (root / "A").string(), b = (root / "B").string();
  DirCache cache;
  ASSERT_NE(cache.get(a, false, DirCache::Check::now), nullptr);
  ASSERT_NE(cache.peek(a), nullptr);
  cache.keepListings(false);
  EXPECT_EQ(cache.peek(a), nullptr);
  std::shared_ptr<DirListing> l = cache.get(b, false, DirCache::Check::now);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->entries.size(), 1u);
  EXPECT_EQ(l->hostName(0), "SUB");
  EXPECT_EQ(cache.peek(b), nullptr);
  cache.keepListings(true);
  ASSERT_NE(cache.get(b, false, DirCache::Check::now), nullptr);
  EXPECT_NE(cache.peek(b), nullptr);
}

// Every entry below the current directory of `p`, depth first in listing
// order as a scan walks, one line per entry: path, attribute, size, stamp.
void walkAll(Platform& p, const std::string& dir, FindDetail detail, std::vector<std::string>* out) {
  if (p.changeDirectory(dir.c_str()) != 0) {
    out->push_back(dir + " <cannot enter>");
    return;
  }
  std::vector<std::string> subdirectories;
  FindData fd;
  for (int rc = p.findFirst("*.*", 0x37, &fd, detail); rc == 0; rc = p.findNext(&fd)) {
    if (std::strcmp(fd.name, ".") == 0 || std::strcmp(fd.name, "..") == 0) continue;
    out->push_back(dir + "\\" + fd.name + " " + std::to_string(fd.attribute) + " " + std::to_string(fd.size) + " " +
                   std::to_string(fd.date) + " " + std::to_string(fd.time));
    if (fd.attribute & 0x10) subdirectories.push_back(dir + (dir.back() == '\\' ? "" : "\\") + fd.name);
  }
  for (const std::string& sub : subdirectories) walkAll(p, sub, detail, out);
}

// Drive letter and host directory of a walk compared with and without
// threads reading ahead.
std::vector<std::string> onePassWalk(const std::string& drive, const std::string& host, const char* threads,
                                     FindDetail detail) {
  if (threads)
    setenv("DOSTHREADS", threads, 1);
  else
    unsetenv("DOSTHREADS");
  std::vector<std::string> complaints;
  std::unique_ptr<Platform> p =
      makePosixPlatformFrom(parseDriveMap((drive + "=" + host).c_str(), "", "/", &complaints));
  unsetenv("DOSTHREADS");
  std::vector<std::string> out;
  if (!p) return out;
  p->keepListings(false);
  walkAll(*p, drive + ":\\", detail, &out);
  p->keepListings(true);
  return out;
}

// Threads reading directories ahead of a one-pass walk change nothing the
// walk sees, nor its order: on a generated tree (long names, blanks, UTF-8,
// case clashes, links to directories, a wide folder, deep chains) and on
// /usr, with 1, 2 and 8 threads reading ahead everywhere, and by default.
TEST_F(DirCacheTest, ReadingAheadGivesTheOneThreadWalk) {
  const fs::path t = root / "t";
  for (int i = 0; i < 40; ++i) {
    fs::path top = t / ("Top Folder " + std::to_string(i) + (i % 3 ? "" : " Gr\u00f6\u00dfe"));
    for (int j = 0; j < 12; ++j) {
      fs::path d = top / (j % 4 ? "sub" + std::to_string(j) : "Sub" + std::to_string(j) + ".long.name") / "deeper";
      fs::create_directories(d / "deepest");
      std::ofstream(d / "file.txt") << std::string(static_cast<size_t>(i * j), 'x');
    }
    fs::create_directories(top / "CLASH");
    fs::create_directories(top / "clash");
    fs::create_directory_symlink(top / "sub1", top / "link to sub1");
  }
  for (int i = 0; i < 600; ++i) fs::create_directories(t / "wide" / ("entry-" + std::to_string(i)));
  fs::path chain = t / "chain";
  for (int i = 0; i < 40; ++i)
    chain /= std::string("c").append(std::to_string(i));  // no "c" + ...: GCC 12 -O3 warns (-Wrestrict)
  fs::create_directories(chain);
  const std::vector<std::string> one = onePassWalk("T", t.string(), "0", FindDetail::full);
  ASSERT_GT(one.size(), 40u * 12 * 4 + 600);
  for (const char* threads : {"1", "2", "8", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(threads ? threads : "default");
    EXPECT_EQ(onePassWalk("T", t.string(), threads, FindDetail::full), one);
  }
  if (fs::is_directory("/usr")) {
    const std::vector<std::string> usr = onePassWalk("U", "/usr", "0", FindDetail::typesOnly);
    EXPECT_EQ(onePassWalk("U", "/usr", "4", FindDetail::typesOnly), usr);
  }
}

// The cache takes listings the threads read ahead, and only while the name
// still leads to the directory read: a directory replaced by a link to
// another after it was read ahead is not listed (the link is not followed).
TEST_F(DirCacheTest, ListingsReadAheadAreTakenOnlyForTheSameDirectory) {
  for (const char* d : {"top/a/inner", "top/b/inner", "top/c/inner", "elsewhere/secret"})
    fs::create_directories(root / d);
  const std::string top = (root / "top").string();
  DirCache cache;
  cache.setReadAhead(2, true);
  cache.keepListings(false);
  int topFd = -1;
  ListingSource from;
  from.keepFd = &topFd;
  from.readAhead = true;
  ASSERT_NE(cache.get(top, false, DirCache::Check::now, from), nullptr);
  ASSERT_GE(topFd, 0);
  // Time for the threads to read a, b and c, well within the span in which
  // the cache trusts a listing of a directory changed just now.
  usleep(200000);
  fs::rename(root / "top/b", root / "b moved");
  fs::create_directory_symlink(root / "elsewhere", root / "top/b");
  auto child = [&](const char* name) {
    ListingSource in;
    in.parentFd = topFd;
    in.name = name;
    in.readAhead = true;
    return cache.get(top + "/" + name, false, DirCache::Check::now, in);
  };
  std::shared_ptr<DirListing> a = child("a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->entries.size(), 1u);
  EXPECT_EQ(a->hostName(0), "inner");
  EXPECT_EQ(cache.readAheadTaken(), 1u) << "a was read ahead";
  errno = 0;
  EXPECT_EQ(child("b"), nullptr) << "b is a link now";
  EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
  std::shared_ptr<DirListing> c = child("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->hostName(0), "inner");
  EXPECT_EQ(cache.readAheadTaken(), 2u);
  cache.keepListings(true);
  close(topFd);
}

// Whether `dir` lies on a file system whose link counts tell a directory
// without subdirectories (ext2/3/4, tmpfs).
bool countsSubdirectories(const fs::path& dir) {
  struct statfs sfs;
  return statfs(dir.c_str(), &sfs) == 0 && (sfs.f_type == EXT4_SUPER_MAGIC || sfs.f_type == TMPFS_MAGIC);
}

// A disk the read-ahead finds cold stays read ahead: once the walk's reads
// are seen to wait, the workers read ahead of it to the end of the walk
// (they keep finding reads that wait), and the walk takes most of its
// listings from them, with what it sees unchanged. Here the disk is cold
// to the clock and the wait counts the read-ahead is given.
std::atomic<long> fakeWaits{0};
int64_t fakeNanos = 0;
int64_t slowClock() { return fakeNanos += 1000000; }  // every stretch takes long
long manyWaits() { return fakeWaits += 1000; }        // and every look finds waits

// The host names below `fd` (entry `name` of `parentFd`, or `path` itself),
// depth first in listing order, read through `cache` as a walk reads.
// With `subdirectoriesOnly` as a walk over directories alone.
void walkCache(DirCache* cache, const std::string& path, int parentFd, const char* name, std::vector<std::string>* out,
               bool subdirectoriesOnly = false) {
  int fd = -1;
  ListingSource from;
  from.parentFd = parentFd;
  from.name = name;
  from.keepFd = &fd;
  from.readAhead = true;
  from.subdirectoriesOnly = subdirectoriesOnly;
  std::shared_ptr<DirListing> l = cache->get(path, false, DirCache::Check::now, from);
  ASSERT_NE(l, nullptr) << path;
  usleep(500);  // a walk slower than its readers: what they read is ready for it
  for (size_t i = 0; i < l->entries.size(); ++i) {
    if (l->entries[i].type != DT_DIR) continue;
    const std::string child(l->hostName(i));
    out->push_back(path + "/" + child);
    walkCache(cache, path + "/" + child, fd, child.c_str(), out, subdirectoriesOnly);
  }
  close(fd);
}

TEST_F(DirCacheTest, ADiskFoundColdIsReadAheadToTheEnd) {
  const fs::path t = root / "t";
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 10; ++j)
      fs::create_directories(t / ("Folder " + std::to_string(i)) / ("sub" + std::to_string(j)));
  std::vector<std::string> alone, ahead;
  {
    DirCache cache;
    cache.setReadAhead(-1, false);
    cache.keepListings(false);
    walkCache(&cache, t.string(), -1, nullptr, &alone);
  }
  DirCache cache;
  cache.setReadAhead(2, false);
  cache.watchReadsWith(&slowClock, &manyWaits);
  cache.keepListings(false);
  walkCache(&cache, t.string(), -1, nullptr, &ahead);
  EXPECT_EQ(ahead, alone);
  ASSERT_EQ(alone.size(), 330u);
  EXPECT_GT(cache.readAheadTaken(), alone.size() / 2);
  cache.keepListings(true);
  // A walk over directories alone: the workers leave the leaves unread too.
  DirCache dirs;
  dirs.setReadAhead(2, false);
  dirs.watchReadsWith(&slowClock, &manyWaits);
  dirs.keepListings(false);
  std::vector<std::string> seen;
  walkCache(&dirs, t.string(), -1, nullptr, &seen, true);
  EXPECT_EQ(seen, alone);
  EXPECT_GT(dirs.readAheadTaken(), alone.size() / 2);
  if (countsSubdirectories(t)) {
    EXPECT_GT(dirs.leavesUnread(), 300u - 16) << "the workers read no leaf either";
  }
  dirs.keepListings(true);
}

// A walk over directories alone (a tree scan) that keeps no listing need
// not read a directory without subdirectories: it gets a listing with no
// entry and the directory's status. Kept listings, and those of directories
// with subdirectories, are read whole.
TEST_F(DirCacheTest, AWalkOverDirectoriesLeavesDirectoriesWithoutSubdirectoriesUnread) {
  fs::create_directories(root / "top/leaf");
  fs::create_directories(root / "top/inner/deeper");
  std::ofstream(root / "top/leaf/Notiz \u00fcber alles.txt") << "x";
  std::ofstream(root / "top/inner/FILE.TXT") << "x";
  const std::string top = path("top");
  auto read = [&](DirCache& cache, const char* name) {
    ListingSource from;
    from.subdirectoriesOnly = true;
    return cache.get(top + "/" + name, false, DirCache::Check::now, from);
  };
  DirCache cache;
  cache.keepListings(false);
  std::shared_ptr<DirListing> leaf = read(cache, "leaf"), inner = read(cache, "inner");
  ASSERT_NE(leaf, nullptr);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->entries.size(), 2u) << "a directory with a subdirectory is read whole";
  EXPECT_FALSE(inner->subdirectoriesOnly);
  struct stat st;
  ASSERT_EQ(stat((root / "top/leaf").c_str(), &st), 0);
  EXPECT_EQ(leaf->ino, st.st_ino);
  EXPECT_TRUE(sameTime(leaf->mtime, st.st_mtim));
  if (countsSubdirectories(root)) {
    EXPECT_TRUE(leaf->entries.empty());
    EXPECT_TRUE(leaf->subdirectoriesOnly);
    EXPECT_EQ(cache.leavesUnread(), 1u);
  }
  const uint64_t before = cache.epoch();
  cache.keepListings(true);
  EXPECT_NE(cache.epoch(), before) << "holders of a listing without its files look it up again";
  leaf = read(cache, "leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->entries.size(), 1u) << "a kept listing holds the files";
}

// The directories (and their stamps) a walk over directories alone sees
// are those it sees where every directory is read: on a realistic tree of
// leaves with and without files (long names, blanks, UTF-8, case clashes,
// a wide folder of leaves), on a drive whose root has no subdirectory, and
// on /usr.
void walkDirectories(Platform& p, const std::string& dir, std::vector<std::string>* out) {
  if (p.changeDirectory(dir.c_str()) != 0) {
    out->push_back(dir + " <cannot enter>");
    return;
  }
  std::vector<std::string> subdirectories;
  FindData fd;
  bool first = true;
  for (int rc = p.findFirst("*.*", 0x37, &fd, FindDetail::directories); rc == 0; rc = p.findNext(&fd)) {
    if (first) {
      DirStamp stamp{};
      p.findStamp(&fd, &stamp);
      out->push_back(dir + " stamp " + std::to_string(stamp.device) + ":" + std::to_string(stamp.inode));
      first = false;
    }
    if (!(fd.attribute & 0x10) || std::strcmp(fd.name, ".") == 0 || std::strcmp(fd.name, "..") == 0) continue;
    out->push_back(dir + "\\" + fd.name + " " + std::to_string(fd.attribute));
    subdirectories.push_back(dir + (dir.back() == '\\' ? "" : "\\") + fd.name);
  }
  for (const std::string& sub : subdirectories) walkDirectories(p, sub, out);
}

TEST_F(DirCacheTest, AWalkOverDirectoriesSeesWhatAWalkOfWholeListingsSees) {
  const fs::path t = root / "t", bare = root / "bare";
  for (int i = 0; i < 20; ++i) {
    const fs::path top = t / ("Projekt " + std::to_string(i) + (i % 3 ? "" : " Gr\u00f6\u00dfe"));
    fs::create_directories(top / "src/lib");
    fs::create_directories(top / "Leere Ablage");
    fs::create_directories(top / "CLASH");
    fs::create_directories(top / "clash");
    std::ofstream(top / "src/lib/a very long file name of the library.cc") << "x";
    std::ofstream(top / "Leere Ablage/.hidden") << "x";
    if (i % 2) std::ofstream(top / "README.TXT") << "x";
  }
  for (int i = 0; i < 300; ++i) fs::create_directories(t / "wide" / ("leaf " + std::to_string(i)));
  fs::create_directories(bare);
  std::ofstream(bare / "only files here.txt") << "x";
  std::ofstream(bare / "NOTE.TXT") << "x";
  uint64_t unread = 0;
  auto walk = [&unread](const std::string& drive, const fs::path& host, bool oneWalk) {
    std::vector<std::string> complaints;
    std::unique_ptr<Platform> p =
        makePosixPlatformFrom(parseDriveMap((drive + "=" + host.string()).c_str(), "", "/", &complaints));
    std::vector<std::string> out;
    if (!p) return out;
    if (oneWalk) p->keepListings(false);
    walkDirectories(*p, drive + ":\\", &out);
    if (oneWalk) p->keepListings(true);
    unread = static_cast<posix_platform::PosixPlatform&>(*p).leavesUnread();
    return out;
  };
  const std::vector<std::string> whole = walk("T", t, false);
  ASSERT_GT(whole.size(), 20u * 7 + 300);
  EXPECT_EQ(walk("T", t, true), whole);
  if (countsSubdirectories(root)) {
    EXPECT_GT(unread, 300u) << "the leaves went unread";
  }
  EXPECT_EQ(walk("B", bare, true), walk("B", bare, false));
  if (fs::is_directory("/usr")) {
    EXPECT_EQ(walk("U", "/usr", true), walk("U", "/usr", false));
  }
}

}  // namespace
