// The incremental refresh of a DirTree (DirTree::refresh): every old
// directory's stamp first, all at once, then only the directories whose
// record does not vouch for their children are opened and read. The
// records themselves are in tree_stamps.cc.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/critical_error.h"
#include "platform/dos_limits.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "tree/dir_tree.h"
#include "tree/stamp_records.h"
#include "walk/dir_walker.h"

using namespace stamp_records;

namespace {

struct Name {
  char text[13];
  uint32_t host;   // DirNode::host of the listed entry's host name
  int32_t old;     // index of the node of that name in the old tree, or -1
  uint32_t order;  // place in the listing, or among the old children
};

bool byText(const Name& a, const Name& b) { return std::strcmp(a.text, b.text) < 0; }
bool byOrder(const Name& a, const Name& b) { return a.order < b.order; }

void notify(DirTree* tree, int16_t event) {
  if (tree->progressOn && tree->progress) tree->progress(tree, event, nullptr);
}

void discardKey() {
  if (platform().readKey() == 0 && platform().keyWaiting()) platform().readKey();
}

struct Refresh {
  DirTree* tree = nullptr;
  const StampTable* table = nullptr;
  int sortMode = 0;
  uint64_t settings = 0;
  uint32_t* ends = nullptr;  // end of each old node's subtree
  BlockArray* out = nullptr;
  Grow<DirStamp> outStamps;
  char path[kMaxPath + 2] = {};
  bool failed = false;
  bool overflow = false;  // the node array is full
  bool relisted = false;

  // The host name of the entry a search has just returned, kept in the
  // tree's host-name text: DirNode::host (0 when it is the DOS name).
  uint32_t keepHost(const FindData* data) {
    const char* host = platform().findHostName(data);
    if (!host || std::strcmp(host, data->name) == 0) return 0;
    size_t n = strnlen(host, DirTree::kHostName + 1);
    if (n == 0 || n > DirTree::kHostName || !tree->reserveHostText(n + 1)) return 0;
    std::memcpy(tree->hostText + tree->hostUsed, host, n);
    tree->hostText[tree->hostUsed + n] = 0;
    uint32_t at = tree->hostUsed + 1;
    tree->hostUsed += static_cast<uint32_t>(n + 1);
    return at;
  }

  const char* hostNameOf(uint32_t host, const char* name) const { return host ? tree->hostText + host - 1 : name; }

  // Shows the directory in the progress and lets a key end the refresh.
  void step(const char* name, const char* host) {
    if (!tree->progressOn || !tree->progress) return;
    tree->progressName = name;
    tree->progressHostName = host;
    tree->progress(tree, scanDirectory, nullptr);
    tree->progressName = tree->progressHostName = nullptr;
    if (platform().keyWaiting()) {
      discardKey();
      if (tree->progress(tree, scanKeyPressed, nullptr)) failed = true;
    }
  }

  bool emit(const char* name, int depth, bool first, bool last, const DirStamp& s, uint32_t host) {
    if (failed) return false;
    if (out->count >= out->capacity()) return failed = overflow = true, false;
    DirNode n{};
    std::memcpy(n.name, name, strnlen(name, 12));
    n.setDepth(depth);
    n.setFirstChild(first);
    n.setLastChild(last);
    n.host = host;
    if (!out->put(out->count, &n) || !outStamps.push(s)) return failed = true, false;
    step(n.name, hostNameOf(host, n.name));
    return true;
  }

  // The subdirectories of open directory `dir` in listing order, or sorted.
  bool list(int dir, Grow<Name>* names) {
    FindData data{};
    for (int r = platform().findFirstIn(dir, kListAttributes, &data, FindDetail::typesOnly); r == dosOk;
         r = platform().findNext(&data)) {
      if (!(data.attribute & attrDirectory) || std::strcmp(data.name, ".") == 0 || std::strcmp(data.name, "..") == 0)
        continue;
      if (matchesSkipPatterns(tree->skipPatterns, &data)) continue;
      Name n{};
      std::memcpy(n.text, data.name, sizeof n.text);
      n.text[12] = 0;
      n.old = -1;
      n.order = names->count;
      n.host = keepHost(&data);
      if (!names->push(n)) {
        platform().findClose(&data);
        return failed = true, false;
      }
    }
    platform().findClose(&data);
    if (sortMode == 1) std::sort(names->data, names->data + names->count, byText);
    return true;
  }

