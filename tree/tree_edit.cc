// Edits of a DirTree: finding and inserting paths, inserting children,
// renaming and removing subtrees. None of them touches the disk or the
// layout; callers relayout afterwards (see dir_tree.h). The search is in
// tree_search.cc.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/path_buf.h"
#include "platform/dos_names.h"
#include "tree/dir_tree.h"
#include "tree/tree_navigation.h"

namespace {

constexpr int kMaxDepth = DirTree::kDepths - 1;  // deepest node an edit may create
constexpr int kNameLength = 12;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Cuts to 12 characters and upper-cases, in the caller's buffer.
void normaliseName(char* name) {
  if (std::strlen(name) > kNameLength) name[kNameLength] = 0;
  dosUpperInPlace(name);
}

}  // namespace

int compareNamesNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca != cb) {
      auto la = static_cast<unsigned char>(lower(ca));
      auto lb = static_cast<unsigned char>(lower(cb));
      if (la != lb) return la < lb ? -1 : 1;
    } else if (!ca) {
      return 0;
    }
  }
}

bool DirTree::namesBelowBase(const char* path, bool stripBase, PathBuf* names) const {
  const char* rest = path;
  if (stripBase && basePath) {
    // The base path without its final "\" must be followed by "\" or the
    // end, so C:\WORK\ strips C:\WORK\SUB and C:\WORK but not C:\WORKX.
    size_t n = std::strlen(basePath);
    if (n && basePath[n - 1] == '\\') --n;
    if (std::strlen(path) >= n && startsWithNoCase(path, basePath, n) && (path[n] == '\\' || path[n] == 0))
      rest = path[n] ? path + n : "\\";
  }
  return names->parseFull(rest);
}

int32_t DirTree::childNamed(int32_t parent, const char* name) const {
  for (int32_t c = firstChildOf(parent); c >= 0;) {
    const DirNode* child = node(c);
    if (std::strcmp(child->name, name) == 0) return c;
    if (child->lastChild()) break;
    c = nextAtDepth(c);
    if (c >= 0 && node(c)->firstChild()) break;  // damaged list: another parent's children
  }
  return -1;
}

int32_t DirTree::findPath(const char* path, bool insertMissing, bool stripBase) {
  if (!path || count() == 0) return -1;
  PathBufPtr names = makePathBuf();
  if (!names) return 0;
  int32_t current = 0;
  if (!namesBelowBase(path, stripBase, names.get())) return current;
  int k = 0;
  for (; k < names->depth; ++k) {
    int32_t found = childNamed(current, names->name(k));
    if (found < 0) break;
    current = found;
  }
  if (k < names->depth && insertMissing) {
    bool inserted = false;
    for (; k < names->depth; ++k) {
      char name[kNameLength + 2] = {};
      std::strncpy(name, names->name(k), kNameLength);
      int32_t child = insertChild(current, name);
      if (child < 0 || child == current) break;
      current = child;
      inserted = true;
      learnHostName(child);  // as a scan would have found it
    }
    if (inserted) relayout();
  }
  return current;
}

