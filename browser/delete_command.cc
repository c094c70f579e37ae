// Ctrl-Del: count, ask, delete the current directory's subtree with a log.
#include "browser/delete_command.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/app_state.h"
#include "browser/browser.h"
#include "browser/dialog_place.h"
#include "browser/message_box.h"
#include "browser/tree_view.h"
#include "foundation/critical_error.h"
#include "foundation/path_buf.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "tree/host_layout.h"
#include "walk/delete_tree.h"
#include "walk/dir_walker.h"

namespace {

constexpr uint64_t kMegabyte = 1048576;

// Held from deleteStarted to deleteFinished.
KitWindow* logWindow = nullptr;

void logText(const char* a, const char* b = nullptr) {
  if (!logWindow) return;
  logWindow->write(a);
  if (b) logWindow->write(b);
  // As the scan window: a terminal gets the log at its own pace, not two
  // screen updates per directory (a box or the end shows it whole).
  kit().refreshPaced();
}

// The node of a directory that deleteTree removed, or -1. The text is made
// full first: the top directory comes as a bare name, which findPath would
// resolve only after its base-path test, so on a slot rooted in a
// subdirectory (W as C:\WORK\) it would never match. And findPath without
// insertion answers the deepest known ancestor of a directory the tree does
// not know (one made after the last scan); that ancestor still exists, so
// only a node whose own path is the whole directory counts.
//
// While a deletion runs, every directory it removes lies in the chosen one
// (`top`), whose node and ancestors stay where they are: a path below it is
// looked up from its node down, which gives what findPath from the root
// gives, and composed from the top's path, which gives pathOf's text. The
// nodes after its subtree are set aside meanwhile, so that a removal moves
// only the rest of the subtree; they come back before the top itself goes,
// since its removal hands a flag to the sibling after it.
//
// The directories the deletion removes come in the walk's order, which need
// not be the tree's (a sorted tree): finding each among its siblings by
// name would cost the width of its directory every time. A ChildIndex holds
// the children of the directory of the latest lookup, by name and with the
// sizes of their subtrees (a Fenwick tree, so that a removal moves the
// positions of all the siblings after it at once). It answers exactly as
// DirTree::childNamed (the first child of the name in the tree's order),
// serves only a well-formed list of children, and is built again when the
// lookups move to another directory or a removal it did not answer changed
// the tree.
class ChildIndex {
 public:
  // The parent whose children are indexed, when its names below the top
  // are `key`; -1 when no such index is at hand.
  int32_t parentFor(const std::string& key) const { return usable_ && key == key_ ? parent_ : -1; }
  // The child `name` of node `parent` (names below the top: `key`), or -1.
  int32_t find(const DirTree* tree, int32_t parent, const std::string& key, const char* name) {
    if (!usable_ || parent != parent_ || key != key_) build(tree, parent, key);
    if (!usable_) return tree->childNamed(parent, name);
    Child probe{};
    std::snprintf(probe.name, sizeof probe.name, "%s", name);
    const Child* first = byName_.get();
    const Child* end = first + count_;
    const Child* at = std::lower_bound(first, end, probe, before);
    if (at == end || std::strcmp(at->name, name) != 0) return -1;
    // Removed already: a later sibling of the same name answers now.
    if (size_[at->rank] == 0) return tree->childNamed(parent, name);
    // A child of `parent` has its depth and lies within its subtree; among
    // those the name tells it. Anything else means the index is out of
    // date: childNamed answers, and the index is built again next time.
    int32_t node = parent + 1 + prefix(at->rank);
    const DirNode* x = tree->node(node);
    const DirNode* p = tree->node(parent);
    if (!x || !p || x->depth() != p->depth() + 1 || node >= parent + 1 + prefix(count_) ||
        std::strcmp(x->name, name) != 0) {
      usable_ = false;
      return tree->childNamed(parent, name);
    }
    lastNode_ = node;
    lastRank_ = at->rank;
    return node;
  }
  // Node `node` was removed, and `gone` nodes with it.
  void removed(int32_t node, int32_t gone) {
    if (usable_ && node == lastNode_ && size_[lastRank_] == gone) {
      add(lastRank_, -gone);
      size_[lastRank_] = 0;
    } else {
      usable_ = false;
    }
    lastNode_ = -1;
  }

