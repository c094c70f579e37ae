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
