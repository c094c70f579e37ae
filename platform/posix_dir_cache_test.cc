#include "platform/posix_dir_cache.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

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
  uint64_t epoch = cache.epoch();
  cache.dropTree(path("SUB"));
  EXPECT_NE(cache.epoch(), epoch);
  EXPECT_EQ(cache.peek(path("SUB")), nullptr);
  EXPECT_EQ(cache.peek(path("SUB/DEEP")), nullptr);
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

}  // namespace
