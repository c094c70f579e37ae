// Navigation over the pre-order node array: the scans that define each
// relation, and the index that answers them without scanning.
//
// previousAtDepth(i) / nextAtDepth(i): the nearest node before / after i
// with i's depth; firstSiblingOf(i): from i back along previousAtDepth to
// the first node with firstChild; parentOf(i): the node before that one;
// lastSiblingOf(i): from i on along nextAtDepth to the first node with
// lastChild. The index stores the first three per node. Each is made by
// following the definition over the array in one pass (a table of the last
// node met per depth), so it gives the scan's answer for any array, also one
// whose depths and flags a damaged file left inconsistent.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "tree/tree_navigation.h"

struct DirTree::Navigation {
  int32_t* previous;  // previousAtDepth of each node
  int32_t* next;      // nextAtDepth
  int32_t* first;     // firstSiblingOf
  uint32_t capacity;  // entries of each array
  uint32_t count;     // nodes->count it was made for
  uint32_t changes;   // nodes->changes it was made for
  int32_t last[64];   // the last node of each depth (the depth field has 6 bits)
  int32_t head[64];   // the first node of each depth
  bool valid;
  // The nodes form a proper tree: node 0 alone at depth 0 with both flags,
  // every other node one deeper than some earlier node and at most one
  // deeper than the node before it, the first of each sibling list (and
  // only it) with firstChild, the last (and only it) with lastChild. Then a
  // node's parent is the last node one depth up before it, and its children
  // are found from firstChildOf along nextAtDepth.
  bool proper;
  // The lines and branches were laid out for the nodes as they are (the
  // index was made by layoutLines, or kept with the lines by an edit).
  bool laidOut;
};

void destroyNavigation(DirTree::Navigation* navigation) {
  if (!navigation) return;
  std::free(navigation->previous);
  std::free(navigation->next);
  std::free(navigation->first);
  std::free(navigation);
}

namespace {

bool reserve(DirTree::Navigation* nav, uint32_t n) {
  if (n <= nav->capacity) return true;
  uint32_t capacity = n < 1024 ? 1024 : n + n / 4;
  for (int32_t** a : {&nav->previous, &nav->next, &nav->first}) {
    auto* grown = static_cast<int32_t*>(std::realloc(*a, sizeof(int32_t) * capacity));
    if (!grown) return false;
    *a = grown;
  }
  nav->capacity = capacity;
  return true;
}

}  // namespace

namespace {

// Takes node i (x) into the index after the nodes before it whose last node
// of each depth `last` holds (and first, `head`); the one before it at its
// depth, or -1.
int32_t linkNode(DirTree::Navigation* nav, int32_t i, const DirNode* x, int32_t* last, int32_t* head) {
  int d = x->depth();
  int32_t before = last[d];
  nav->previous[i] = before;
  nav->next[i] = -1;
  if (before >= 0) nav->next[before] = i;
  nav->first[i] = x->firstChild() ? i : before >= 0 ? nav->first[before] : -1;
  if (before < 0) head[d] = i;
  last[d] = i;
  return before;
}

}  // namespace

void buildNavigation(DirTree* tree) {
  DirTree::Navigation*& nav = tree->navigation;
  if (!nav) nav = static_cast<DirTree::Navigation*>(std::calloc(1, sizeof(DirTree::Navigation)));
  if (!nav) return;
  nav->valid = false;
  nav->laidOut = false;
  uint32_t n = tree->nodes->count;
  if (!reserve(nav, n)) return;
  int32_t* last = nav->last;
  std::memset(last, 0xFF, sizeof nav->last);
  std::memset(nav->head, 0xFF, sizeof nav->head);
  bool proper = n > 0;
  int above = -1;  // the depth of the node before
  for (uint32_t k = 0; k < n; ++k) {
    auto i = static_cast<int32_t>(k);
    const DirNode* x = tree->node(i);
    int d = x->depth();
    int32_t before = linkNode(nav, i, x, last, nav->head);
    if (proper) {
      if (k == 0) {
        proper = d == 0 && x->firstChild() && x->lastChild();
      } else {
        // The lists of the depths below this one end here; its own goes on
        // unless it begins here.
        proper = d >= 1 && d <= above + 1 && x->firstChild() == (d == above + 1) &&
                 (x->firstChild() || (before >= 0 && !tree->node(before)->lastChild()));
        for (int t = d + 1; proper && t <= above; ++t) proper = tree->node(last[t])->lastChild();
      }
    }
    above = d;
  }
  for (int t = 1; proper && t <= above; ++t) proper = tree->node(last[t])->lastChild();
  nav->proper = proper;
  nav->count = n;
  nav->changes = tree->nodes->changes;
  nav->valid = true;
}

