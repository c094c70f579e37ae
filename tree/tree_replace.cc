// DirTree::replaceSubtree: a subtree read again (the browser's F8) put in
// the place of the old one as one edit, with the lines and the index kept.
//
// The edit stands for removeSubtree(i), insertChild(parentOf(i), name of
// i) and an insertChild of each new node below the node put back. Done so,
// the nodes after the subtree move twice and every line after it is laid
// out again, which on a big tree costs far more than reading the subtree.
// Here the nodes after the old subtree move once (not at all when the
// subtree keeps its place and its size), and the lines are laid out again
// only where they change: from each place the edit touched until the
// bars agree with the old ones again; behind that point every line moves
// by the same number, or stays.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/dos_names.h"
#include "tree/dir_tree.h"
#include "tree/tree_navigation.h"

namespace {

constexpr int kMaxDepth = DirTree::kDepths - 1;
constexpr size_t kNameLength = 12;

// Adds `delta` (modulo 2^32) to the lines of the `n` nodes from `x` on.
void addToLines(DirNode* x, uint32_t n, uint32_t delta) {
  if (delta)
    for (uint32_t k = 0; k < n; ++k) x[k].line += delta;
}

// Moves `n` nodes from `from` to `to`, overlapping or not, a run within a
// block at a time, adding `lineDelta` to their lines while each run is at
// hand. Every position involved lies below `count`.
void moveElements(BlockArray* a, uint32_t from, uint32_t to, uint32_t n, uint32_t lineDelta = 0) {
  if (n == 0 || from == to) return;
  const uint32_t block = a->blockMask + 1u;
  const size_t size = a->elementSize;
  if (to < from) {
    while (n > 0) {
      uint32_t run = std::min({n, block - (from & a->blockMask), block - (to & a->blockMask)});
      std::memmove(a->element(to), a->element(from), run * size);
      addToLines(static_cast<DirNode*>(a->element(to)), run, lineDelta);
      from += run;
      to += run;
      n -= run;
    }
  } else {
    uint32_t fromEnd = from + n, toEnd = to + n;
    while (n > 0) {
      uint32_t run = std::min({n, ((fromEnd - 1) & a->blockMask) + 1, ((toEnd - 1) & a->blockMask) + 1});
      std::memmove(a->element(toEnd - run), a->element(fromEnd - run), run * size);
      addToLines(static_cast<DirNode*>(a->element(toEnd - run)), run, lineDelta);
      fromEnd -= run;
      toEnd -= run;
      n -= run;
    }
  }
}

// Adds `delta` (modulo 2^32) to the line of every node in [from, to).
void addToLines(BlockArray* a, uint32_t from, uint32_t to, uint32_t delta) {
  const uint32_t block = a->blockMask + 1u;
  while (from < to) {
    uint32_t run = std::min(to - from, block - (from & a->blockMask));
    addToLines(static_cast<DirNode*>(a->element(from)), run, delta);
    from += run;
  }
}

uint32_t bitOf(int depth) { return depth < 32 ? 1u << depth : 0; }

// As insertChild leaves a name: at most 12 characters, upper case.
bool normalName(const char* name) {
  size_t n = strnlen(name, sizeof DirNode::name);
  if (n > kNameLength) return false;
  for (size_t k = 0; k < n; ++k)
    if (dosUpper(name[k]) != name[k]) return false;
  return true;
}

uint64_t keyHash(const char* name, uint32_t group) {
  uint64_t h = 1469598103934665603ull ^ (static_cast<uint64_t>(group) * 0x9E3779B97F4A7C15ull);
  for (size_t k = 0; k < sizeof DirNode::name && name[k]; ++k) {
    char c = name[k] >= 'A' && name[k] <= 'Z' ? static_cast<char>(name[k] - 'A' + 'a') : name[k];
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return h;
}

// Whether the new nodes below a node of depth `depth` form a subtree that
// inserting them one by one builds node for node: depths that go down one
// at a time, names as insertChild leaves them, none deeper than a node may
// be, and in each children list no two names equal but for the case of
// A-Z (the second would not be inserted) and, in a sorted tree, each name
// after the one before it (so that every insertion appends).
bool insertsInOrder(const DirNode* below, uint32_t m, int depth, bool sorted) {
  // parent[k]: the new node the k-th is a child of; m for the node put back.
  uint32_t* parent = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (m ? m : 1)));
  uint32_t size = 16;
  while (size < 2 * m) size *= 2;
  uint32_t* table = sorted ? nullptr : static_cast<uint32_t*>(std::calloc(size, sizeof(uint32_t)));
  bool ok = parent && (sorted || table);
  uint32_t lastAt[DirTree::kDepths + 1];  // the last new node met at each depth, + 1
  std::memset(lastAt, 0, sizeof lastAt);
  for (uint32_t k = 0; ok && k < m; ++k) {
    int d = below[k].depth();
    int before = k ? below[k - 1].depth() : depth;
    ok = d > depth && d <= before + 1 && d <= kMaxDepth && normalName(below[k].name);
    if (!ok) break;
    parent[k] = d == depth + 1 ? m : lastAt[d - 1] - 1;
    // The previous child of the same parent: the last node of this depth,
    // when it came after the parent.
    uint32_t previous = lastAt[d];
    bool sibling = previous && (d == depth + 1 || previous - 1 > parent[k]);
    if (sorted) {
      ok = !sibling || compareNamesNoCase(below[previous - 1].name, below[k].name) < 0;
    } else {
      for (uint64_t h = keyHash(below[k].name, parent[k]);; ++h) {
        uint32_t& slot = table[h & (size - 1)];
        if (!slot) {
          slot = k + 1;
          break;
        }
        if (parent[slot - 1] == parent[k] && compareNamesNoCase(below[slot - 1].name, below[k].name) == 0) {
          ok = false;
          break;
        }
      }
    }
    lastAt[d] = k + 1;
    for (int t = d + 1; t <= DirTree::kDepths; ++t) lastAt[t] = 0;
  }
  std::free(parent);
  std::free(table);
  return ok;
}

}  // namespace

