// Rescan of the current directory (F7, F8) and the scan window that shows
// the progress of every scan while the browser runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app/app_state.h"
#include "browser/browser.h"
#include "browser/dialog_place.h"
#include "browser/message_box.h"
#include "browser/rescan.h"
#include "browser/tree_view.h"
#include "foundation/critical_error.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "walk/dir_walker.h"

namespace {

// Held from the open event to the close event of a scan.
KitWindow* scanWindow = nullptr;

int separators(const char* text) {
  int n = 0;
  for (; *text; ++text) n += *text == '\\';
  return n;
}

}  // namespace

// The node of the directory the walker stands in, or -1. findPath without
// insertion answers the deepest known ancestor of a directory it does not
// know, and a name inserted there would land under the wrong parent; so only
// a node as deep as the directory lies below the base path counts (findPath
// goes one level down per name it finds). A composed directory text that was
// cut to its buffer names an ancestor and counts as unknown, and so does a
// directory outside the base path.
int32_t rescanHolderOf(DirTree* tree, const DirWalker* walker) {
  char directory[DirTree::kPathBuffer];
  std::snprintf(directory, sizeof directory, "%s", walker->directory());
  int names = separators(directory) - 1;
  if (names != walker->path->depth) return -1;
  if (tree->basePath) {
    if (!startsWithNoCase(directory, tree->basePath)) return -1;
    names -= separators(tree->basePath) - 1;
  }
  int32_t n = tree->findPath(directory, false, true);
  const DirNode* x = tree->node(n);
  return x && x->depth() == names ? n : -1;
}

namespace {

// rescanHolderOf for each entry of a walk, looked up once per directory:
// the walk reports a directory's entries while it stands in it, and the
// answer for a directory cannot change meanwhile. Nodes are inserted only
// after their parent, so the nodes of the directories on the walk's way
// down (the one it stands in and those above it) keep their places; an
// answer is kept per depth and dropped with those below it when the walk
// moves to another directory of that depth.
class DirectoryNodes {
 public:
  int32_t of(DirTree* tree, const DirWalker* walker) {
    int depth = walker->path->depth;
    const char* directory = walker->directory();
    if (depth < 0 || depth >= kDepths) return rescanHolderOf(tree, walker);
    Known& k = known_[depth];
    if (depth < known_count_ && std::strcmp(k.text, directory) == 0) return k.node;
    k.node = rescanHolderOf(tree, walker);
    std::snprintf(k.text, sizeof k.text, "%s", directory);
    known_count_ = depth + 1;
    return k.node;
  }

 private:
  static constexpr int kDepths = 33;  // a PathBuf's 0 to 32 names
  struct Known {
    char text[DirTree::kPathBuffer];
    int32_t node;
  };
  Known known_[kDepths] = {};
  int known_count_ = 0;
};

const DialogPlace kScanPlace = {
    [](KitWindow* scan, int cols, int rows) { scan->move(((cols - 12) >> 1) - 1, ((rows - 6) >> 1) - 1); }};

// Inserts the gathered names below `holder`, all at once; one by one when
// the tree cannot take them so (or without memory for the list).
void insertGathered(DirTree* tree, int32_t holder, BlockArray* gathered) {
  uint32_t n = gathered->count, inserted = 0;
  bool refused = false;
  auto* names = static_cast<char(*)[sizeof DirNode::name]>(std::malloc(n * sizeof DirNode::name));
  for (uint32_t k = 0; names && k < n; ++k) std::memcpy(names[k], gathered->element(k), sizeof DirNode::name);
  if (names && tree->insertChildren(holder, names, n, &inserted, &refused)) {
    if (refused && tree->node(holder)->depth() + 1 < DirTree::kDepths) tree->incomplete = 1;
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      char name[sizeof DirNode::name];
      std::memcpy(name, gathered->element(k), sizeof name);
      if (tree->insertChild(holder, name) < 0 && tree->node(holder)->depth() + 1 < DirTree::kDepths)
        tree->incomplete = 1;
    }
  }
  std::free(names);
}

}  // namespace

void showIncomplete(bool english) {
  messageBox(english ? DirTree::kIncompleteTextEnglish : DirTree::kIncompleteText, " Ok ", 0, 0x07, 0x07, 0x70,
             hotConfirm);
}

namespace {

int16_t scanProgressIn(DirTree* tree, int16_t event, DirWalker* walker, bool english) {
  switch (event) {
    case scanStarted: {
      if (scanWindow) return 0;  // a scan inside a scan keeps the window
      scanWindow = placedDialog(&kScanPlace, 12, 6, "scan");
      if (!scanWindow) return 0;
      scanWindow->setBorder(0x07, 1);
      scanWindow->setTitle("Scan");
      scanWindow->fill(0x07);
      scanWindow->show();
      return 0;
    }
    case scanDirectory:
      if (const char* name = scanDirectoryName(tree, walker); scanWindow && name) {
        scanWindow->write("\n");
        scanWindow->write(name);
        kit().refreshPaced();
      }
      return 0;
    case scanFinished:
      KitWindow::destroy(scanWindow);
      scanWindow = nullptr;
      if (tree && tree->incomplete) showIncomplete(english);
      return 0;
    case scanKeyPressed:
      return messageBox(english ? "Cancel?" : "Abbrechen?", english ? "  yes |  no  " : "  ja  | nein ", 0, 0x07, 0x07,
                        0x70, hotSelect) == 0
                 ? 1
                 : 0;
    default:
      return 0;
  }
}

}  // namespace

