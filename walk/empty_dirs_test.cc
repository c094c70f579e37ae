#include "walk/empty_dirs.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(EmptyDirs, KeepsEveryKeyAddedThroughGrowthAndNoOther) {
  EmptyDirsPtr set = makeEmptyDirs();
  ASSERT_TRUE(set);
  const uint64_t c = EmptyDirs::keyOfDrive(3);
  char name[16];
  for (int i = 0; i < 50000; i += 2) {
    std::snprintf(name, sizeof name, "W%06d", i);
    ASSERT_TRUE(set->add(EmptyDirs::keyOf(c, name)));
  }
  ASSERT_TRUE(set->add(EmptyDirs::keyOf(c, "W000000")));  // again: kept once
  EXPECT_EQ(set->count(), 25000u);
  for (int i = 0; i < 50000; ++i) {
    std::snprintf(name, sizeof name, "W%06d", i);
    EXPECT_EQ(set->has(EmptyDirs::keyOf(c, name)), i % 2 == 0) << name;
  }
  // A key of 0 is kept too (the empty slot's mark is stored apart).
  EXPECT_FALSE(set->has(0));
  ASSERT_TRUE(set->add(0));
  EXPECT_TRUE(set->has(0));
}

TEST(EmptyDirs, KeysTellPathsApart) {
  const uint64_t c = EmptyDirs::keyOfDrive(3);
  // The separator counts (A\BC is not AB\C), and so does the drive.
  EXPECT_NE(EmptyDirs::keyOf(EmptyDirs::keyOf(c, "A"), "BC"), EmptyDirs::keyOf(EmptyDirs::keyOf(c, "AB"), "C"));
  EXPECT_NE(EmptyDirs::keyOf(c, "OLD"), EmptyDirs::keyOf(EmptyDirs::keyOfDrive(4), "OLD"));
  EXPECT_EQ(EmptyDirs::keyOf(EmptyDirs::keyOf(c, "OLD"), "A"), EmptyDirs::keyOf(EmptyDirs::keyOf(c, "OLD"), "A"));
}

}  // namespace
