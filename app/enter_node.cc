#include "app/enter_node.h"

#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "foundation/critical_error.h"
#include "foundation/path_buf.h"
#include "platform/platform.h"
#include "tree/dir_tree.h"

namespace {

// The highest node on the way from the root down to `node` whose directory
// is gone: the search for its name in the directory above it ran and found
// no directory. -1 when every one is there, or when a search could not run
// (not ready, no permission, a path too long to ask for).
int32_t goneAncestor(const DirTree* tree, int32_t node) {
  int32_t chain[DirTree::kDepths];
  int n = 0;
  for (int32_t i = node; i > 0 && n < DirTree::kDepths; i = tree->parentOf(i)) chain[n++] = i;
  for (int k = n - 1; k >= 0; --k) {
    char path[DirTree::kPathBuffer];
    std::snprintf(path, sizeof path, "%s", tree->pathOf(chain[k]));
    size_t length = std::strlen(path);
    if (length < 2) return -1;
    path[length - 1] = 0;  // the final "\"
    FindData data{};
    int r = platform().findFirst(path, attrDirectory | attrHidden | attrSystem, &data);
    bool directory = r == dosOk && (data.attribute & attrDirectory);
    platform().findClose(&data);
    if (directory) continue;
    return r == dosOk || r == dosFileNotFound || r == dosNoMoreFiles ? chain[k] : -1;
  }
  return -1;
}

}  // namespace

bool enterPath(const char* target) {
  Platform& p = platform();
  // PathBuf::change stops at the first name that fails, and DOS keeps one
  // current directory per drive: both drives' are put back after a failure.
  const int drive = p.currentDrive();
  const int targetDrive = (target[0] & ~0x20) - 'A' + 1;
  char here[260] = {}, there[260] = {};
  bool known = p.currentDirectory(0, here) == dosOk && p.currentDirectory(targetDrive, there) == dosOk;
  PathBufPtr path = makePathBuf();
  bool entered = path && path->parseFull(target) && path->change(false) && p.currentDirectoryEnterable();
  path.reset();
  if (!entered && known) {
    p.changeDirectory(there);
    p.selectDrive(drive);
    p.changeDirectory(here);
  }
  return entered;
}

EnterResult enterNode(AppState* app, int32_t node, int32_t* removedAt, int32_t* select) {
  DirTree* tree = app->tree;
  char target[DirTree::kPathBuffer];
  std::snprintf(target, sizeof target, "%s", tree->pathOf(node));
  if (!target[0]) return EnterResult::tooLong;
  DiskSection section;
  if (enterPath(target)) return EnterResult::entered;
  int32_t gone = goneAncestor(tree, node);
  section.leave();
  if (gone < 0) return EnterResult::unreachable;
  int32_t next = tree->removeSubtree(gone);
  tree->relayoutLines();
  if (removedAt) *removedAt = gone;
  if (select) *select = next;
  return EnterResult::gone;
}
