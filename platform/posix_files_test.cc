// File handles and devices of the POSIX platform on real temporary
// directories.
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

TEST_F(PosixPlatformTest, PrinterNeedsItsSpooler) {
  make();
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", sandbox_.c_str(), 1);  // no lpr here
  int err = 0;
  EXPECT_EQ(p_->openFile("PRN", FileMode::write, &err), -1);
  EXPECT_NE(err, 0);
  setenv("PATH", path.c_str(), 1);
  int h = p_->openFile("C:\\nul.txt", FileMode::write);  // devices live in every directory
  ASSERT_GE(h, 0);
  EXPECT_EQ(p_->closeFile(h), 0);
  EXPECT_TRUE(hostNames(root_).empty());
}

}  // namespace