// Refuses (-1) a child deeper than 34, which the per-depth layout arrays could
// not hold, and a child of a full array.
int32_t DirTree::insertChild(int32_t parent, char* name) {
  const DirNode* p = node(parent);
  if (!p || !name) return -1;
  normaliseName(name);
  int depth = p->depth() + 1;
  if (depth > kMaxDepth || static_cast<uint32_t>(count()) >= nodes->capacity()) return -1;

  DirNode fresh{};
  std::memcpy(fresh.name, name, std::strlen(name));
  fresh.setDepth(depth);
  int32_t place;
  // The flag the new node takes over from a sibling is moved only once the
  // insertion has succeeded: a shift that fails for lack of memory must
  // leave a sibling list that still has its first and last child.
  int32_t loseFirst = -1, loseLast = -1;
  int32_t first = firstChildOf(parent);
  if (first < 0) {
    fresh.setFirstChild(true);
    fresh.setLastChild(true);
    place = parent + 1;
  } else {
    int32_t last = -1, greater = -1;
    for (int32_t c = first; c >= 0; c = nextAtDepth(c)) {
      const DirNode* child = node(c);
      if (child->depth() != depth || (c != first && child->firstChild())) return -1;
      if (compareNamesNoCase(child->name, name) == 0) return parent;
      if (greater < 0 && compareNamesNoCase(child->name, name) > 0) greater = c;
      if (child->lastChild()) {
        last = c;
        break;
      }
    }
    if (last < 0) return -1;  // the list never ends: the children cannot be walked
    if (sortMode != 0 && greater >= 0) {
      place = greater;
      if (greater == first) {
        loseFirst = greater + 1;  // where it stands after the shift
        fresh.setFirstChild(true);
      }
    } else {
      // After the last child's descendants: down the last children of the
      // last child's subtree.
      int32_t end = last;
      for (int32_t c = firstChildOf(end); c >= 0; c = firstChildOf(end)) {
        end = lastSiblingOf(c);
        if (end < 0) return -1;
      }
      place = end + 1;
      loseLast = last;  // before the place: the shift does not move it
      fresh.setLastChild(true);
    }
  }
  uint32_t before = nodes->count;
  // A node appended at the end (as a rescan's walk appends them to a
  // subtree set at the end, setTailAside) keeps the navigation index.
  bool appended = static_cast<uint32_t>(place) == before, indexed = appended && navigationUsable();
  nodes->insertAt(static_cast<uint32_t>(place), &fresh);
  cachedLine = -1;
  if (nodes->count == before) return -1;  // no memory for the shift
  if (loseFirst >= 0) node(loseFirst)->setFirstChild(false);
  if (loseLast >= 0) node(loseLast)->setLastChild(false);
  extendNavigation(this, indexed);
  size_t n = std::strlen(fresh.name);
  if (nameWidth[depth] < n) nameWidth[depth] = static_cast<uint16_t>(n);
  modified = 1;
  return place;
}

namespace {

// A name in a children list, for finding the names that differ only in the
// case of A-Z: `key` is the name with A-Z lowered; `order` the place of a
// new name (-1 for a child that is there already).
struct ChildKey {
  char key[sizeof DirNode::name];
  int32_t order;
};

int compareChildKeys(const void* a, const void* b, const BlockArray*) {
  auto* x = static_cast<const ChildKey*>(a);
  auto* y = static_cast<const ChildKey*>(b);
  int r = std::strcmp(x->key, y->key);
  if (r) return r;
  return x->order < y->order ? -1 : x->order > y->order ? 1 : 0;
}

// A name with A-Z lowered, as compareNamesNoCase compares it.
struct Lowered {
  char text[sizeof DirNode::name];
};
Lowered lowered(const char* name) {
  Lowered l{};
  for (size_t i = 0; i < sizeof l.text - 1 && name[i]; ++i) l.text[i] = lower(name[i]);
  return l;
}

bool addKey(BlockArray* keys, const char* name, int32_t order) {
  ChildKey k{};
  for (size_t i = 0; i < sizeof k.key - 1 && name[i]; ++i) k.key[i] = lower(name[i]);
  k.order = order;
  return keys->put(keys->count, &k) != nullptr;
}

}  // namespace

