// Test fixtures of the browser: an AppState on a MemoryPlatform with drive C,
// its tree built from an indented outline, and a MemoryKit installed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>

#include "app/app_state.h"
#include "kit/memkit_kit.h"
#include "platform/memory_platform.h"

// One name per entry; the number of leading blanks is the depth. The first
// entry is the root.
inline void buildTree(DirTree* tree, std::initializer_list<const char*> outline) {
  int32_t parents[40];
  bool first = true;
  for (const char* line : outline) {
    int depth = 0;
    while (line[depth] == ' ') ++depth;
    char name[16] = {};
    strncpy(name, line + depth, 15);
    if (first) {
      ASSERT_TRUE(tree->resetToRoot(name));
      parents[0] = 0;
      first = false;
      continue;
    }
    int32_t i = tree->insertChild(parents[depth - 1], name);
    ASSERT_GT(i, 0) << line;
    parents[depth] = i;
  }
  tree->relayout();
}

struct BrowserFixture : ::testing::Test {
  std::unique_ptr<MemoryPlatform> mp;
  std::unique_ptr<MemoryKit> mk;
  Platform* oldPlatform = nullptr;
  Kit* oldKit = nullptr;
  AppState* app = nullptr;

  void SetUp() override { makeScreen(80, 25); }
  void makeScreen(int cols, int rows) {
    if (!mp) {
      mp = std::make_unique<MemoryPlatform>();
      mp->addDrive('C');
      oldPlatform = setPlatform(mp.get());
      app = AppState::create();
      ASSERT_NE(app, nullptr);
      app->tree->setBasePath("C:\\");
    }
    mk = std::make_unique<MemoryKit>(cols, rows);
    Kit* previous = setKit(mk.get());
    if (!oldKit) oldKit = previous;
  }
  void TearDown() override {
    app->tree->modified = 0;  // nothing to save
    AppState::destroy(app);
    setKit(oldKit);
    setPlatform(oldPlatform);
  }
};
