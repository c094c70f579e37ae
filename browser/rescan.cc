// Rescan of the current directory (F7, F8) and the scan window that shows
// the progress of every scan while the browser runs.
#include <algorithm>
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

// Host names kept in one growing buffer, each known by its place: its
// offset + 1, 0 standing for none.
class HostTexts {
 public:
  HostTexts() = default;
  HostTexts(const HostTexts&) = delete;
  HostTexts& operator=(const HostTexts&) = delete;
  ~HostTexts() { std::free(text_); }
  // Adds `host`, its place into `place`; false without memory.
  bool add(const char* host, uint32_t* place) {
    size_t h = std::strlen(host) + 1;
    if (used_ + h > room_) {
      size_t more = room_ ? room_ * 2 : 4096;
      while (more < used_ + h) more *= 2;
      auto* grown = static_cast<char*>(std::realloc(text_, more));
      if (!grown) return false;
      text_ = grown;
      room_ = more;
    }
    std::memcpy(text_ + used_, host, h);
    *place = static_cast<uint32_t>(used_) + 1;
    used_ += h;
    return true;
  }
  const char* at(uint32_t place) const { return place ? text_ + place - 1 : nullptr; }

 private:
  char* text_ = nullptr;
  size_t used_ = 0, room_ = 0;
};

