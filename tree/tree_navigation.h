// The navigation index of a DirTree (see DirTree::dropNavigation): made by
// layoutLines, released with the tree. Internal to tree/.
#pragma once

#include "tree/dir_tree.h"

// Makes the index for the tree's current nodes, one pass over them; without
// memory the tree is left without one (the navigation then scans).
void buildNavigation(DirTree* tree);
void destroyNavigation(DirTree::Navigation* navigation);
