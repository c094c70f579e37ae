// Searches of the POSIX platform on real temporary directories: the aliases
// they list for host names that are no 8.3 names, and names that differ only
// in case.
#include "platform/posix_platform_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace posix_test;

TEST_F(PosixPlatformTest, AliasesStayAcrossRunsAndSiblings) {
  fs::create_directory(root_ / "Documents");
  file("CMakeLists.txt", "cmake");
  make();
  auto before = list("C:\\*.*");
  ASSERT_EQ(before.size(), 2u);
  // Siblings added and removed by others, a new platform (a new run).
  fs::create_directory(root_ / "Documentation");
  file("CMakeLists.txt.orig");
  make();
  auto after = list("C:\\*.*");
  for (const auto& [name, attr] : before) EXPECT_EQ(after.count(name), 1u) << name;
  EXPECT_EQ(after.size(), 4u);
  for (const auto& [name, attr] : before)
    if (attr & attrDirectory) {
      EXPECT_EQ(p_->changeDirectory(("C:\\" + name).c_str()), 0) << name;
    } else {
      EXPECT_EQ(read(("C:\\" + name).c_str()), "cmake") << name;
    }
}

TEST_F(PosixPlatformTest, CaseClashesResolveToOneHostEntryEach) {
  file("Readme", "1");
  file("README", "2");
  file("readme", "3");
  make();
  auto names = list("C:\\*.*");
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names.count("README"), 1u);
  std::set<std::string> contents;
  for (const auto& [name, attr] : names) contents.insert(read(("C:\\" + name).c_str()));
  EXPECT_EQ(contents, (std::set<std::string>{"1", "2", "3"}));
  EXPECT_EQ(read("C:\\readme"), "2");  // the exact upper-case name
}

// A search goes on over the listing it began with while the process
// removes entries of the directory: the entries it has passed are edited in
// place (a walk removing the directories of a wide one must not copy its
// listing per removal), one still ahead of it is still returned, as it
// was before; a new search shows the directory as it is.
TEST_F(PosixPlatformTest, ASearchKeepsWhatItHasNotReachedWhileEntriesAreRemoved) {
  for (int i = 0; i < 40; ++i) fs::create_directory(root_ / ("D" + std::to_string(i)));
  make();
  FindData fd;
  std::vector<std::string> seen;
  // Names alone: a search that takes each entry's status skips one gone
  // from the disk anyway.
  for (int rc = p_->findFirst("C:\\*.*", attrDirectory, &fd, FindDetail::typesOnly); rc == 0; rc = p_->findNext(&fd)) {
    seen.push_back(fd.name);
    if (seen.size() == 10) break;
  }
  ASSERT_EQ(seen.size(), 10u);
  for (const std::string& name : seen) ASSERT_EQ(p_->removeDirectory(("C:\\" + name).c_str()), 0) << name;
  // One the search has not reached yet goes too.
  std::set<std::string> ahead;
  for (int i = 0; i < 40; ++i) ahead.insert("D" + std::to_string(i));
  for (const std::string& name : seen) ahead.erase(name);
  const std::string gone = *ahead.begin();
  ASSERT_EQ(p_->removeDirectory(("C:\\" + gone).c_str()), 0);
  std::set<std::string> rest;
  while (p_->findNext(&fd) == 0) rest.insert(fd.name);
  EXPECT_EQ(rest, ahead);
  ahead.erase(gone);
  std::set<std::string> now;
  for (const auto& [name, attributes] : list("C:\\*.*")) now.insert(name);
  EXPECT_EQ(now, ahead);
  EXPECT_EQ(hostNames(root_).size(), ahead.size());
}

}  // namespace