// F8 below a directory that is not the root, the fast way: the walk's
// directories are kept in a list of their own as a scan appends them (each
// below the directory reported last one level up), and the tree takes the
// list in one edit at the end (DirTree::replaceSubtree). That is what
// dropping the subtree, putting its node back and inserting each directory
// below the node findPath gives for the directory holding it comes to, as
// long as findPath would find the node the list gives: the directory's own
// node for the first level (no sibling shares its name), and below it names
// that findPath's lookup gives back as they are (as insertChild keeps them;
// plain DOS characters), on paths well within their buffers. A directory
// that does not fit ends the list: the tree takes what came so far and the
// walk goes on one directory at a time.
class ReadAgain {
 public:
  // Whether node i's rescan can go so; see above.
  static bool fits(DirTree* tree, int32_t i) {
    const DirNode* x = tree->node(i);
    if (!x || i == 0 || tree->noLines || !tree->properTree() || !tree->linesLaidOut() || !plainName(x->name))
      return false;
    int32_t parent = tree->parentOf(i);
    for (int32_t c = tree->firstChildOf(parent); c >= 0;) {
      const DirNode* y = tree->node(c);
      if (c != i && compareNamesNoCase(y->name, x->name) == 0) return false;
      if (y->lastChild()) break;
      c = tree->nextAtDepth(c);
    }
    return true;
  }
  ReadAgain(DirTree* tree, int32_t i)
      : node_(i),
        depth_(tree->node(i)->depth()),
        room_(tree->nodes->capacity() -
              (tree->count() - static_cast<uint32_t>(tree->subtreeEnd(i) - static_cast<uint32_t>(i)) + 1)) {}
  ~ReadAgain() {
    std::free(list_);
    std::free(hostAt_);
  }
  // Keeps the walker's current directory; false when it does not fit.
  bool take(DirTree* tree, DirWalker* walker) {
    const DirEntry* e = walker->current();
    int level = walker->level;
    if (level < 0 || level > last_ + 1 || level >= DirWalker::kLevels) return false;
    if (count_ == 0 && !checked_) {
      // The directory the walk stands in at first is the node's: findPath
      // finds it from the walker's text.
      if (level != 0 || rescanHolderOf(tree, walker) != node_) return false;
      pathDepth_ = walker->path->depth;
      length_[0] = std::strlen(walker->directory());
      checked_ = true;
    }
    if (walker->path->depth != pathDepth_ + level) return false;
    char name[sizeof DirNode::name] = {};
    std::memcpy(name, e->name, sizeof e->name);
    size_t n = std::strlen(name);
    int depth = depth_ + 1 + level;
    if (!plainName(name) || depth >= DirTree::kDepths || length_[level] + n + 1 > kPathRoom || count_ >= room_)
      return false;
    // A sorted tree takes the list only with every name after the one
    // before it among its siblings, as the tree orders them (the walk's
    // order of names with "_" or "^" can differ): an out-of-order name ends
    // the list here, not after the whole walk.
    if (tree->sortMode && previous_[level] && compareNamesNoCase(list_[previous_[level] - 1].name, name) >= 0)
      return false;
    if (count_ == capacity_ && !grow()) return false;
    DirNode x{};
    std::memcpy(x.name, name, n);
    x.setDepth(depth);
    list_[count_] = x;
    previous_[level] = count_ + 1;
    if (level + 1 <= DirWalker::kLevels) previous_[level + 1] = 0;
    hostAt_[count_] = 0;
    const char* host = walker->currentHostName();
    if (host && std::strcmp(host, name) != 0 && !hosts_.add(host, &hostAt_[count_])) return false;
    ++count_;
    length_[level + 1] = length_[level] + n + 1;
    last_ = level;
    return true;
  }
  // The tree takes the list; the node put back. Laid out (`laidOut`) when
  // it went as one edit; else (a list the tree cannot take so, no memory)
  // the nodes were inserted one by one as the walk would have, and the
  // caller lays the tree out.
  int32_t finish(DirTree* tree, bool* laidOut) {
    int32_t j = tree->replaceSubtree(node_, list_, count_);
    *laidOut = j >= 0;
    if (j >= 0) {
      for (uint32_t k = 0; k < count_; ++k)
        if (hostAt_[k]) tree->setHostName(j + 1 + static_cast<int32_t>(k), hosts_.at(hostAt_[k]));
      return j;
    }
    j = putBack(tree, node_);
    int32_t holder[DirTree::kDepths + 1];
    std::fill(std::begin(holder), std::end(holder), -1);
    holder[depth_ + 1] = j;
    for (uint32_t k = 0; k < count_; ++k) {
      int d = list_[k].depth();
      int32_t h = holder[d], r = -1;
      char name[sizeof DirNode::name];
      std::memcpy(name, list_[k].name, sizeof name);
      if (h >= 0) {
        r = tree->insertChild(h, name);
        if (r < 0 && tree->node(h)->depth() + 1 < DirTree::kDepths) tree->incomplete = 1;
        if (r == h)
          r = tree->childNamed(h, name);  // there already: findPath finds that one
        else if (r >= 0 && hostAt_[k])
          tree->setHostName(r, hosts_.at(hostAt_[k]));
      }
      if (d + 1 <= DirTree::kDepths) holder[d + 1] = r;
    }
    return j;
  }
  // removeSubtree(i) and insertChild of its name below its parent, which
  // keeps i's host name; the node put back (or the parent, when a sibling
  // has the name).
  static int32_t putBack(DirTree* tree, int32_t i) {
    int32_t parent = tree->parentOf(i);
    char name[sizeof DirNode::name];
    std::memcpy(name, tree->node(i)->name, sizeof name);
    char host[DirTree::kHostName + 1] = {};
    if (tree->node(i)->host) std::snprintf(host, sizeof host, "%s", tree->hostNameOf(i));
    tree->removeSubtree(i);
    int32_t j = tree->insertChild(parent, name);
    if (j != parent && host[0]) tree->setHostName(j, host);
    return j;
  }

