// The closer of removed directories' descriptors: every one handed over is
// closed, also more than may wait at a time, by drain and by destruction;
// and a deletion on the POSIX platform leaves none of its removed
// directories open once the platform is asked for the disk's free space,
// also those it held over their removal without entering them.
#include "platform/posix_closer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix_platform_fixture.h"

namespace {

using posix_platform::DeferredCloser;
using namespace posix_test;

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

std::vector<int> openSome(size_t n) {
  std::vector<int> fds;
  for (size_t i = 0; i < n; ++i) fds.push_back(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  return fds;
}

TEST(DeferredCloserTest, ClosesEveryDescriptorHandedOver) {
  for (bool byDestruction : {false, true}) {
    SCOPED_TRACE(byDestruction ? "destroyed" : "drained");
    std::vector<int> fds = openSome(3 * DeferredCloser::kMaxPending + 5);
    {
      DeferredCloser closer(0);  // every descriptor handed over
      closer.closeSoon(-1);      // ignored
      for (int fd : fds) {
        ASSERT_GE(fd, 0);
        closer.closeSoon(fd);
      }
      if (!byDestruction) {
        closer.drain();
        for (int fd : fds) EXPECT_FALSE(isOpen(fd)) << fd;
      }
    }
    for (int fd : fds) EXPECT_FALSE(isOpen(fd)) << fd;
  }
  DeferredCloser unused;
  unused.drain();  // nothing handed over: returns at once
  // Quick closes are not handed over: each is closed before closeSoon
  // returns.
  DeferredCloser quick(1000000000);
  for (int fd : openSome(10)) {
    quick.closeSoon(fd);
    EXPECT_FALSE(isOpen(fd)) << fd;
  }
}

// A removal of a directory no descriptor holds holds one while closes are
// slow, and one removal in kSampleEvery besides, which keeps the mean of
// quick closes up to date.
TEST(DeferredCloserTest, WantsDescriptorsHeldWhileClosesAreSlowAndNowAndThen) {
  DeferredCloser slow(0);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(slow.wantsHeld());
  DeferredCloser quick(1000000000);
  int held = 0;
  for (uint32_t i = 0; i < 4 * DeferredCloser::kSampleEvery; ++i) held += quick.wantsHeld() ? 1 : 0;
  EXPECT_EQ(held, 4);
}

// Descriptors of directories that are gone show as "... (deleted)".
int openRemovedDirectories() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = fs::read_symlink(e.path(), ec).string();
    if (!ec && target.find("kiv-posix-") != std::string::npos && target.find("(deleted)") != std::string::npos) ++n;
  }
  return n;
}

TEST_F(PosixPlatformTest, RemovedDirectoriesAreClosedByTheTimeFreeSpaceIsAsked) {
  for (int i = 0; i < 100; ++i) fs::create_directories(root_ / "OLD" / ("D" + std::to_string(i)) / "E");
  for (int i = 0; i < 200; ++i) fs::create_directories(root_ / "OLD" / ("U" + std::to_string(i)));
  make();
  // As the deletion walks: into each directory, a search there, back up,
  // then the removal from the parent.
  ASSERT_EQ(p_->changeDirectory("\\OLD"), 0);
  list("*.*");
  for (int i = 0; i < 100; ++i) {
    const std::string d = "D" + std::to_string(i);
    for (const char* step : {d.c_str(), "E"}) {
      ASSERT_EQ(p_->changeDirectory(step), 0) << step;
      list("*.*");
    }
    ASSERT_EQ(p_->changeDirectory(".."), 0);
    ASSERT_EQ(p_->removeDirectory("E"), 0) << d;
    ASSERT_EQ(p_->changeDirectory(".."), 0);
    ASSERT_EQ(p_->removeDirectory(d.c_str()), 0) << d;
  }
  // Removed from their parent without being entered, as a deletion
  // removes what it knows to be empty.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(p_->removeDirectory(("U" + std::to_string(i)).c_str()), 0) << i;
  DiskSpace space;
  ASSERT_EQ(p_->diskSpace(0, &space), 0);
  EXPECT_EQ(openRemovedDirectories(), 0);
  EXPECT_TRUE(fs::is_empty(root_ / "OLD"));
}

}  // namespace