 private:
  struct Child {
    char name[sizeof DirNode::name];
    uint32_t rank;
  };
  static bool before(const Child& a, const Child& b) {
    int c = std::strcmp(a.name, b.name);
    return c < 0 || (c == 0 && a.rank < b.rank);
  }
  // The children of `parent` as childNamed visits them: from the node after
  // it while their flags say the list goes on.
  void build(const DirTree* tree, int32_t parent, const std::string& key) {
    usable_ = false;
    lastNode_ = -1;
    const DirNode* p = tree->node(parent);
    const int32_t n = tree->count();
    if (!p || parent + 1 >= n || !tree->node(parent + 1)->firstChild()) return;
    const int depth = p->depth() + 1;
    uint32_t children = 0;
    bool ended = false;
    for (int32_t j = parent + 1; j < n && tree->node(j)->depth() == depth && !ended;) {
      ++children;
      ended = tree->node(j)->lastChild();
      for (++j; j < n && tree->node(j)->depth() > depth;) ++j;
      if (!ended && (j >= n || tree->node(j)->depth() != depth || tree->node(j)->firstChild())) return;  // damaged
    }
    if (!ended) return;
    if (children > capacity_) {
      byName_.reset(new (std::nothrow) Child[children]);
      size_.reset(new (std::nothrow) int32_t[children]);
      fenwick_.reset(new (std::nothrow) int32_t[children + 1]);
      capacity_ = byName_ && size_ && fenwick_ ? children : 0;
      if (!capacity_) return;
    }
    count_ = children;
    uint32_t r = 0;
    for (int32_t j = parent + 1; r < children; ++r) {
      const int32_t c = j;
      for (++j; j < n && tree->node(j)->depth() > depth;) ++j;
      std::memcpy(byName_[r].name, tree->node(c)->name, sizeof byName_[r].name);
      byName_[r].rank = r;
      size_[r] = j - c;
    }
    std::sort(byName_.get(), byName_.get() + count_, before);
    // Linear Fenwick set-up: each cell takes its own size, then passes its
    // sum on to the cell above it.
    for (uint32_t i = 1; i <= count_; ++i) fenwick_[i] = size_[i - 1];
    for (uint32_t i = 1; i <= count_; ++i)
      if (uint32_t up = i + (i & (~i + 1)); up <= count_) fenwick_[up] += fenwick_[i];
    fenwick_[0] = 0;
    parent_ = parent;
    key_ = key;
    usable_ = true;
  }
  // The nodes of the children before rank r, subtrees included.
  int32_t prefix(uint32_t r) const {
    int32_t sum = 0;
    for (uint32_t i = r; i > 0; i &= i - 1) sum += fenwick_[i];
    return sum;
  }
  void add(uint32_t r, int32_t delta) {
    for (uint32_t i = r + 1; i <= count_; i += i & (~i + 1)) fenwick_[i] += delta;
  }