 private:
  // Paths stay this far below the 260 bytes of the lookup's buffers.
  static constexpr size_t kPathRoom = 200;
  // A name findPath's lookup gives back as it is: DOS characters in upper
  // case, at most 12.
  static bool plainName(const char* name) {
    size_t n = strnlen(name, sizeof DirNode::name);
    if (n == 0 || n > 12 || name[0] == '.') return false;
    for (size_t k = 0; k < n; ++k) {
      auto c = static_cast<unsigned char>(name[k]);
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("._-~!#$%&'()@^{}", c))) return false;
    }
    return true;
  }
  bool grow() {
    uint32_t more = capacity_ ? capacity_ * 2 : 1024;
    auto* list = static_cast<DirNode*>(std::realloc(list_, sizeof(DirNode) * more));
    if (list) list_ = list;
    auto* at = static_cast<uint32_t*>(std::realloc(hostAt_, sizeof(uint32_t) * more));
    if (at) hostAt_ = at;
    if (!list || !at) return false;
    capacity_ = more;
    return true;
  }

  int32_t node_;
  int depth_;
  uint32_t room_;  // new nodes the array takes
  DirNode* list_ = nullptr;
  uint32_t* hostAt_ = nullptr;  // per node: its host name's place in hosts_, 0 for none
  HostTexts hosts_;
  uint32_t count_ = 0, capacity_ = 0;
  int last_ = -1;                                   // the level of the directory taken last
  uint32_t previous_[DirWalker::kLevels + 1] = {};  // per level: the sibling taken last, + 1; 0 for none
  bool checked_ = false;
  int pathDepth_ = 0;
  size_t length_[DirWalker::kLevels + 1] = {};  // the directory text's length per level
};

const DialogPlace kScanPlace = {
    [](KitWindow* scan, int cols, int rows) { scan->move(((cols - 12) >> 1) - 1, ((rows - 6) >> 1) - 1); }};

// Gives node `i` the host name a walk met for it, where the node has none
// (it was just inserted, or an older F7 left it without): a host name equal
// to the DOS name is no change.
void learnWalkedHost(DirTree* tree, int32_t i, const char* host) {
  const DirNode* x = tree->node(i);
  if (x && !x->host && host && *host && std::strncmp(host, x->name, sizeof x->name) != 0) tree->setHostName(i, host);
}

// F7's names, gathered with their host names and inserted below the one
// directory as one move at the end.
class GatheredNames {
 public:
  GatheredNames() : names_(BlockArray::create(sizeof(Entry))) {}
  ~GatheredNames() { BlockArray::destroy(names_); }
  GatheredNames(const GatheredNames&) = delete;
  GatheredNames& operator=(const GatheredNames&) = delete;

  bool usable() const { return names_ != nullptr; }
  uint32_t count() const { return names_ ? names_->count : 0; }

  // False without memory: the caller inserts the name at once.
  bool put(const char* name, const char* host) {
    Entry e = {};
    std::memcpy(e.name, name, sizeof e.name);
    size_t n = host ? strnlen(host, DirTree::kHostName + 1) : 0;
    if (n > 0 && n <= DirTree::kHostName && std::strncmp(host, name, sizeof e.name) != 0 && !hosts_.add(host, &e.host))
      return false;
    return names_->put(names_->count, &e);
  }

  // Inserts the names below `holder`, all at once; one by one when the tree
  // cannot take them so (or without memory for the list). The children
  // then learn their host names.
  void insert(DirTree* tree, int32_t holder) {
    uint32_t n = count(), inserted = 0;
    bool refused = false;
    auto* names = static_cast<char(*)[sizeof DirNode::name]>(std::malloc(n * sizeof DirNode::name));
    for (uint32_t k = 0; names && k < n; ++k) std::memcpy(names[k], entry(k)->name, sizeof DirNode::name);
    if (names && tree->insertChildren(holder, names, n, &inserted, &refused)) {
      if (refused && tree->node(holder)->depth() + 1 < DirTree::kDepths) tree->incomplete = 1;
      learnHosts(tree, holder);
    } else {
      for (uint32_t k = 0; k < n; ++k) {
        char name[sizeof DirNode::name];
        std::memcpy(name, entry(k)->name, sizeof name);
        int32_t made = tree->insertChild(holder, name);
        if (made < 0 && tree->node(holder)->depth() + 1 < DirTree::kDepths) tree->incomplete = 1;
        if (made >= 0 && made != holder) learnWalkedHost(tree, made, hostOf(k));
      }
    }
    std::free(names);
  }