uint32_t DirTree::subtreeEnd(int32_t i) const {
  for (int32_t u = i; u > 0; u = parentOf(u))
    if (!node(u)->lastChild()) return static_cast<uint32_t>(nextAtDepth(u));
  return static_cast<uint32_t>(count());
}

int32_t DirTree::replaceSubtree(int32_t i, const DirNode* below, uint32_t m) {
  const DirNode* old = node(i);
  if (!old || i == 0 || noLines || !properTree() || !linesLaidOut() || (m && !below)) return -1;
  const DirNode x = *old;
  const int depth = x.depth();
  if (!normalName(x.name) || !insertsInOrder(below, m, depth, sortMode != 0)) return -1;
  // Where insertChild puts the node back among its siblings.
  const int32_t parent = parentOf(i);
  int32_t firstRest = -1, lastRest = -1, greater = -1;
  for (int32_t c = parent + 1; c >= 0;) {
    const DirNode* y = node(c);
    if (c != i) {
      int r = compareNamesNoCase(y->name, x.name);
      if (r == 0) return -1;  // insertChild would put nothing back
      if (firstRest < 0) firstRest = c;
      lastRest = c;
      if (greater < 0 && r > 0) greater = c;
    }
    if (y->lastChild()) break;
    c = nextAtDepth(c);
  }
  const uint32_t n = nodes->count, at = static_cast<uint32_t>(i), end = subtreeEnd(i), gone = end - at, size = 1 + m,
                 total = n - gone + size;
  if (total > nodes->capacity()) return -1;
  // The new node goes before old position `before` (x's own place when it
  // is `at` or `end`).
  uint32_t before;
  bool isFirst = false, isLast = false;
  if (firstRest < 0) {
    before = at;
    isFirst = isLast = true;
  } else if (sortMode != 0 && greater >= 0) {
    before = static_cast<uint32_t>(greater);
    isFirst = greater == firstRest;
  } else {
    before = subtreeEnd(parent);
    isLast = true;
  }
  if (before == end) before = at;
  // What the index needs to follow the edit, from the index as it is.
  IndexSplice plan{};
  plan.at = at;
  plan.end = end;
  plan.before = before;
  plan.size = size;
  plan.count = n;
  plan.depth = depth;
  plan.deepestNew = depth;
  for (uint32_t k = 0; k < m; ++k) plan.deepestNew = std::max(plan.deepestNew, below[k].depth());
  bool planned = planIndexSplice(this, &plan);
  // Every block the grown array needs, before anything moves.
  for (uint32_t k = n; k < total; k = (k | nodes->blockMask) + 1) {
    if (!nodes->element(k)) {
      nodes->count = n;
      return -1;
    }
  }
  const bool later = before > end, earlier = before < at;
  // The lines the moved runs will have, as far as they follow from the old
  // ones (the layout below makes sure): the run after the old subtree moves
  // up to its place and loses its lines, then comes the new one with its
  // own. The layout then finds them in place and moves on.
  uint32_t newLines = 0;  // the lines the new nodes begin below the node put back's
  for (uint32_t k = 1; k < m; ++k) newLines += below[k].depth() <= below[k - 1].depth();
  const uint32_t lastOld = node(static_cast<int32_t>(end - 1))->line;
  uint32_t middleDelta = 0, restDelta = 0;
  if (later) {
    middleDelta = x.line - node(static_cast<int32_t>(end))->line;
    restDelta = middleDelta + 1 + newLines;
  } else if (!earlier) {
    restDelta = newLines - (lastOld - x.line);
  }
  nodes->count = std::max(n, total);
  uint32_t place;
  if (later) {
    place = before - gone;
    if (size > gone) moveElements(nodes, before, before - gone + size, n - before, restDelta);
    moveElements(nodes, end, at, before - end, middleDelta);
    if (size <= gone) moveElements(nodes, before, before - gone + size, n - before, restDelta);
  } else if (earlier) {
    place = before;
    moveElements(nodes, end, at + size, n - end);
    moveElements(nodes, before, before + size, at - before);
  } else {
    place = at;
    moveElements(nodes, end, at + size, n - end, restDelta);
  }
  nodes->count = total;
  ++nodes->changes;
  auto moved = [&](int32_t v) -> int32_t {
    auto u = static_cast<uint32_t>(v);
    if (later) return static_cast<int32_t>(u < at ? u : u < before ? u - gone : u - gone + size);
    if (earlier) return static_cast<int32_t>(u < before ? u : u < at ? u + size : u - gone + size);
    return static_cast<int32_t>(u < at ? u : u - gone + size);
  };

  // The node put back, then the new nodes with the sibling flags a proper
  // tree gives them.
  DirNode put = x;
  put.branches = 0;
  put.line = 0;
  put.setFirstChild(isFirst);
  put.setLastChild(isLast);
  nodes->put(place, &put);
  int32_t lastAt[DirTree::kDepths + 1];
  std::fill(std::begin(lastAt), std::end(lastAt), -1);
  for (uint32_t k = 0; k < m; ++k) {
    DirNode y{};
    std::memcpy(y.name, below[k].name, sizeof y.name);
    y.name[sizeof y.name - 1] = 0;
    int d = below[k].depth();
    y.setDepth(d);
    y.setFirstChild(k == 0 || d > below[k - 1].depth());
    y.setLastChild(true);
    auto j = static_cast<int32_t>(place + 1 + k);
    nodes->put(static_cast<uint32_t>(j), &y);
    if (lastAt[d] >= 0 && !y.firstChild()) node(lastAt[d])->setLastChild(false);
    lastAt[d] = j;
    for (int t = d + 1; t <= DirTree::kDepths; ++t) lastAt[t] = -1;
    size_t w = std::strlen(y.name);
    if (nameWidth[d] < w) nameWidth[d] = static_cast<uint16_t>(w);
  }
  size_t w = std::strlen(x.name);
  if (nameWidth[depth] < w) nameWidth[depth] = static_cast<uint16_t>(w);
  // The siblings whose flags change: the first and the last of the others.
  uint32_t dirty[6];
  int dirtyCount = 0;
  if (firstRest >= 0) {
    int32_t f = moved(firstRest), l = moved(lastRest);
    node(f)->setFirstChild(!isFirst);
    node(l)->setLastChild(!isLast);
    dirty[dirtyCount++] = static_cast<uint32_t>(f);
    dirty[dirtyCount++] = static_cast<uint32_t>(l);
  }
  // Where moved runs of nodes begin.
  if (later) dirty[dirtyCount++] = at;
  dirty[dirtyCount++] = place + size;            // after the new subtree
  if (earlier) dirty[dirtyCount++] = at + size;  // the nodes after the old one

  // The lines: from the first place touched on, each node is laid out as
  // layoutLines would; a node that was moved as it was and gets its old
  // bars again ends that: up to the next place touched, the nodes keep
  // their bars and their lines move by the same number.
  const uint32_t freshEnd = place + size;
  auto isDirty = [&](uint32_t k) {
    if (k >= place && k < freshEnd) return true;
    for (int q = 0; q < dirtyCount; ++q)
      if (dirty[q] == k) return true;
    return false;
  };
  auto nextDirty = [&](uint32_t k) {
    uint32_t next = total;
    if (place >= k) next = std::min(next, place);
    for (int q = 0; q < dirtyCount; ++q)
      if (dirty[q] >= k) next = std::min(next, dirty[q]);
    return next;
  };
  uint32_t k = place;
  for (int q = 0; q < dirtyCount; ++q) k = std::min(k, dirty[q]);
  uint32_t open = 0, line = 0;
  auto takeState = [&](uint32_t j) {  // the layout's state after node j
    const DirNode* y = node(static_cast<int32_t>(j));
    open = y->lastChild() ? y->branches & ~bitOf(y->depth()) : y->branches;
    line = y->line;
  };
  takeState(k - 1);
  while (k < total) {
    DirNode* y = node(static_cast<int32_t>(k));
    uint32_t oldBranches = y->branches, oldLine = y->line;
    layOutNode(y, &open, &line);
    bool changed = isDirty(k);
    ++k;
    if (!changed && oldBranches == y->branches) {
      uint32_t next = nextDirty(k);
      if (line != oldLine) addToLines(nodes, k, next, line - oldLine);
      if (next > k) takeState(next - 1);
      k = next;
    }
  }
  lineCount = line + 1;
  cachedLine = -1;
  modified = 1;
  layoutColumns();
  int32_t firstSibling = isFirst ? static_cast<int32_t>(place) : firstRest >= 0 ? moved(firstRest) : -1;
  if (!planned || !spliceIndex(this, plan, firstSibling)) buildNavigation(this);
  markLaidOut(this);
  return static_cast<int32_t>(place);
}
