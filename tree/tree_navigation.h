// The navigation index of a DirTree (see DirTree::dropNavigation): made by
// layoutLines, released with the tree. Internal to tree/.
#pragma once

#include "tree/dir_tree.h"

// Makes the index for the tree's current nodes, one pass over them; without
// memory the tree is left without one (the navigation then scans).
void buildNavigation(DirTree* tree);
void destroyNavigation(DirTree::Navigation* navigation);
// After one node was appended at the end of the array: takes it into the
// index when the index described the array before (`usable`, asked then),
// else drops it. Appending changes no other node's answers but the `next`
// of the node before it at its depth.
void extendNavigation(DirTree* tree, bool usable);
// The lines and branches now match the nodes the index was made for
// (layoutLines, or an edit that kept them up to date).
void markLaidOut(DirTree* tree);
// How DirTree::replaceSubtree moves the nodes, for the index to follow
// them in time of the edit's size instead of the tree's: the old subtree
// [at, end) gives way to `size` new nodes (the node put back, of depth
// `depth`, and new ones no deeper than `deepestNew`), which go in front of
// old position `before` (`at` when they take the old place); what lies
// between moves past them as one run, what follows as another. `count`:
// the nodes before the edit.
struct IndexSplice {
  uint32_t at, end, before, size, count;
  int depth, deepestNew;
  // Made by planIndexSplice from the index before the edit (old places):
  // for each depth the edit can touch, the pieces its list falls into.
  int low, high;
  struct Lists {
    int32_t front;              // the last node in front of the edit
    int32_t midFirst, midLast;  // those that move past the new nodes
    int32_t rest;               // the first after the edit
  } lists[64];
};
// False when the tree is not proper or the search for the last node of a
// depth in front of a place takes too long (the caller then makes the
// index again).
bool planIndexSplice(const DirTree* tree, IndexSplice* s);
// After the nodes moved and the new ones were written (with their flags):
// the index follows, from the old one and the plan; `firstSibling` is the
// first child of the parent of the node put back. False when the index was
// not the one planned with or there is no memory for it.
bool spliceIndex(DirTree* tree, const IndexSplice& s, int32_t firstSibling);
// One step of layoutLines: node x's bars and line from the depths still open
// (`open`) and the line of the node before (`line`), both carried on.
inline void layOutNode(DirNode* x, uint32_t* open, uint32_t* line) {
  int d = x->depth();
  uint32_t bit = d < 32 ? 1u << d : 0;
  if (x->firstChild())
    *open |= bit;
  else
    ++*line;
  x->branches = *open;
  x->line = *line;
  if (x->lastChild()) *open &= ~bit;
}