 private:
  struct Entry {
    char name[sizeof DirNode::name];
    uint32_t host;  // the host name's place in hosts_; 0: the host name is the DOS name
  };
  Entry* entry(uint32_t k) const { return static_cast<Entry*>(names_->element(k)); }
  const char* hostOf(uint32_t k) const { return hosts_.at(entry(k)->host); }

  // The children of `holder` without a host name find theirs among the
  // gathered names by their DOS names (which are unique in a directory).
  void learnHosts(DirTree* tree, int32_t holder) {
    uint32_t n = count(), withHost = 0;
    auto* order = static_cast<uint32_t*>(std::malloc((n ? n : 1) * sizeof(uint32_t)));
    if (!order) return;
    for (uint32_t k = 0; k < n; ++k)
      if (entry(k)->host) order[withHost++] = k;
    auto less = [this](uint32_t a, uint32_t b) {
      return std::strncmp(entry(a)->name, entry(b)->name, sizeof DirNode::name) < 0;
    };
    std::sort(order, order + withHost, less);
    for (int32_t c = withHost ? tree->firstChildOf(holder) : -1; c >= 0; c = tree->nextAtDepth(c)) {
      const DirNode* child = tree->node(c);
      if (!child->host) {
        uint32_t lo = 0, hi = withHost;
        while (lo < hi) {
          uint32_t mid = (lo + hi) / 2;
          if (std::strncmp(entry(order[mid])->name, child->name, sizeof DirNode::name) < 0)
            lo = mid + 1;
          else
            hi = mid;
        }
        if (lo < withHost && std::strncmp(entry(order[lo])->name, child->name, sizeof DirNode::name) == 0)
          learnWalkedHost(tree, c, hostOf(order[lo]));
      }
      if (child->lastChild()) break;
    }
    std::free(order);
  }

  BlockArray* names_;
  HostTexts hosts_;
};

}  // namespace

void showIncomplete(bool english) {
  messageBox(english ? DirTree::kIncompleteTextEnglish : DirTree::kIncompleteText, " Ok ", 0, 0x07, 0x07, 0x70,
             hotConfirm);
}

