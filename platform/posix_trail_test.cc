#include "platform/posix_trail.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

using posix_platform::Trail;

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

}  // namespace
