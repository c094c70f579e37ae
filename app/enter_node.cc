#include "app/enter_node.h"

#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "foundation/critical_error.h"
#include "foundation/path_buf.h"
#include "platform/dos_names.h"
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

// Whether the entry `data` just found is directory `host` (its host name).
bool isHostDirectory(const FindData& data, const char* host) {
  return (data.attribute & attrDirectory) && std::strcmp(platform().findHostName(&data), host) == 0;
}

enum class HostWay : uint8_t { found, gone, unknown };

// The way down to `node` by the host names stored on it: every node on the
// way that has a host name of its own must still name that host directory.
// Its DOS name is tried first; when that now leads elsewhere (an alias that
// moved to another entry since the scan) or nowhere, the directory above is
// listed for the host name, and the node takes the DOS name the host
// directory has now. `gone`: the directory above was listed and holds no
// such host directory (*at = that node); `unknown`: a search could not run.
HostWay followHostNames(DirTree* tree, int32_t node, int32_t* at) {
  int32_t chain[DirTree::kDepths];
  int n = 0;
  bool any = false;
  for (int32_t i = node; i > 0 && n < DirTree::kDepths; i = tree->parentOf(i)) {
    chain[n++] = i;
    any = any || tree->node(i)->host;
  }
  if (!any) return HostWay::found;
  Platform& p = platform();
  bool renamed = false;
  for (int k = n - 1; k >= 0; --k) {
    DirNode* x = tree->node(chain[k]);
    if (!x->host) continue;
    const char* host = tree->hostNameOf(chain[k]);
    char path[DirTree::kPathBuffer + 4];
    std::snprintf(path, sizeof path, "%s", tree->pathOf(chain[k]));
    size_t length = std::strlen(path);
    if (length < 2) return HostWay::unknown;
    path[length - 1] = 0;  // the final "\"
    FindData data{};
    int r = p.findFirst(path, attrDirectory | attrHidden | attrSystem, &data);
    bool same = r == dosOk && isHostDirectory(data, host);
    p.findClose(&data);
    if (same) continue;
    if (r != dosOk && r != dosFileNotFound && r != dosNoMoreFiles) return HostWay::unknown;
    char* cut = std::strrchr(path, '\\');
    if (!cut) return HostWay::unknown;
    std::strcpy(cut + 1, "*.*");
    bool found = false;
    for (r = p.findFirst(path, attrDirectory | attrHidden | attrSystem, &data); r == dosOk; r = p.findNext(&data))
      if (isHostDirectory(data, host)) {
        found = true;
        break;
      }
    p.findClose(&data);
    if (!found) {
      if (r != dosOk && r != dosFileNotFound && r != dosNoMoreFiles) return HostWay::unknown;
      *at = chain[k];
      return HostWay::gone;
    }
    std::memset(x->name, 0, sizeof x->name);
    std::memcpy(x->name, data.name, strnlen(data.name, sizeof data.name - 1));
    tree->setHostName(chain[k], p.findHostName(&data));  // kept: the names differ
    tree->modified = 1;
    renamed = true;
    auto width = static_cast<uint16_t>(std::strlen(x->name));
    if (x->depth() < DirTree::kDepths && tree->nameWidth[x->depth()] < width) tree->nameWidth[x->depth()] = width;
  }
  if (renamed) tree->relayout();
  return HostWay::found;
}

// Removes the subtree of `gone` after its directory was found missing.
EnterResult removeGone(DirTree* tree, int32_t gone, int32_t* removedAt, int32_t* select) {
  int32_t next = tree->removeSubtree(gone);
  tree->relayoutLines();
  if (removedAt) *removedAt = gone;
  if (select) *select = next;
  return EnterResult::gone;
}

}  // namespace

bool enterPath(const char* target) {
  Platform& p = platform();
  // PathBuf::change stops at the first name that fails, and DOS keeps one
  // current directory per drive: both drives' are put back after a failure.
  const int drive = p.currentDrive();
  const int targetDrive = dosUpper(target[0]) - 'A' + 1;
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
  // A node is entered as the host directory it was scanned as, never as
  // another one that its DOS name has come to stand for.
  int32_t goneOnWay = -1;
  DiskSection hostSection;
  HostWay way = followHostNames(tree, node, &goneOnWay);
  hostSection.leave();
  if (way == HostWay::gone) return removeGone(tree, goneOnWay, removedAt, select);
  if (way == HostWay::unknown) return EnterResult::unreachable;
  std::snprintf(target, sizeof target, "%s", tree->pathOf(node));  // a DOS name may have moved
  if (!target[0]) return EnterResult::tooLong;
  DiskSection section;
  if (enterPath(target)) return EnterResult::entered;
  int32_t gone = goneAncestor(tree, node);
  section.leave();
  if (gone < 0) return EnterResult::unreachable;
  return removeGone(tree, gone, removedAt, select);
}

bool enterFound(const DirTree::FileFound& found) {
  if (!found.path[0]) return false;  // too long for a path: the loaded flow passes it over
  Platform& p = platform();
  for (int k = 0; k < found.hostSteps; ++k) {
    char path[DirTree::kPathBuffer];
    size_t end = found.stepEnd[k];
    if (end < 2 || end >= sizeof path) return false;
    std::memcpy(path, found.path, end);
    path[end] = 0;
    FindData data{};
    int r = p.findFirst(path, attrDirectory | attrHidden | attrSystem, &data);
    bool same = r == dosOk && isHostDirectory(data, found.hostNames + found.hostAt[k]);
    p.findClose(&data);
    if (!same) return false;
  }
  return enterPath(found.path);
}