// The names insertChild takes (those not equal, but for the case of A-Z, to
// a child or an earlier name) are the same in both orders; only their places
// differ. With sortMode 0 each goes after the last child's descendants and
// becomes the last child, so they follow the old children as one run. In a
// sorted tree each goes before the first child that compares greater; when
// the children are in order already (strictly, as insertChild keeps them)
// the list stays in order after every insertion, so the result is the merge
// of the old children (each with its descendants) and the taken names in
// name order. Either way the first of the list ends with firstChild and the
// last with lastChild, and the nodes are moved once, from the end down.
bool DirTree::insertChildren(int32_t parent, char (*names)[sizeof DirNode::name], uint32_t count, uint32_t* inserted,
                             bool* refused) {
  *inserted = 0;
  *refused = false;
  const DirNode* p = node(parent);
  if (!p || count == 0) return true;
  for (uint32_t k = 0; k < count; ++k) normaliseName(names[k]);
  int depth = p->depth() + 1;
  if (depth > kMaxDepth) {
    *refused = true;
    return true;
  }
  // The children, checked as insertChild walks them; their keys go to
  // `keys`, their places to `kids`.
  int32_t first = firstChildOf(parent), last = -1;
  BlockArray* keys = BlockArray::create(sizeof(ChildKey));
  BlockArray* kids = BlockArray::create(sizeof(int32_t));
  auto release = [&] {
    BlockArray::destroy(keys);
    BlockArray::destroy(kids);
  };
  if (!keys || !kids) {
    release();
    return false;
  }
  keys->compare = compareChildKeys;
  bool ok = true, ordered = true;
  for (int32_t c = first; ok && c >= 0; c = nextAtDepth(c)) {
    const DirNode* child = node(c);
    if (child->depth() != depth || (c != first && child->firstChild())) break;
    ok = addKey(keys, child->name, -1) && kids->put(kids->count, &c);
    if (ok && keys->count > 1)
      ordered = ordered && std::strcmp(static_cast<ChildKey*>(keys->element(keys->count - 2))->key,
                                       static_cast<ChildKey*>(keys->element(keys->count - 1))->key) < 0;
    if (child->lastChild()) {
      last = c;
      break;
    }
  }
  if (ok && first >= 0 && last < 0) {  // the list never ends: insertChild refuses every name
    release();
    *refused = true;
    return true;
  }
  if (sortMode != 0 && !ordered) {  // the caller inserts one by one
    release();
    return false;
  }
  for (uint32_t k = 0; ok && k < count; ++k) ok = addKey(keys, names[k], static_cast<int32_t>(k));
  // taken[k]: name k is the first of its key and no child has that key.
  bool* taken = ok ? static_cast<bool*>(std::calloc(count, sizeof(bool))) : nullptr;
  if (!taken) {
    release();
    return false;
  }
  keys->sort();
  for (uint32_t i = 0; i < keys->count;) {
    auto* k = static_cast<ChildKey*>(keys->element(i));
    if (k->order >= 0) taken[k->order] = true;  // the lowest order of a key comes first
    uint32_t j = i + 1;
    while (j < keys->count && std::strcmp(static_cast<ChildKey*>(keys->element(j))->key, k->key) == 0) ++j;
    i = j;
  }

  uint32_t wanted = 0;
  for (uint32_t k = 0; k < count; ++k) wanted += taken[k];
  uint32_t room = nodes->capacity() - nodes->count;
  uint32_t n = wanted < room ? wanted : room;
  if (n < wanted) *refused = true;
  // The first n taken names, as insertChild takes them until the array is
  // full: in that order, or in name order for a sorted tree (`keys` then
  // holds them sorted).
  uint32_t* fresh = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (n ? n : 1)));
  uint32_t freshCount = 0;
  for (uint32_t k = 0; fresh && k < count && freshCount < n; ++k)
    if (taken[k]) fresh[freshCount++] = k;
  if (fresh && sortMode != 0) {
    uint32_t limit = freshCount ? fresh[freshCount - 1] : 0;
    freshCount = 0;
    for (uint32_t i = 0; i < keys->count; ++i) {
      auto* k = static_cast<ChildKey*>(keys->element(i));
      if (k->order >= 0 && taken[k->order] && static_cast<uint32_t>(k->order) <= limit) fresh[freshCount++] = k->order;
    }
  }
  std::free(taken);
  if (!fresh) {
    release();
    return false;
  }
  // After the last child's descendants, as insertChild finds the place.
  int32_t end = parent;
  if (last >= 0) {
    end = last;
    for (int32_t c = firstChildOf(end); c >= 0; c = firstChildOf(end)) {
      end = lastSiblingOf(c);
      if (end < 0) {
        std::free(fresh);
        release();
        *refused = true;
        return true;
      }
    }
  }
  const uint32_t oldEnd = static_cast<uint32_t>(end + 1), before = nodes->count;
  // Every new position first, so that the moves below cannot fail half-way.
  for (uint32_t j = before; j < before + n; ++j) {
    if (!nodes->element(j)) {
      nodes->count = before;
      n = 0;
      *refused = true;
    }
  }
  if (n == 0) {
    std::free(fresh);
    release();
    return true;
  }
  dropNavigation();
  for (uint32_t i = before; i-- > oldEnd;) nodes->put(i + n, nodes->element(i));
  // From the end of the grown list down: the names that come after a child
  // (all of them after the last child in directory order), then the child
  // with its descendants, moved up by the names still to come before it.
  uint32_t w = oldEnd + n, left = n;
  size_t widest = 0;
  uint32_t lastPlace = 0, oldFirstPlace = 0, oldLastPlace = 0;
  auto writeName = [&](uint32_t k) {
    DirNode x{};
    std::memcpy(x.name, names[k], std::strlen(names[k]));
    x.setDepth(depth);
    nodes->put(--w, &x);
    if (!lastPlace) lastPlace = w;
    widest = std::max(widest, std::strlen(names[k]));
  };
  char key[sizeof DirNode::name];
  for (uint32_t c = kids->count; c-- > 0;) {
    uint32_t start = *static_cast<int32_t*>(kids->element(c));
    uint32_t stop = c + 1 < kids->count ? static_cast<uint32_t>(*static_cast<int32_t*>(kids->element(c + 1))) : oldEnd;
    for (size_t i = 0; i < sizeof key; ++i) key[i] = lower(node(static_cast<int32_t>(start))->name[i]);
    while (left > 0 && (sortMode == 0 || std::strcmp(lowered(names[fresh[left - 1]]).text, key) > 0))
      writeName(fresh[--left]);
    if (w != stop)
      for (uint32_t i = stop; i-- > start;) nodes->put(i + (w - stop), nodes->element(i));
    w -= stop - start;
    if (c + 1 == kids->count) oldLastPlace = w;
    if (c == 0) oldFirstPlace = w;
  }
  while (left > 0) writeName(fresh[--left]);
  std::free(fresh);
  release();
  if (last >= 0) {
    node(static_cast<int32_t>(oldFirstPlace))->setFirstChild(false);
    node(static_cast<int32_t>(oldLastPlace))->setLastChild(false);
  }
  node(static_cast<int32_t>(w))->setFirstChild(true);  // w is the list's first place now
  node(static_cast<int32_t>(std::max(lastPlace, oldLastPlace)))->setLastChild(true);
  if (nameWidth[depth] < widest) nameWidth[depth] = static_cast<uint16_t>(widest);
  cachedLine = -1;
  modified = 1;
  *inserted = n;
  return true;
}