  bool usable_ = false;
  int32_t parent_ = -1;
  std::string key_;
  std::unique_ptr<Child[]> byName_;
  std::unique_ptr<int32_t[]> size_, fenwick_;
  uint32_t count_ = 0, capacity_ = 0;
  int32_t lastNode_ = -1;
  uint32_t lastRank_ = 0;
};

struct Deletion {
  int32_t top;
  char topPath[DirTree::kPathBuffer];  // pathOf(top)
  PathBuf* topNames;                   // findPath's names of topPath
  ChildIndex children;
};
Deletion* deletion = nullptr;

int32_t nodeBelowTop(DirTree* tree, const char* full) {
  Deletion& d = *deletion;
  size_t n = std::strlen(d.topPath);
  if (std::strlen(full) < n || !startsWithNoCase(full, d.topPath, n)) return -2;
  PathBufPtr names = makePathBuf();
  if (!names || !tree->namesBelowBase(full, true, names.get()) || names->depth < d.topNames->depth) return -2;
  for (int k = 0; k < d.topNames->depth; ++k)
    if (std::strcmp(names->name(k), d.topNames->name(k)) != 0) return -2;
  char path[DirTree::kPathBuffer * 2];
  std::snprintf(path, sizeof path, "%s", d.topPath);
  for (int k = d.topNames->depth; k < names->depth; ++k) {
    std::strncat(path, names->name(k), sizeof path - std::strlen(path) - 2);
    std::strncat(path, "\\", 2);
  }
  int32_t current = d.top;
  if (names->depth > d.topNames->depth) {
    // The parent's names below the top, then the parent itself: the one of
    // the index when it is the same, else looked up from the top down.
    const int last = names->depth - 1;
    std::string key;
    for (int k = d.topNames->depth; k < last; ++k) (key += names->name(k)) += '\\';
    int32_t parent = d.children.parentFor(key);
    if (parent < 0) {
      parent = d.top;
      for (int k = d.topNames->depth; k < last && parent >= 0; ++k) parent = tree->childNamed(parent, names->name(k));
    }
    current = parent >= 0 ? d.children.find(tree, parent, key, names->name(last)) : -1;
  }
  return current > 0 && std::strlen(path) < DirTree::kPathBuffer && equalNoCase(path, full) ? current : -1;
}

int32_t nodeOfRemoved(DirTree* tree, const char* text) {
  char full[DirTree::kPathBuffer + 1];
  if (!text || !platform().fullPath(text, full)) return -1;
  size_t n = std::strlen(full);
  if (n == 0 || full[n - 1] != '\\') std::memcpy(full + n, "\\", 2);
  if (deletion) {
    int32_t below = nodeBelowTop(tree, full);
    if (below != -2) return below;
  }
  int32_t found = tree->findPath(full, false, true);
  if (found <= 0 || !equalNoCase(tree->pathOf(found), full)) return -1;
  return found;
}

// A log line naming directory `text` (a DOS path, or a bare name in the
// process's current directory): in the host view by its host path, from
// the tree (its node and the host view's root), so that the log asks
// nothing of the disk the deletion works on and redoes no layout.
void logDirectory(const AppState* app, const char* words, const char* text) {
  const HostLayout* layout = app && app->hostView ? app->hostLayout : nullptr;
  int32_t i = layout && logWindow && layout->madeFor == app->tree ? nodeOfRemoved(app->tree, text) : -1;
  char host[HostLayout::kRootName * 2];
  if (i <= 0 || !layout->pathOf(app->tree, i, host, sizeof host)) return logText(words, text);
  logWindow->write(words);
  logWindow->writeHost(host);
  kit().refreshPaced();
}

// deleteTree polls the platform's keyboard, the dialogs read the kit's. On a
// terminal both read the same input, and a key the platform fetched stays in
// its queue: it would count as waiting at every following file and never
// reach the box. Moved over to the kit, it is the box's first key, so Enter
// answers at once, as when one keyboard serves both.
void takePlatformKey() {
  Platform& p = platform();
  if (!p.keyWaiting()) return;
  uint16_t c = p.readWholeKey();
  uint16_t key;
  switch (c) {
    case 13:
      key = keyEnter;
      break;
    case 27:
      key = keyEsc;
      break;
    case 8:
      key = keyBackspace;
      break;
    case 9:
      key = keyTab;
      break;
    default:
      key = c;  // a character, or an extended key's scan code in the high byte
  }
  kit().pushBack(key);
}

// On a screen narrower than the log its lines are cut at the right, not at
// the left, where they say what happens to the directory.
const DialogPlace kLogPlace = {[](KitWindow* log, int cols, int rows) {
  int left = ((cols - 70) >> 1) - 1;
  log->move(left < 0 ? 0 : left, ((rows - 12) >> 1) - 1);
}};

void openLog() {
  if (logWindow) return;
  logWindow = placedDialog(&kLogPlace, 71, 12, "delete");
  if (!logWindow) return;
  logWindow->setBorder(0x07, 1);
  logWindow->setTitle("Delete");
  logWindow->fill(0x07);
  logWindow->show();
}

}  // namespace

