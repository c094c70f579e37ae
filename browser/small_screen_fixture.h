// Test fixture of the dialogs: a 40 x 10 MemoryKit, opened and installed as
// the kit for the test and closed afterwards.
#pragma once

#include <gtest/gtest.h>

#include "kit/memkit_kit.h"

struct SmallScreenTest : ::testing::Test {
  MemoryKit k{40, 10};
  Kit* old = nullptr;
  void SetUp() override {
    old = setKit(&k);
    ASSERT_TRUE(k.open());
  }
  void TearDown() override {
    k.close();
    setKit(old);
  }
};