  // Enters child `name` of the directory in `path`: false when the path
  // does not fit (the directory is then not listed, as a scan cannot).
  bool enter(size_t length, const char* name) {
    size_t n = std::strlen(name);
    if (length + n + 1 > kMaxPath) return false;
    std::memcpy(path + length, name, n);
    path[length + n] = '\\';
    path[length + n + 1] = 0;
    return true;
  }

  // A directory the old tree does not hold, walked whole: opened inside
  // `parent` by its host name. One that cannot be opened stays without
  // children, as a scan leaves a directory it cannot enter.
  void walkNew(const char* name, uint32_t host, int depth, bool first, bool last, bool fits, int parent) {
    DirStamp s = kUnknown;
    int own = -1;
    if (fits && depth < kListedBelow && platform().openChild(parent, hostNameOf(host, name), &s, &own) != dosOk)
      s = kUnknown;
    if (emit(name, depth, first, last, s, host) && own >= 0) {
      Grow<Name> names;
      if (list(own, &names)) {
        const size_t here = std::strlen(path);
        for (uint32_t k = 0; k < names.count && !failed; ++k) {
          bool childFits = enter(here, names.data[k].text);
          walkNew(names.data[k].text, names.data[k].host, depth + 1, k == 0, k + 1 == names.count, childFits, own);
          path[here] = 0;
        }
      }
    }
    platform().closeDirectory(own);
  }

  // The stamps of the old nodes, taken all at once (Platform::childStamps)
  // before the walk: node i's stamp and the platform's answer.
  const DirStamp* stamps = nullptr;
  const int* results = nullptr;
  // The directories along the walk's way down, by depth below the base:
  // the host name of each, and its handle once one was needed (-1 before).
  struct Level {
    const char* host;
    int handle;
  } levels[72] = {};

  // The open directory at depth `depth` on the way down, opened (inside
  // the one above it) when first needed; -1 when it cannot be.
  int handleAt(int depth) {
    Level& l = levels[depth];
    if (l.handle < 0 && depth > 0) {
      int above = handleAt(depth - 1);
      // Its stamp is known: the platform need look nothing up yet.
      if (above >= 0 && platform().openChild(above, l.host, nullptr, &l.handle) != dosOk) l.handle = -1;
    }
    return l.handle;
  }

  // Old node i, below the directory at depth - 1. `host`: the host name a
  // listing just gave it, or (~0) none, when the old node's own is kept.
  // False when it is no directory there: the listing that vouched for it
  // is out of date.
  bool visitOld(int32_t i, int depth, uint64_t key, bool first, bool last, bool fits, uint32_t host = ~0u) {
    const DirNode* x = tree->node(i);
    DirStamp s = stamps[i];
    int r = results[i];
    char name[13];
    std::memcpy(name, x->name, sizeof name);
    name[12] = 0;
    if (host == ~0u) {
      host = x->host;
    } else if (std::strcmp(hostNameOf(host, name), hostNameOf(x->host, name)) != 0) {
      // Listed under another host name (its case changed, say): stamped by that.
      int above = handleAt(depth - 1);
      r = above < 0 ? dosPathNotFound : platform().childStamp(above, hostNameOf(host, name), &s);
    }
    if (!fits || depth >= kListedBelow) return emit(name, depth, first, last, kUnknown, host), true;
    if (r != dosOk) return false;
    visitStamped(i, depth, key, first, last, s, host);
    return true;
  }

  // Old node i with its stamp `s` now.
  void visitStamped(int32_t i, int depth, uint64_t key, bool first, bool last, const DirStamp& s, uint32_t host) {
    char name[13];
    std::memcpy(name, tree->node(i)->name, sizeof name);
    name[12] = 0;
    levels[depth] = {hostNameOf(host, name), depth == 0 ? levels[0].handle : -1};
    const size_t here = std::strlen(path);
    uint64_t children = kOffset;
    uint32_t oldCount = 0;
    bool vouched = true;  // every old child is a directory where the tree has it
    for (uint32_t c = static_cast<uint32_t>(i) + 1; c < ends[i]; c = ends[c], ++oldCount) {
      children = feedChild(children, tree, tree->node(static_cast<int32_t>(c)));
      if (results[c] != dosOk) vouched = false;
    }
    uint64_t check = checkOf(children, s, settings);
    if (vouched && check && table->find(key) == check) {
      if (emit(name, depth, first, last, s, host)) {
        uint32_t k = 0;
        for (uint32_t c = static_cast<uint32_t>(i) + 1; c < ends[i] && !failed; c = ends[c], ++k) {
          const char* childName = tree->node(static_cast<int32_t>(c))->name;
          bool childFits = enter(here, childName);
          visitOld(static_cast<int32_t>(c), depth + 1, childKey(key, childName), k == 0, k + 1 == oldCount, childFits);
          path[here] = 0;
        }
      }
      leave(depth);
      return;
    }
    relist(i, depth, key, first, last, s, host);
    leave(depth);
  }