void extendNavigation(DirTree* tree, bool usable) {
  DirTree::Navigation* nav = tree->navigation;
  uint32_t n = tree->nodes->count;
  if (!usable || !nav || n != nav->count + 1 || !reserve(nav, n)) {
    tree->dropNavigation();
    return;
  }
  auto i = static_cast<int32_t>(n - 1);
  linkNode(nav, i, tree->node(i), nav->last, nav->head);
  nav->count = n;
  nav->changes = tree->nodes->changes;
  nav->proper = false;  // not looked at again
  nav->laidOut = false;
}

namespace {

// The last node of depth t before position q, into out[t] for each t in
// [low, high] still marked -2 there; -1 for none. The node before q and
// its ancestors give it for their depths; a deeper one is looked for
// backwards, at most `budget` steps (false when that is not enough).
bool lastNodesBefore(const DirTree* tree, uint32_t q, int low, int high, int32_t* out, uint32_t budget) {
  const DirTree::Navigation* nav = tree->navigation;
  if (q == 0 || q >= static_cast<uint32_t>(tree->count())) {
    for (int t = low; t <= high; ++t)
      if (out[t] == -2) out[t] = q == 0 ? -1 : nav->last[t];
    return true;
  }
  auto u = static_cast<int32_t>(q - 1);
  int du = tree->node(u)->depth();
  for (int32_t a = u; a >= 0; a = tree->parentOf(a)) {
    int da = tree->node(a)->depth();
    if (da >= low && da <= high && out[da] == -2) out[da] = a;
  }
  int need = 0;
  for (int t = std::max(low, du + 1); t <= high; ++t) need += out[t] == -2;
  for (int32_t k = u - 1; need > 0; --k) {
    if (k < 0 || budget-- == 0) {
      if (k >= 0) return false;
      for (int t = low; t <= high; ++t)
        if (out[t] == -2) out[t] = -1;
      break;
    }
    int dk = tree->node(k)->depth();
    if (dk > du && dk >= low && dk <= high && out[dk] == -2) {
      out[dk] = k;
      --need;
    }
  }
  return true;
}

}  // namespace

bool planIndexSplice(const DirTree* tree, IndexSplice* s) {
  if (!tree->properTree()) return false;
  const DirTree::Navigation* nav = tree->navigation;
  const bool later = s->before > s->end, earlier = s->before < s->at;
  int deepest = std::max(s->depth, s->deepestNew);
  int32_t firstX[64], lastX[64];
  std::fill(std::begin(firstX), std::end(firstX), -1);
  std::fill(std::begin(lastX), std::end(lastX), -1);
  for (uint32_t k = s->at; k < s->end; ++k) {
    auto i = static_cast<int32_t>(k);
    int t = tree->node(i)->depth();
    if (firstX[t] < 0) firstX[t] = i;
    lastX[t] = i;
    deepest = std::max(deepest, t);
  }
  s->low = s->depth;
  s->high = std::min(deepest, 63);
  int32_t lastAt[64], lastBefore[64];
  std::fill(std::begin(lastAt), std::end(lastAt), -2);
  std::fill(std::begin(lastBefore), std::end(lastBefore), -2);
  for (int t = s->low; t <= s->high; ++t)
    if (firstX[t] >= 0) lastAt[t] = nav->previous[firstX[t]];
  uint32_t budget = 4096 + 4 * (s->end - s->at + s->size);
  if (!lastNodesBefore(tree, s->at, s->low, s->high, lastAt, budget)) return false;
  if ((later || earlier) && !lastNodesBefore(tree, s->before, s->low, s->high, lastBefore, budget)) return false;
  for (int t = s->low; t <= s->high; ++t) {
    // The first node of depth t after the old subtree, and after `before`.
    int32_t v = lastX[t] >= 0 ? lastX[t] : lastAt[t];
    int32_t afterX = v >= 0 ? nav->next[v] : nav->head[t];
    int32_t afterBefore = lastBefore[t] >= 0 ? nav->next[lastBefore[t]] : nav->head[t];
    IndexSplice::Lists& l = s->lists[t];
    l.midFirst = l.midLast = -1;
    if (later) {
      l.front = lastAt[t];
      if (afterX >= 0 && static_cast<uint32_t>(afterX) < s->before) {
        l.midFirst = afterX;
        l.midLast = lastBefore[t];
      }
      l.rest = afterBefore;
    } else if (earlier) {
      l.front = lastBefore[t];
      if (afterBefore >= 0 && static_cast<uint32_t>(afterBefore) < s->at) {
        l.midFirst = afterBefore;
        l.midLast = lastAt[t];
      }
      l.rest = afterX;
    } else {
      l.front = lastAt[t];
      l.rest = afterX;
    }
  }
  return true;
}

