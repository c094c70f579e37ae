// Test fixture of the browser's commands: drive C of a MemoryPlatform, an
// AppState whose tree was scanned from it, a MemoryKit with the tree window
// shown on it, and the scan window as the tree's progress.
//
// Keys a test scripts before a command are read by that command's dialogs.
// The kit of `TypedKit` never reports a key as waiting (only keys pushed back
// count), as when a user types one key after the other; the plain MemoryKit
// reports every scripted key as waiting, as when keys were typed ahead.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "browser/browser.h"
#include "browser/rescan.h"
#include "browser/tree_view.h"
#include "kit/memkit_kit.h"
#include "platform/memory_platform.h"

class TypedKit : public MemoryKit {
 public:
  using MemoryKit::MemoryKit;

 protected:
  int termReadKey(bool wait) override { return wait ? MemoryKit::termReadKey(true) : -1; }
};

// DOS packed date.
inline uint16_t dosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

struct CommandFixture : ::testing::Test {
  MemoryPlatform mp;
  std::unique_ptr<MemoryKit> mk;
  Platform* oldPlatform = nullptr;
  Kit* oldKit = nullptr;
  AppState* app = nullptr;
  KitWindow* window = nullptr;

  // Called by SetUp; a test that wants other drives overrides `addDrives`.
  virtual void addDrives() {
    mp.addDrive('C');
    mp.addDirectory("C:\\DOS");
    mp.addDirectory("C:\\WORK\\SRC");
    mp.addDirectory("C:\\WORK\\DOCS");
  }
  virtual bool typeAhead() const { return false; }

  void SetUp() override {
    addDrives();
    oldPlatform = setPlatform(&mp);
    mk = typeAhead() ? std::make_unique<MemoryKit>(80, 25) : std::make_unique<TypedKit>(80, 25);
    oldKit = setKit(mk.get());
    ASSERT_TRUE(mk->open());
    app = AppState::create();
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->selectDrive('C', true));
    chooseColours(app, false);
    window = KitWindow::create(mk.get(), 0, 1, 80, 23, TreeView::onEvent, app, "dtwin");
    ASSERT_NE(window, nullptr);
    window->setBorder(app->colorFrame, 3);
    TreeView::setCurrent(app, 0);
    app->tree->progress = scanProgress;
    app->tree->progressOn = 1;
    TreeView::updateTitle(window);
    window->show();
  }
  void TearDown() override {
    KitWindow::destroy(window);
    AppState::destroy(app);
    mk->close();
    setKit(oldKit);
    setPlatform(oldPlatform);
  }

  // The node whose full path is `path` (with the base path, ending in "\"),
  // or -1.
  int32_t nodeOf(const char* path) {
    for (int i = 0; i < app->tree->count(); ++i)
      if (std::strcmp(app->tree->pathOf(static_cast<int32_t>(i)), path) == 0) return static_cast<int32_t>(i);
    return -1;
  }
  std::string currentPath() { return app->tree->pathOf(app->currentNode); }
  void select(const char* path) {
    int32_t i = nodeOf(path);
    ASSERT_GE(i, 0) << path;
    ASSERT_TRUE(TreeView::setCurrent(app, i));
  }
  // Every node's path, one per line.
  std::string paths() {
    std::string out;
    for (int i = 0; i < app->tree->count(); ++i) out += std::string(app->tree->pathOf(static_cast<int32_t>(i))) + "\n";
    return out;
  }
  void press(uint16_t key) { Browser::handleKey(window, key); }
  // A tree of its own with the loaded tree's nodes, widths, order and base
  // path, laid out: what a command should do to the loaded tree is done to
  // it by other means, for comparison. The caller destroys it.
  DirTree* copyOfTree() {
    DirTree* copy = DirTree::create();
    copy->sortMode = app->tree->sortMode;
    copy->setBasePath(app->tree->basePath);
    for (int32_t i = 0; i < app->tree->count(); ++i) copy->nodes->put(static_cast<uint32_t>(i), app->tree->node(i));
    std::memcpy(copy->nameWidth, app->tree->nameWidth, sizeof copy->nameWidth);
    copy->relayout();
    return copy;
  }
  // Every node's flags and path, the widths and the count: what two trees
  // must share to be the same.
  static std::string shape(const DirTree* tree) {
    std::string out;
    for (int32_t i = 0; i < tree->count(); ++i) out += std::to_string(tree->node(i)->flags) + tree->pathOf(i) + "\n";
    for (int d = 0; d < DirTree::kDepths; ++d) out += std::to_string(tree->nameWidth[d]) + " ";
    return out + "\n" + std::to_string(tree->count());
  }
};