namespace {

// Moves `n` elements from `from` on down to `to` (< from), a run within a
// block at a time: removing a subtree in front of a million nodes moves
// them with memmove instead of one call per node.
void moveDown(BlockArray* a, uint32_t from, uint32_t to, uint32_t n) {
  const uint32_t block = a->blockMask + 1u;
  while (n > 0) {
    uint32_t run = std::min({n, block - (from & a->blockMask), block - (to & a->blockMask)});
    std::memmove(a->element(to), a->element(from), static_cast<size_t>(run) * a->elementSize);
    from += run;
    to += run;
    n -= run;
  }
  ++a->changes;
}

// Copies `n` elements from position `at` on out to `plain` (`out`), or in
// from it, a run within a block at a time. Every block it touches exists.
void copyRuns(BlockArray* a, uint32_t at, uint32_t n, char* plain, bool out) {
  const uint32_t block = a->blockMask + 1u;
  const size_t size = a->elementSize;
  while (n > 0) {
    uint32_t run = std::min(n, block - (at & a->blockMask));
    auto* e = static_cast<char*>(a->element(at));
    if (out)
      std::memcpy(plain, e, run * size);
    else
      std::memcpy(e, plain, run * size);
    plain += run * size;
    at += run;
    n -= run;
  }
}

}  // namespace