bool spliceIndex(DirTree* tree, const IndexSplice& s, int32_t firstSibling) {
  DirTree::Navigation* nav = tree->navigation;
  const bool later = s.before > s.end, earlier = s.before < s.at;
  const uint32_t gone = s.end - s.at, size = s.size, n = s.count, total = n - gone + size;
  if (!nav || !nav->valid || nav->count != n || !reserve(nav, total)) return false;
  const uint32_t shiftAt = later || earlier ? s.before : s.at;
  auto moved = [&](int32_t v) -> int32_t {
    if (v < 0) return v;
    auto u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(u + (u >= shiftAt ? size : 0) - (u >= s.at ? gone : 0));
  };
  // The entries move with their nodes (in the order replaceSubtree moves
  // those) and are renumbered on the way; a moved node whose previous one
  // lies in front of the edit is that one's next.
  const uint32_t frontEnd = earlier ? s.before : s.at;
  const auto at = static_cast<int32_t>(s.at), from = static_cast<int32_t>(shiftAt);
  const auto up = static_cast<int32_t>(size), down = static_cast<int32_t>(gone);
  // Each run of entries moves as its nodes did (memmove) and is renumbered
  // in place, four at a time where SSE2 is at hand; a moved node whose
  // previous one lies in front of the edit is that one's next.
  auto run = [&](int32_t* a, uint32_t source, uint32_t target, uint32_t k) {
    std::memmove(a + target, a + source, sizeof(int32_t) * k);
    int32_t* e = a + target;
    const bool previous = a == nav->previous;
    auto one = [&](uint32_t i) {
      int32_t v = e[i];
      if (previous && v >= 0 && static_cast<uint32_t>(v) < frontEnd) nav->next[v] = static_cast<int32_t>(target + i);
      e[i] = v + (v >= from ? up : 0) - (v >= at ? down : 0);
    };
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i fromLess = _mm_set1_epi32(from - 1), atLess = _mm_set1_epi32(at - 1);
    const __m128i upBy = _mm_set1_epi32(up), downBy = _mm_set1_epi32(down);
    const __m128i none = _mm_set1_epi32(-1), frontLimit = _mm_set1_epi32(static_cast<int32_t>(frontEnd));
    for (; i + 4 <= k; i += 4) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i));
      if (previous) {
        __m128i inFront = _mm_and_si128(_mm_cmpgt_epi32(v, none), _mm_cmplt_epi32(v, frontLimit));
        if (_mm_movemask_epi8(inFront)) {
          for (uint32_t j = i; j < i + 4; ++j) one(j);
          continue;
        }
      }
      v = _mm_add_epi32(v, _mm_and_si128(_mm_cmpgt_epi32(v, fromLess), upBy));
      v = _mm_sub_epi32(
          v, _mm_and_si128(_mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i)), atLess), downBy));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(e + i), v);
    }
