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

// A shell that came through a symbolic link (~/work a link to /data/work,
// or a home directory that is one) stands in the link's path, which $PWD
// holds while the working directory is the target's. A run that leaves the
// shell where it was (Esc, help, no match, Enter on the start directory)
// hands that path back, not the target's: `cd ..` and the prompt stay as
// they were. $PWD counts only where it names the very same directory.
TEST_F(PosixPlatformTest, TheShellStaysOnThePathItCameBy) {
  fs::create_directories(root_ / "data" / "Work Space");
  fs::create_directories(root_ / "other");
  fs::create_directory_symlink(root_ / "data" / "Work Space", root_ / "work");
  const std::string link = (root_ / "work").string();
  const std::string real = (root_ / "data" / "Work Space").string();
  const std::string cwdFile = (sandbox_ / "cwd").string();
  struct {
    const char* name;
    std::string pwd;  // "" leaves PWD unset
    std::string handedOver;
  } cases[] = {
      {"PWD is the link", link, link},
      {"PWD names another directory (left behind by a parent)", (root_ / "other").string(), real},
      {"PWD is not absolute", "work", real},
      {"PWD goes through ..", (root_ / "other" / ".." / "work").string(), real},
      {"PWD is unset", "", real},
      {"PWD is gone", (root_ / "gone").string(), real},
  };
  char* old = getcwd(nullptr, 0);
  const char* oldPwd = getenv("PWD");
  std::string savedPwd = oldPwd ? oldPwd : "";
  ASSERT_EQ(chdir(link.c_str()), 0);
  setenv("KIV_CWD_FILE", cwdFile.c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pwd.empty())
      unsetenv("PWD");
    else
      setenv("PWD", c.pwd.c_str(), 1);
    make();
    for (bool chosen : {false, true}) {
      EXPECT_TRUE(chosen ? p_->publishCurrentDirectory() : p_->publishStartDirectory());
      std::ifstream in(cwdFile);
      std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(written, c.handedOver + std::string(1, '\0'))
          << (chosen ? "the start directory chosen" : "none chosen");
    }
  }
  // A directory chosen elsewhere is handed over as the drive's path.
  setenv("PWD", link.c_str(), 1);
  make();
  ASSERT_EQ(p_->changeDirectory("\\OTHER"), 0);
  EXPECT_TRUE(p_->publishCurrentDirectory());
  std::ifstream in(cwdFile);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, (root_ / "other").string() + std::string(1, '\0'));
  unsetenv("KIV_CWD_FILE");
  if (oldPwd)
    setenv("PWD", savedPwd.c_str(), 1);
  else
    unsetenv("PWD");
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

}  // namespace

// A prompt shown on the terminal while the output goes elsewhere is taken
// away by blanking as many columns as it took: one per character, also for
// its umlauts, which take two bytes on the way out.
TEST_F(PosixPlatformTest, APromptIsBlankedAsWideAsItWasShown) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  int savedErr = dup(2);
  make();
  ASSERT_EQ(dup2(slave, 2), 2);
  p_->showPrompt("mehr \x81\x84\r");  // "mehr üä" and the carriage return
  p_->showPrompt(nullptr);
  dup2(savedErr, 2);
  close(savedErr);
  close(slave);
  std::string seen;
  char buf[256];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) {
    seen.append(buf, static_cast<size_t>(n));
    if (seen.size() >= 20) break;  // all of it, when right
  }
  close(master);
  EXPECT_EQ(seen, "mehr \xC3\xBC\xC3\xA4\r\r" + std::string(8, ' ') + "\r");
}