  // Old node i read again: its listed children paired with the old ones.
  void relist(int32_t i, int depth, uint64_t key, bool first, bool last, const DirStamp& s, uint32_t host) {
    char name[13];
    std::memcpy(name, tree->node(i)->name, sizeof name);
    name[12] = 0;
    const size_t here = std::strlen(path);
    relisted = true;
    const int own = handleAt(depth);
    Grow<Name> listed, old;
    if (own >= 0 && !list(own, &listed)) return;
    for (uint32_t c = static_cast<uint32_t>(i) + 1; c < ends[i]; c = ends[c]) {
      Name n{};
      std::memcpy(n.text, tree->node(static_cast<int32_t>(c))->name, 13);
      n.text[12] = 0;
      n.old = static_cast<int32_t>(c);
      n.order = old.count;
      if (!old.push(n)) return void(failed = true);
    }
    // Pair listed names with old children of the same name.
    if (sortMode != 1) std::sort(listed.data, listed.data + listed.count, byText);
    std::sort(old.data, old.data + old.count, byText);
    uint32_t a = 0, b = 0;
    while (a < listed.count && b < old.count) {
      int r = std::strcmp(listed.data[a].text, old.data[b].text);
      if (r == 0) {
        listed.data[a++].old = old.data[b].old;
        old.data[b++].old = -2;  // kept
      } else if (r < 0) {
        ++a;
      } else {
        old.data[b++].old = -1;  // gone
      }
    }
    while (b < old.count) old.data[b++].old = -1;
    Grow<Name> order;
    if (sortMode == 1) {
      for (uint32_t k = 0; k < listed.count; ++k)
        if (!order.push(listed.data[k])) return void(failed = true);
    } else {
      // Known children keep their order; new ones follow in listing order.
      std::sort(old.data, old.data + old.count, byOrder);
      std::sort(listed.data, listed.data + listed.count, byOrder);
      Grow<Name> known;
      for (uint32_t k = 0; k < listed.count; ++k)
        if (listed.data[k].old >= 0 && !known.push(listed.data[k])) return void(failed = true);
      std::sort(known.data, known.data + known.count, [](const Name& p, const Name& q) { return p.old < q.old; });
      for (uint32_t k = 0; k < known.count; ++k)
        if (!order.push(known.data[k])) return void(failed = true);
      for (uint32_t k = 0; k < listed.count; ++k)
        if (listed.data[k].old < 0 && !order.push(listed.data[k])) return void(failed = true);
    }
    if (emit(name, depth, first, last, s, host)) {
      for (uint32_t k = 0; k < order.count && !failed; ++k) {
        const Name& n = order.data[k];
        bool childFits = enter(here, n.text);
        bool firstChild = k == 0, lastChild = k + 1 == order.count;
        // A listed directory that cannot be stamped stays without children,
        // as a scan leaves one it cannot enter.
        if (n.old < 0 || !visitOld(n.old, depth + 1, childKey(key, n.text), firstChild, lastChild, childFits, n.host))
          walkNew(n.text, n.host, depth + 1, firstChild, lastChild, childFits, own);
        path[here] = 0;
      }
    }
  }

  // The walk leaves the directory at `depth`: its handle is closed.
  void leave(int depth) {
    if (depth > 0) platform().closeDirectory(levels[depth].handle);
    levels[depth].handle = -1;
  }
};

// The end of every node's subtree (the index after its last descendant).
uint32_t* subtreeEnds(const DirTree* tree) {
  const int32_t n = tree->count();
  auto* ends = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (n ? static_cast<size_t>(n) : 1)));
  if (!ends) return nullptr;
  int32_t stack[70];
  int top = -1;
  for (int32_t j = 0; j < n; ++j) {
    int d = tree->node(j)->depth();
    while (top >= 0 && tree->node(stack[top])->depth() >= d) ends[stack[top--]] = static_cast<uint32_t>(j);
    if (top + 1 < 70)
      stack[++top] = j;
    else
      ends[j] = static_cast<uint32_t>(j + 1);
  }
  while (top >= 0) ends[stack[top--]] = static_cast<uint32_t>(n);
  return ends;
}