#endif
    for (; i < k; ++i) one(i);
  };
  uint32_t place = later ? s.before - gone : earlier ? s.before : s.at;
  for (int32_t* a : {nav->previous, nav->next, nav->first}) {
    if (later) {
      if (size > gone) run(a, s.before, place + size, n - s.before);
      run(a, s.end, s.at, s.before - s.end);
      if (size <= gone) run(a, s.before, place + size, n - s.before);
    } else if (earlier) {
      run(a, s.end, s.at + size, n - s.end);
      run(a, s.before, s.before + size, s.at - s.before);
    } else {
      run(a, s.end, s.at + size, n - s.end);
    }
  }

  // The new nodes, linked among themselves.
  int32_t newFirst[64], newLast[64];
  std::fill(std::begin(newFirst), std::end(newFirst), -1);
  std::fill(std::begin(newLast), std::end(newLast), -1);
  for (uint32_t k = place; k < place + size; ++k) {
    auto i = static_cast<int32_t>(k);
    linkNode(nav, i, tree->node(i), newLast, newFirst);
  }
  // Each touched depth's list: its pieces in their new order, joined.
  for (int t = 0; t < 64; ++t) {
    if (t < s.low || t > s.high) {
      nav->last[t] = moved(nav->last[t]);
      nav->head[t] = moved(nav->head[t]);
      continue;
    }
    const IndexSplice::Lists& l = s.lists[t];
    int32_t mid[2] = {moved(l.midFirst), moved(l.midLast)};
    int32_t fresh[2] = {newFirst[t], newLast[t]};
    int32_t rest[2] = {moved(l.rest), l.rest >= 0 ? moved(nav->last[t]) : -1};
    const int32_t* order[3] = {mid, fresh, rest};
    if (earlier) std::swap(order[0], order[1]);
    if (!later && !earlier) order[0] = nullptr;
    int32_t before = l.front;  // the last node of the pieces so far
    int32_t head = l.front >= 0 ? nav->head[t] : -1;
    for (const int32_t* piece : order) {
      if (!piece || piece[0] < 0) continue;
      nav->previous[piece[0]] = before;
      if (before >= 0) nav->next[before] = piece[0];
      if (head < 0) head = piece[0];
      before = piece[1];
    }
    if (before >= 0) nav->next[before] = -1;
    nav->last[t] = before;
    nav->head[t] = head;
  }
  // The siblings of the node put back: their first one.
  for (int32_t c = firstSibling; c >= 0; c = nav->next[c]) {
    nav->first[c] = firstSibling;
    if (tree->node(c)->lastChild()) break;
  }
  nav->count = total;
  nav->changes = tree->nodes->changes;
  nav->valid = true;
  nav->proper = true;
  return true;
}

void DirTree::indexNavigation() {
  if (nodes) buildNavigation(this);
}

void DirTree::dropNavigation() {
  if (navigation) navigation->valid = false;
}

bool DirTree::navigationUsable() const {
  return navigation && navigation->valid && nodes && navigation->count == nodes->count &&
         navigation->changes == nodes->changes;
}

bool DirTree::properTree() const { return navigationUsable() && navigation->proper; }

bool DirTree::linesLaidOut() const { return navigationUsable() && navigation->laidOut; }

void markLaidOut(DirTree* tree) {
  if (tree->navigationUsable()) tree->navigation->laidOut = true;
}

int32_t DirTree::previousAtDepth(int32_t i) const {
  const DirNode* x = node(i);
  if (!x) return -1;
  if (navigationUsable()) return navigation->previous[i];
  int d = x->depth();
  for (int32_t j = i - 1; j >= 0; --j)
    if (node(j)->depth() == d) return j;
  return -1;
}

int32_t DirTree::nextAtDepth(int32_t i) const {
  const DirNode* x = node(i);
  if (!x) return -1;
  if (navigationUsable()) return navigation->next[i];
  int d = x->depth();
  int32_t n = count();
  for (int32_t j = i + 1; j < n; ++j)
    if (node(j)->depth() == d) return j;
  return -1;
}

int32_t DirTree::firstChildOf(int32_t i) const {
  if (!node(i) || i + 1 >= count()) return -1;
  int32_t next = i + 1;
  return node(next)->firstChild() ? next : -1;
}

int32_t DirTree::firstSiblingOf(int32_t i) const {
  int32_t j = node(i) ? i : -1;
  if (j >= 0 && navigationUsable()) return navigation->first[j];
  while (j >= 0 && !node(j)->firstChild()) j = previousAtDepth(j);
  return j;
}

int32_t DirTree::parentOf(int32_t i) const {
  int32_t first = firstSiblingOf(i);
  return first > 0 ? first - 1 : -1;
}

int32_t DirTree::lastSiblingOf(int32_t i) const {
  int32_t j = node(i) ? i : -1;
  while (j >= 0 && !node(j)->lastChild()) j = nextAtDepth(j);
  return j;
}
