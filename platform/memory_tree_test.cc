// The in-memory platform's trees at scale.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory_platform_fixture.h"

namespace {

using namespace memory_test;

TEST(MemoryPlatformScale, ManyDirectoriesBuildAndWalkQuickly) {
  auto start = std::chrono::steady_clock::now();
  MemoryPlatform p;
  p.addDrive('C');
  char path[64];
  for (int i = 0; i < 200; ++i) {
    for (int j = 0; j < 170; ++j) {
      std::snprintf(path, sizeof path, "C:\\D%03d\\S%04d", i, j);
      p.addDirectory(path);
    }
  }
  // Walk every directory by entering it, as the walker does.
  size_t dirs = 0;
  std::vector<std::string> stack{"C:\\"};
  while (!stack.empty()) {
    std::string dir = stack.back();
    stack.pop_back();
    ASSERT_EQ(p.changeDirectory(dir.c_str()), 0);
    FindData fd;
    for (int rc = p.findFirst("*.*", 0x37, &fd); rc == 0; rc = p.findNext(&fd)) {
      if (fd.name[0] == '.') continue;
      ++dirs;
      stack.push_back((dir.back() == '\\' ? dir : dir + "\\") + fd.name);
    }
  }
  EXPECT_EQ(dirs, 200u * 171u);
  EXPECT_EQ(p.openSearches(), 0u);
  // Figures only; the build must stay well under a second on any machine.
  std::printf(
      "built and walked %zu directories in %lld ms\n", dirs,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
}

}  // namespace