void deleteQuestion(char* out, size_t size, long files, uint64_t bytes, long directories, const char* path,
                    long staying, long mountPoints, bool english) {
  if (!out || size == 0) return;
  // Bytes as an unsigned 64-bit sum: a signed or 32-bit figure would show a
  // negative or wrapped size for large trees right where the user decides.
  int n = english
              ? std::snprintf(out, size, "%ld file%s with %" PRIu64 " bytes in %ld director%s|would be deleted.|",
                              files, files == 1 ? "" : "s", bytes, directories, directories == 1 ? "y" : "ies")
              : std::snprintf(out, size,
                              "%ld Datei%s mit %" PRIu64 " Bytes in %ld Verzeichnis%s|w\x81rden gel\x94scht werden.|",
                              files, files == 1 ? "" : "en", bytes, directories, directories == 1 ? "" : "sen");
  size_t used = n < 0 ? 0 : static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
  if (mountPoints > 0) {
    n = english
            ? std::snprintf(out + used, size - used, "Of these, %ld stay%s because of %ld mount point%s.|", staying,
                            staying == 1 ? "s" : "", mountPoints, mountPoints == 1 ? "" : "s")
            : std::snprintf(out + used, size - used, "Davon %s %ld wegen %ld Einh\x84ngepunkt%s erhalten.|",
                            staying == 1 ? "bleibt" : "bleiben", staying, mountPoints, mountPoints == 1 ? "" : "en");
    used += n < 0 ? 0 : static_cast<size_t>(n) < size - used ? static_cast<size_t>(n) : size - used - 1;
  }
  if (bytes >= kMegabyte) {
    n = std::snprintf(out + used, size - used, " |                      %" PRIu64 ".%d MB| |", bytes / kMegabyte,
                      static_cast<int>((bytes % kMegabyte) * 10 / kMegabyte));
    used += n < 0 ? 0 : static_cast<size_t>(n) < size - used ? static_cast<size_t>(n) : size - used - 1;
  }
  std::snprintf(out + used, size - used, english ? "Directory:|%s" : "Verzeichnis:|%s", path ? path : "");
}

int16_t deleteProgress(int16_t event, const char* text, void* appState) {
  auto* app = static_cast<AppState*>(appState);
  switch (event) {
    case deleteStarted:
      openLog();
      return 0;
    case deletingFiles:
      logDirectory(app, kivText(app, "\nDateien ", "\nFiles "), text);
      return 0;
    case filesDeleted:
      logText(kivText(app, " gel\x94scht", " deleted"));
      return 0;
    case removingDirectory:
      logDirectory(app, kivText(app, "\nVerzeichnis ", "\nDirectory "), text);
      return 0;
    case directoryRemoved:
      if (app && app->tree) {
        int32_t i = nodeOfRemoved(app->tree, text);
        if (i > 0 && deletion && i == deletion->top) app->tree->putTailBack();
        if (i > 0) {
          const int32_t before = app->tree->count();
          app->currentNode = app->tree->removeSubtree(i);
          if (deletion) deletion->children.removed(i, before - app->tree->count());
        }
      }
      logText(kivText(app, " entfernt", " removed"));
      return 0;
    case keyPressed: {
      takePlatformKey();
      uint8_t frame = app ? app->colorFrame : 0x07;
      uint8_t cursor = app ? app->colorCursor : 0x70;
      return messageBox(kivText(app, "L\x94schen abbrechen?", "Stop deleting?"),
                        kivText(app, "  ja  | nein ", "  yes |  no  "), 0, frame, frame, cursor, hotSelect) == 0
                 ? 0
                 : 1;
    }
    case deleteFinished:
      KitWindow::destroy(logWindow);
      logWindow = nullptr;
      return 0;
    default:
      return 0;
  }
}