int16_t scanProgress(DirTree* tree, int16_t event, DirWalker* walker) {
  return scanProgressIn(tree, event, walker, false);
}

int16_t scanProgressEnglish(DirTree* tree, int16_t event, DirWalker* walker) {
  return scanProgressIn(tree, event, walker, true);
}

bool Browser::rescanDirectory(KitWindow* window, bool withSubdirectories) {
  auto* app = static_cast<AppState*>(window->data());
  DirTree* tree = app->tree;
  if (!tree || !tree->node(app->currentNode)) return false;

  DiskSection section;
  char kept[DirTree::kPathBuffer];
  std::snprintf(kept, sizeof kept, "%s", tree->pathOf(app->currentNode));

  int32_t parent = tree->parentOf(app->currentNode);
  int32_t reinserted = -1;
  bool laidOut = false;
  if (withSubdirectories && parent >= 0) {
    // The directory keeps a node of its own, without children, under the
    // same parent; the walk below fills it again.
    // The lines are laid out once, after the walk: in between nothing
    // draws, and the cursor is set again at the end.
    char name[sizeof DirNode::name];
    std::memcpy(name, tree->node(app->currentNode)->name, sizeof name);
    tree->removeSubtree(app->currentNode);
    int32_t j = tree->insertChild(parent, name);
    reinserted = j;
  }

  if (DirWalkerPtr walker = makeDirWalker()) {
    platform().keepListings(false);  // one pass: nothing is kept (and it may read ahead)
    // A walk that starts in the directory inserts only below its node, in
    // pre-order: with the nodes after that subtree set aside, each lands at
    // the end of the array. (A walk that cannot enter it walks where the
    // process is, which may lie anywhere in the tree.)
    bool aside = walker->start(kept) && reinserted >= 0 && tree->setTailAside(reinserted);
    walker->setSort(tree->sortMode);
    walker->listFiles = false;
    walker->reportDirs = true;
    walker->reportDirsAfter = false;
    walker->recurse = withSubdirectories;
    walker->skipPatterns = tree->skipPatterns;
    notifyProgress(tree, scanStarted, nullptr);
    // F7: the names are gathered and inserted as one move at the end
    // (insertChildren), which gives what inserting each at once gives,
    // without moving the nodes after them once per name.
    BlockArray* gathered = !withSubdirectories ? BlockArray::create(sizeof DirNode::name) : nullptr;
    int32_t gatheredHolder = -1;
    std::unique_ptr<DirectoryNodes> known(new (std::nothrow) DirectoryNodes);
    while (walker->next()) {
      if (kit().keyWaitingPaced()) {
        kit().discardKey();
        if (notifyProgress(tree, scanKeyPressed, walker.get())) break;
      }
      const DirEntry* e = walker->current();
      if (!(e->attributes & attrDirectory)) continue;
      notifyProgress(tree, scanDirectory, walker.get());
      // Without subdirectories every entry lies in the one directory.
      int32_t holder = gathered && gathered->count ? gatheredHolder
                       : known                     ? known->of(tree, walker.get())
                                                   : rescanHolderOf(tree, walker.get());
      if (holder < 0) continue;
      char name[sizeof DirNode::name] = {};
      std::memcpy(name, e->name, sizeof e->name);
      if (gathered && gathered->put(gathered->count, name)) {
        gatheredHolder = holder;
        continue;
      }
      // A full array (or no memory for the shift) leaves the directory out;
      // a child below the deepest layout depth is refused by design.
      bool indexed = tree->navigationUsable();
      if (tree->insertChild(holder, name) < 0 && tree->node(holder)->depth() + 1 < DirTree::kDepths)
        tree->incomplete = 1;
      // A node inserted in the middle (a new directory somewhere in the
      // tree of an F8 on the root) moved every node after it, which costs a
      // pass over them anyway; one more makes the index again, so that the
      // look-ups of the rest of the walk do not scan the tree.
      if (indexed && !tree->navigationUsable()) tree->indexNavigation();
    }
    if (gathered && gathered->count) insertGathered(tree, gatheredHolder, gathered);
    BlockArray::destroy(gathered);
    if (aside) tree->putTailBack();
    tree->relayout();
    laidOut = true;
    walker.reset();
    platform().keepListings(true);
    section.leave();
    notifyProgress(tree, scanFinished, nullptr);
  }
  if (!laidOut) tree->relayout();  // no walker
  section.leave();

  // Searched with the base path, as the kept path was composed with it;
  // the directory's own node, re-inserted at the end of its parent, is
  // tried first (what a search from node 0 finds, without its walk).
  int32_t j = reinserted >= 0 ? tree->searchAt(kept, reinserted, true) : tree->search(kept, 0, true);
  TreeView::setCurrent(app, j >= 0 ? j : 0);
  TreeView::center(app, window->rows());
  return true;
}