namespace {

// The scan window's line of a directory: its DOS name, or in the host view
// its host name, the end of one wider than the window's 12 cells after "…".
void showScanned(DirTree* tree, DirWalker* walker, bool host) {
  const char* name = host ? scanDirectoryHostName(tree, walker) : scanDirectoryName(tree, walker);
  if (!scanWindow || !name) return;
  scanWindow->write("\n");
  if (host) {
    char line[DirTree::kHostName + 8] = {};
    appendHostName(line, sizeof line, name, 12);
    scanWindow->writeHost(line);
  } else {
    scanWindow->write(name);
  }
  kit().refreshPaced();
}

int16_t scanProgressIn(DirTree* tree, int16_t event, DirWalker* walker, bool english, bool host = false) {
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
      showScanned(tree, walker, host);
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

namespace {

int16_t scanProgressHost(DirTree* tree, int16_t event, DirWalker* walker) {
  return scanProgressIn(tree, event, walker, false, true);
}

int16_t scanProgressHostEnglish(DirTree* tree, int16_t event, DirWalker* walker) {
  return scanProgressIn(tree, event, walker, true, true);
}

}  // namespace

ProgressFn scanProgressFor(bool english, bool hostView) {
  if (hostView) return english ? scanProgressHostEnglish : scanProgressHost;
  return english ? scanProgressEnglish : scanProgress;
}

bool Browser::rescanDirectory(KitWindow* window, bool withSubdirectories) {
  auto* app = static_cast<AppState*>(window->data());
  DirTree* tree = app->tree;
  if (!tree || !tree->node(app->currentNode)) return false;

  DiskSection section;
  char kept[DirTree::kPathBuffer];
  std::snprintf(kept, sizeof kept, "%s", tree->pathOf(app->currentNode));

  int32_t parent = tree->parentOf(app->currentNode);
  bool subtree = withSubdirectories && parent >= 0;
  DirWalkerPtr walker = makeDirWalker();
  if (walker) platform().keepListings(false);  // one pass: nothing is kept (and it may read ahead)
  bool started = walker && walker->start(kept);
  std::unique_ptr<ReadAgain> again;
  if (subtree && started && ReadAgain::fits(tree, app->currentNode))
    again.reset(new (std::nothrow) ReadAgain(tree, app->currentNode));
  int32_t reinserted = -1;
  // Otherwise the directory keeps a node of its own, without children,
  // under the same parent; the walk below fills it again. The lines are
  // laid out once, after the walk: in between nothing draws, and the
  // cursor is set again at the end.
  if (subtree && !again) reinserted = ReadAgain::putBack(tree, app->currentNode);

  bool laidOut = false;
  if (walker) {
    // A walk that starts in the directory inserts only below its node, in
    // pre-order: with the nodes after that subtree set aside, each lands at
    // the end of the array. (A walk that cannot enter it walks nothing.)
    bool aside = started && reinserted >= 0 && tree->setTailAside(reinserted);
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
    std::unique_ptr<GatheredNames> gathered(!withSubdirectories ? new (std::nothrow) GatheredNames : nullptr);
    if (gathered && !gathered->usable()) gathered.reset();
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
      if (again) {
        if (again->take(tree, walker.get())) continue;
        // One the list cannot take: what came so far goes into the tree,
        // and the rest one by one.
        reinserted = again->finish(tree, &laidOut);
        again.reset();
        laidOut = false;
        aside = tree->setTailAside(reinserted);
      }
      // Without subdirectories every entry lies in the one directory.
      int32_t holder = gathered && gathered->count() ? gatheredHolder
                       : known                       ? known->of(tree, walker.get())
                                                     : rescanHolderOf(tree, walker.get());
      if (holder < 0) continue;
      char name[sizeof DirNode::name] = {};
      std::memcpy(name, e->name, sizeof e->name);
      if (gathered && gathered->put(name, walker->currentHostName())) {
        gatheredHolder = holder;
        continue;
      }
      // A full array (or no memory for the shift) leaves the directory out;
      // a child below the deepest layout depth is refused by design.
      bool indexed = tree->navigationUsable();
      int32_t made = tree->insertChild(holder, name);
      if (made < 0 && tree->node(holder)->depth() + 1 < DirTree::kDepths) tree->incomplete = 1;
      // F8 reads the subtree as a scan does, host names included; F7 gives
      // them to the directories it adds.
      if (made >= 0 && made != holder) {
        if (withSubdirectories)
          tree->setHostName(made, walker->currentHostName());
        else
          learnWalkedHost(tree, made, walker->currentHostName());
      }
      // A node inserted in the middle (a new directory somewhere in the
      // tree of an F8 on the root) moved every node after it, which costs a
      // pass over them anyway; one more makes the index again, so that the
      // look-ups of the rest of the walk do not scan the tree.
      if (indexed && !tree->navigationUsable()) tree->indexNavigation();
    }
    if (again) reinserted = again->finish(tree, &laidOut);
    if (gathered && gathered->count()) gathered->insert(tree, gatheredHolder);
    gathered.reset();
    if (aside) tree->putTailBack();
    if (!laidOut) tree->relayout();
    laidOut = true;
    walker.reset();
    platform().keepListings(true);
    section.leave();
    notifyProgress(tree, scanFinished, nullptr);
  }
  if (!laidOut) tree->relayout();  // no walker
  section.leave();

  // Searched with the base path, as the kept path was composed with it;
  // the directory's own node, put back at the end of its parent, is where
  // a search from node 0 ends (searchAt finds it without that walk).
  int32_t j = reinserted >= 0 ? tree->searchAt(kept, reinserted, true) : tree->search(kept, 0, true);
  TreeView::setCurrent(app, j >= 0 ? j : 0);
  TreeView::center(app, window->rows());
  return true;
}
