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
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "tree/tree_navigation.h"

struct DirTree::Navigation {
  int32_t* previous;  // previousAtDepth of each node
  int32_t* next;      // nextAtDepth
  int32_t* first;     // firstSiblingOf
  uint32_t capacity;  // entries of each array
  uint32_t count;     // nodes->count it was made for
  uint32_t changes;   // nodes->changes it was made for
  int32_t last[64];   // the last node of each depth (the depth field has 6 bits)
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
  bool proper = n > 0;
  int above = -1;  // the depth of the node before
  for (uint32_t k = 0; k < n; ++k) {
    auto i = static_cast<int32_t>(k);
    const DirNode* x = tree->node(i);
    int d = x->depth();
    int32_t before = last[d];
    nav->previous[k] = before;
    nav->next[k] = -1;
    if (before >= 0) nav->next[before] = i;
    nav->first[k] = x->firstChild() ? i : before >= 0 ? nav->first[before] : -1;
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
    last[d] = i;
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
  const DirNode* x = tree->node(i);
  int32_t before = nav->last[x->depth()];
  nav->previous[i] = before;
  nav->next[i] = -1;
  if (before >= 0) nav->next[before] = i;
  nav->first[i] = x->firstChild() ? i : before >= 0 ? nav->first[before] : -1;
  nav->last[x->depth()] = i;
  nav->count = n;
  nav->changes = tree->nodes->changes;
  nav->proper = false;  // not looked at again
  nav->laidOut = false;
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