bool DirTree::setTailAside(int32_t i) {
  const DirNode* x = node(i);
  if (!x || tail) return false;
  int depth = x->depth();
  uint32_t n = nodes->count, end = static_cast<uint32_t>(i) + 1;
  while (end < n && node(static_cast<int32_t>(end))->depth() > depth) ++end;
  if (end == n) {  // nothing after it
    if (!noLines && !navigationUsable()) buildNavigation(this);
    return true;
  }
  auto* aside = static_cast<DirNode*>(std::malloc(sizeof(DirNode) * (n - end)));
  if (!aside) return false;
  copyRuns(nodes, end, n - end, reinterpret_cast<char*>(aside), true);
  tail = aside;
  tailCount = n - end;
  tailStart = end;
  nodes->count = end;
  ++nodes->changes;
  nodes->limit -= tailCount;
  cachedLine = -1;
  if (!noLines) buildNavigation(this);
  return true;
}

void DirTree::putTailBack() {
  if (!tail) return;
  nodes->limit += tailCount;
  uint32_t at = nodes->count;
  // The blocks the tail held are still there; only the nodes inserted
  // meanwhile can push it into blocks that memory no longer allows. The
  // subtree then goes back to what it was when the tail was set aside,
  // which is whole, and the tree counts as incomplete.
  const uint32_t block = nodes->blockMask + 1u;
  bool room = true;
  for (uint32_t k = at; k < at + tailCount && room; k = (k / block + 1) * block) room = nodes->element(k) != nullptr;
  if (room) room = nodes->element(at + tailCount - 1) != nullptr;
  if (!room) {
    at = tailStart;
    incomplete = 1;
  }
  copyRuns(nodes, at, tailCount, reinterpret_cast<char*>(tail), false);
  nodes->count = at + tailCount;
  ++nodes->changes;
  std::free(tail);
  tail = nullptr;
  tailCount = 0;
  cachedLine = -1;
}

bool DirTree::rename(int32_t i, char* name) {
  DirNode* x = node(i);
  if (!x || !name) return false;
  normaliseName(name);
  size_t n = std::strlen(name);
  std::memset(x->name, 0, sizeof x->name);
  std::memcpy(x->name, name, n);
  x->host = 0;  // the disk gave the entry this name
  modified = 1;
  ++changeCount;
  int d = x->depth();
  if (d < kDepths && nameWidth[d] < n) {
    nameWidth[d] = static_cast<uint16_t>(n);
    layoutColumns();
  }
  return true;
}

// The subtree (node i and the nodes after it that are deeper) goes in one
// move; the result is the same as removing its children one by one first.
int32_t DirTree::removeSubtree(int32_t i) {
  const DirNode* x = node(i);
  if (!x || i == 0) return 0;
  dropNavigation();  // its flags may have been written since the last layout
  int depth = x->depth();
  bool first = x->firstChild(), last = x->lastChild();
  // The parent is needed for a first child only, where it is the node
  // before: for any other, finding it walks back over every earlier
  // sibling, which for the directories of a wide one removed in turn adds
  // up to the square of its width.
  int32_t parent = first ? parentOf(i) : -1;
  int32_t select;
  if (first && last)
    select = parent;
  else if (first)
    select = i;
  else
    select = previousAtDepth(i);

  int32_t n = count();
  int32_t end = i + 1;
  while (end < n && node(end)->depth() > depth) ++end;
  int32_t gone = end - i;
  moveDown(nodes, static_cast<uint32_t>(end), static_cast<uint32_t>(i), static_cast<uint32_t>(n - end));
  nodes->count -= static_cast<uint32_t>(gone);
  cachedLine = -1;
  modified = 1;

  if (first && !last) {
    if (DirNode* next = node(i)) next->setFirstChild(true);
  } else if (last && !first) {
    if (DirNode* previous = node(select)) previous->setLastChild(true);
  }
  // A first child without a later sibling exists only in a damaged file:
  // nothing takes its place, and the selection goes to the parent instead.
  if (select >= count()) select = parent;
  return select >= 0 ? select : 0;
}