bool sameNodes(const DirTree* tree, const BlockArray* other) {
  if (static_cast<uint32_t>(tree->count()) != other->count) return false;
  auto* o = const_cast<BlockArray*>(other);
  for (int32_t i = 0; i < tree->count(); ++i) {
    const DirNode* a = tree->node(i);
    const auto* b = static_cast<const DirNode*>(o->element(static_cast<uint32_t>(i)));
    if (a->flags != b->flags || std::strncmp(a->name, b->name, sizeof a->name) != 0) return false;
    const char* hostA = a->host ? tree->hostText + a->host - 1 : "";
    const char* hostB = b->host ? tree->hostText + b->host - 1 : "";
    if (std::strcmp(hostA, hostB) != 0) return false;
  }
  return true;
}

}  // namespace

bool DirTree::refresh(char letter, const char* base, const char* treeFileDirectory) {
  if (count() == 0 || !base) return build(letter, base);
  if (!setBasePath(base)) return false;
  DiskSection section;
  // A base path that cannot be opened: the scan leaves the root alone.
  DirStamp rootStamp;
  int root = -1;
  if (platform().openDirectory(basePath, &rootStamp, &root) != dosOk) return build(letter, base);
  StampTable table;
  if (stamps) {
    if (table.make(stampCount)) {
      for (uint32_t k = 0; k < stampCount; ++k) table.add(stamps[k]);
    }
  } else {
    char path[kMaxPath + 1];
    if (stampPath(treeFileDirectory, this, letter, path)) readStampFile(path, &table);
  }
  Refresh r;
  r.tree = this;
  r.table = &table;
  r.sortMode = sortMode;
  r.settings = settingsOf(this);
  r.ends = subtreeEnds(this);
  r.out = BlockArray::create(sizeof(DirNode));
  // Every old directory's stamp first, all at once: the walk then asks
  // the disk only about directories that changed.
  const uint32_t n = static_cast<uint32_t>(count());
  auto* seen = static_cast<DirStamp*>(std::malloc(sizeof(DirStamp) * n));
  auto* results = static_cast<int*>(std::malloc(sizeof(int) * n));
  auto* depths = static_cast<uint8_t*>(std::malloc(n));
  auto* names = static_cast<const char**>(std::malloc(sizeof(const char*) * n));
  bool ok = r.ends && r.out && seen && results && depths && names;
  if (ok) notify(this, 1);
  if (ok) {
    const int rootDepth = node(0)->depth();
    for (uint32_t k = 1; k < n; ++k) {
      const DirNode* x = node(static_cast<int32_t>(k));
      depths[k - 1] = static_cast<uint8_t>(std::max(0, x->depth() - rootDepth));
      names[k - 1] = x->host ? hostText + x->host - 1 : x->name;
    }
    seen[0] = rootStamp;
    results[0] = dosOk;
    platform().childStamps(root, n - 1, depths, names, seen + 1, results + 1);
    r.stamps = seen;
    r.results = results;
  }
  std::free(depths);
  std::free(names);
  if (ok) {
    r.out->limit = nodes->limit;
    std::strcpy(r.path, basePath);
    char rootName[3] = {dosUpper(letter), ':', 0};
    r.levels[0].handle = root;
    r.visitStamped(0, 0, rootKey(basePath), true, true, rootStamp, node(0)->host);
    // The root's name is the slot letter, whatever the tree held.
    if (!r.failed && r.out->count) std::memcpy(static_cast<DirNode*>(r.out->element(0))->name, rootName, 3);
    ok = !r.failed;
    notify(this, 3);
  }
  std::free(r.ends);
  std::free(seen);
  std::free(results);
  platform().closeDirectory(root);
  if (!ok) {
    BlockArray::destroy(r.out);
    section.leave();
    // A full array: the scan keeps what fits and says the tree is incomplete.
    return r.overflow ? build(letter, base) : false;
  }
  const bool same = sameNodes(this, r.out);
  r.out->compare = nodes->compare;
  BlockArray::destroy(nodes);
  nodes = r.out;
  const bool hadChanged = stampsChanged;
  takeStamps(r.outStamps.data);
  stampsChanged = hadChanged || r.relisted || !stamps;
  clearNameWidths();
  for (int32_t i = 0; i < count(); ++i) {
    const DirNode* x = node(i);
    auto width = static_cast<uint16_t>(std::strlen(x->name));
    if (x->depth() < kDepths && nameWidth[x->depth()] < width) nameWidth[x->depth()] = width;
  }
  cachedLine = -1;
  layoutColumns();
  layoutLines();
  driveLetter = dosUpper(letter);
  incomplete = 0;
  if (!same) modified = 1;
  return true;
}
