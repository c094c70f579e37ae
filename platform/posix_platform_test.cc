// The POSIX platform as a whole on real temporary directories: drives that
// are not ready and the critical errors they raise, and the start in the
// host's working directory with the hand-off of the directory chosen. The
// parts have their own tests (posix_trail_test.cc, posix_entries_test.cc,
// posix_search_test.cc, posix_entry_status_test.cc, posix_files_test.cc);
// behaviour shared with the in-memory platform is in
// platform_contract_test.cc.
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

TEST_F(PosixPlatformTest, AMissingDriveIsNotReady) {
  make(";D=" + (sandbox_ / "stick").string());
  EXPECT_EQ(p_->driveMask(), (1u << 2) | (1u << 3));
  p_->selectDrive(4);
  EXPECT_EQ(p_->currentDrive(), 4);
  EXPECT_TRUE(raised.empty());  // selecting touches no disk

  p_->setCriticalErrorHandler(recordAndFail);
  EXPECT_EQ(p_->changeDirectory("D:\\"), dosCriticalFail);
  EXPECT_EQ(p_->makeDirectory("D:\\NEW"), dosCriticalFail);
  int err = 0;
  EXPECT_EQ(p_->openFile("D:\\TREE.KIV", FileMode::read, &err), -1);
  EXPECT_EQ(err, dosCriticalFail);
  ASSERT_EQ(raised.size(), 3u);
  for (const auto& r : raised) {
    EXPECT_EQ(r.first & 0xFF, 3) << "drive D";
    EXPECT_EQ(r.second, 2) << "not ready";
  }
  for (const auto& r : raised) EXPECT_EQ((r.first >> 9) & 3, areaDirectory) << "reading its directory failed";
  EXPECT_EQ(p_->changeDirectory("C:\\"), 0);

  // RETRY repeats the operation: the stick arrives while the handler asks.
  raised.clear();
  p_->setCriticalErrorHandler(recordAndRetry);
  whenRaised = [&] { fs::create_directory(sandbox_ / "stick"); };
  EXPECT_EQ(p_->makeDirectory("D:\\NEW"), 0);
  EXPECT_EQ(raised.size(), 1u);
  EXPECT_TRUE(fs::is_directory(sandbox_ / "stick" / "NEW"));
}

TEST_F(PosixPlatformTest, UnreadableRootIsNotReady) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  fs::permissions(root_, fs::perms::none);
  make();
  p_->setCriticalErrorHandler(recordAndFail);
  FindData fd;
  EXPECT_EQ(p_->findFirst("C:\\*.*", 0x37, &fd), dosCriticalFail);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].second, 2);
}

TEST_F(PosixPlatformTest, StartsInTheWorkingDirectory) {
  fs::path deep = root_ / "work" / "Project Files" / "src";
  fs::create_directories(deep);
  fs::path inner = root_ / "work";
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  make();
  char buf[260];
  ASSERT_EQ(p_->currentDirectory(0, buf), 0);
  std::string text = buf;
  EXPECT_EQ(text.substr(0, 9), "C:\\WORK\\P");
  EXPECT_EQ(text.substr(text.size() - 4), "\\SRC");
  make(";W=" + inner.string());  // the longest directory wins
  EXPECT_EQ(p_->currentDrive(), 'W' - 'A' + 1);
  ASSERT_EQ(p_->currentDirectory(3, buf), 0);
  EXPECT_STREQ(buf, "C:\\");

  // Deeper than 32 names: the deepest ancestor that fits.
  fs::path far = root_;
  for (int i = 0; i < 34; ++i) far /= "d";
  fs::create_directories(far);
  ASSERT_EQ(chdir(far.c_str()), 0);
  make();
  ASSERT_EQ(p_->currentDirectory(0, buf), 0);
  EXPECT_EQ(std::strlen(buf), 3 + 32 * 2 - 1u);

  // KIV_CWD_FILE gets the host directory of the current drive.
  ASSERT_EQ(p_->changeDirectory("\\WORK"), 0);
  std::string cwdFile = (sandbox_ / "cwd").string();
  setenv("KIV_CWD_FILE", cwdFile.c_str(), 1);
  EXPECT_TRUE(p_->publishCurrentDirectory());
  unsetenv("KIV_CWD_FILE");
  std::ifstream in(cwdFile);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, (root_ / "work").string() + std::string(1, '\0'));
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

}  // namespace