namespace {

// The confirmation box; true for "ja". The host view names the directory by
// its host path, cut at the front to fit the screen.
bool askToDelete(AppState* app, long files, uint64_t bytes, long directories, const char* path, long staying,
                 long mountPoints) {
  const char* buttons = kivText(app, "  ja  | nein ", "  yes |  no  ");
  char question[kDeleteQuestionSize];
  HostLayout* layout = app->hostView ? app->currentHostLayout() : nullptr;
  deleteQuestion(question, sizeof question, files, bytes, directories, layout ? "" : path, staying, mountPoints,
                 app->english);
  if (!layout)
    return messageBox(question, buttons, 1, app->colorFrame, app->colorFrame, app->colorCursor, hotSelect) == 0;
  char hostPath[HostLayout::kRootName * 2];
  char text[kDeleteQuestionSize * 3 + sizeof hostPath * 2] = {};
  layout->pathOf(app->tree, app->currentNode, hostPath, sizeof hostPath);
  hostMessageText(question, text, sizeof text);
  appendHostName(text, sizeof text, hostPath, kit().cols() - 4);
  return hostMessageBox(text, buttons, 1, app->colorFrame, app->colorFrame, app->colorCursor, hotSelect) == 0;
}

}  // namespace

bool Browser::deleteCurrent(KitWindow* window) {
  auto* app = static_cast<AppState*>(window->data());
  DirTree* tree = app ? app->tree : nullptr;
  if (!tree || app->currentNode <= 0 || !tree->node(app->currentNode)) return false;

  char path[DirTree::kPathBuffer];
  std::snprintf(path, sizeof path, "%s", tree->pathOf(app->currentNode));

  DiskSection section;
  DirWalkerPtr walker = makeDirWalker();
  if (!walker) return false;
  // An empty path (too long for pathOf) cannot be entered either.
  if (!path[0] || !walker->start(path)) {
    messageBox(kivText(app, "Fehler beim Verzeichniswechsel", "Error changing directory"), " Ok ", 0, app->colorFrame,
               app->colorFrame, app->colorCursor, hotSelect);
    return false;
  }
  // The count is one pass over the subtree: the platform keeps none of its
  // listings (and may read ahead); the deletion after it keeps them again.
  platform().keepListings(false);
  walker->setSort(0);
  walker->listFiles = true;
  walker->reportDirs = true;
  walker->reportDirsAfter = false;
  walker->recurse = true;
  walker->oneFileSystem = true;     // as the deletion walks
  walker->directoryDetail = false;  // only files carry bytes

  long files = 0;
  long directories = 1;
  uint64_t bytes = 0;
  // A mount point stays, and so do the directories holding it up to the
  // chosen one: `keptLevel` is the deepest level of the walk's current
  // chain of directories (0 = the chosen one) already counted as staying.
  long mountPoints = 0, staying = 0;
  int keptLevel = -1;
  notifyProgress(tree, scanStarted, nullptr);
  while (walker->next()) {
    // Paced: asking every entry would draw the whole screen every entry.
    if (kit().keyWaitingPaced()) break;
    const DirEntry* e = walker->current();
    if (e->attributes & attrDirectory) {
      notifyProgress(tree, scanDirectory, walker.get());
      ++directories;
      if (walker->mountPoint) {
        ++mountPoints;
        staying += 1 + walker->level - keptLevel;
        keptLevel = walker->level;
      } else if (keptLevel > walker->level) {
        keptLevel = walker->level;  // the walk goes on into another directory at the level below
      }
    } else {
      bytes += e->size;
      ++files;
    }
  }
  notifyProgress(tree, scanFinished, nullptr);
  platform().keepListings(true);

  bool result = false;
  if (kit().keyWaiting()) {
    kit().readKey();  // a key during the count cancels without a question
  } else {
    if (askToDelete(app, files, bytes, directories, path, staying, mountPoints)) {
      PathBufPtr target = makePathBuf();
      if (target && target->parseFull(path)) {
        Deletion d{app->currentNode, {}, nullptr, {}};
        PathBufPtr topNames = makePathBuf();
        std::snprintf(d.topPath, sizeof d.topPath, "%s", path);
        d.topNames = topNames.get();
        if (topNames && tree->namesBelowBase(path, true, topNames.get()) &&
            tree->findPath(path, false, true) == d.top && tree->setTailAside(d.top))
          deletion = &d;
        deleteTree(target.get(), deleteProgress, app);
        deletion = nullptr;
        tree->putTailBack();
        tree->relayoutLines();
        TreeView::setCurrent(app, app->currentNode);
        result = true;
      }
    }
  }
  return result;
}
