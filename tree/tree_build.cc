// DirTree::build: the tree of a drive from a walk over its disk.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/critical_error.h"
#include "foundation/path_buf.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "tree/dir_tree.h"
#include "walk/dir_walker.h"

namespace {

// Closes every sibling list that is still open at the end of the array: the
// last node and each of its ancestors become last children. After a complete
// walk they already are; after a walk that stopped early (node limit, lack of
// memory) this keeps the pre-order invariants, so the tree is valid as far as
// it goes.
void closeOpenLists(BlockArray* nodes) {
  if (nodes->count < 2) return;
  int want = 64;  // depth of the next ancestor to close
  for (int i = nodes->count - 1; i > 0 && want > 1; --i) {
    auto* n = static_cast<DirNode*>(nodes->element(static_cast<uint32_t>(i)));
    if (n->depth() >= want) continue;
    n->setLastChild(true);
    want = n->depth();
  }
}

// The stamp of every node, in array order: the stamp of the listing the
// walk read of it (no extra look at the disk). A directory the walk did not
// list (not entered), or whose stamp cannot be kept, has an unknown stamp,
// and the next refresh reads it.
struct SeenStamps {
  DirStamp* data = nullptr;
  uint32_t count = 0, room = 0;
  uint32_t listings = 0;  // the walker's count when last looked at
  bool ok = true;
  ~SeenStamps() { std::free(data); }
  DirStamp* release() {
    DirStamp* p = data;
    data = nullptr;
    count = room = 0;
    return p;
  }
  // A node is added: unknown until its listing is seen.
  void add() {
    if (!ok) return;
    if (count == room) {
      uint32_t more = room ? room * 2 : 1024;
      auto* p = static_cast<DirStamp*>(std::realloc(data, sizeof(DirStamp) * more));
      if (!p) {
        ok = false;
        return;
      }
      data = p;
      room = more;
    }
    data[count++] = DirStamp{0, 0, DirStamp::kUnsettled};
  }
  // After a step of the walk: a listing it made is of node `owner`, the
  // directory reported before.
  void look(const DirWalker* w, uint32_t owner) {
    if (w->listings == listings) return;
    if (ok && w->listings == listings + 1 && owner < count) data[owner] = w->listedStamp;
    listings = w->listings;
  }
};

}  // namespace

bool DirTree::build(char letter, const char* base) {
  char rootName[3] = {dosUpper(letter), ':', 0};
  clearNameWidths();
  if (!resetToRoot(rootName)) return false;
  if (!base || !setBasePath(base)) return false;
  const int baseDepth = node(0)->depth() + 1;

  DiskSection section;
  // The walk moves the process; the base path's drive keeps it afterwards, but
  // its current directory is given back.
  PathBufPtr saved = makePathBuf();
  if (!saved) return false;
  int baseDrive = dosUpper(basePath[0]) - 'A' + 1;
  bool haveSaved = saved->readCurrent(baseDrive);
  // The scan passes every directory once: the platform need not keep what it
  // read of those the walk has left.
  platform().keepListings(false);
  DirWalkerPtr w = makeDirWalker();
  if (!w) {
    platform().keepListings(true);
    return false;
  }
  w->listFiles = false;
  w->reportDirs = true;
  w->reportDirsAfter = false;
  w->recurse = true;
  w->setSort(sortMode);
  w->skipPatterns = skipPatterns;
  // A base path that cannot be entered (missing, or the drive not ready and
  // FAIL chosen) leaves the walk empty: the root alone. That is no scan of the
  // disk, so it is not marked modified and never replaces a tree file that
  // still holds the real tree.
  SeenStamps seen;
  seen.add();
  const bool started = w->start(basePath);
  uint32_t owner = 0;  // the node of the directory reported last

  notifyProgress(this, scanStarted, nullptr);
  uint32_t next = nodes->count;
  incomplete = 0;
  while (w->next()) {
    seen.look(w.get(), owner);
    if (platform().keyWaiting()) {
      platform().readWholeKey();  // both bytes of an extended key: one press asks once
      if (notifyProgress(this, scanKeyPressed, nullptr)) {
        resetToRoot(rootName);
        next = nodes->count;
        break;
      }
    }
    // A host disk can hold more directories than the node array
    // (BlockArray::kMaxRecords). The scan stops at the limit and keeps what
    // it has; closeOpenLists below makes that a valid tree, and `incomplete`
    // tells the user.
    if (next >= nodes->capacity()) {
      incomplete = 1;
      break;
    }
    notifyProgress(this, scanDirectory, w.get());
    const DirEntry* e = w->current();
    DirNode n{};
    std::memcpy(n.name, e->name, sizeof e->name);
    n.name[12] = 0;
    n.setDepth(w->level + baseDepth);
    n.setFirstChild(e->attributes & firstInListing);
    n.setLastChild(e->attributes & lastInListing);
    int d = n.depth();
    auto width = static_cast<uint16_t>(std::strlen(n.name));
    if (d < kDepths && nameWidth[d] < width) nameWidth[d] = width;
    if (!nodes->put(next, &n) || !setHostName(static_cast<int32_t>(next), w->currentHostName())) {
      incomplete = 1;  // out of memory: the tree ends here
      nodes->count = next;
      break;
    }
    seen.add();
    owner = next++;
  }
  seen.look(w.get(), owner);
  w.reset();  // its searches end before the directory is given back
  platform().keepListings(true);
  closeOpenLists(nodes);
  if (haveSaved) saved->change(false);
  saved.reset();

  layoutColumns();
  layoutLines();
  notifyProgress(this, scanFinished, nullptr);
  driveLetter = rootName[0];
  modified = started ? 1 : 0;
  takeStampsOver(started && !incomplete && seen.ok && seen.count == nodes->count ? seen.release() : nullptr);
  if (!started) stampsChanged = 0;
  return true;
}
