// Removals of many subtrees inside one node's subtree, applied in one pass.
//
// removeSubtree moves every node after the removed one; removing the
// directories of a wide directory in turn so moves the rest of it once per
// directory. A SubtreeRemoval instead marks the removed nodes and leaves
// the array as it is: the lookups meanwhile answer what they would answer
// in the tree with the removals made (childNamed, removed), and apply()
// then makes the tree exactly what removeSubtree for each removal in turn
// would have made, and returns what the last of them would have returned.
//
// It serves a proper subtree only (the first and only the first child of
// each list with firstChild, the last and only the last with lastChild,
// each node at most one deeper than the node before): there the children
// of a node are the nodes one deeper up to the end of its subtree, and
// what removeSubtree leaves is proper again, its flags given by the shape.
// Until apply() or end(), nothing else may change the tree.
#pragma once

#include <cstdint>
#include <memory>

#include "tree/dir_tree.h"

class SubtreeRemoval {
 public:
  // Starts for the subtree of node `top` (not the root): false, with
  // nothing held, when it is not proper or there is no memory.
  bool begin(DirTree* tree, int32_t top);
  bool active() const { return tree_ != nullptr; }
  bool pending() const { return last_ >= 0; }
  int32_t top() const { return top_; }
  // The first child of `parent` named `name` (DirTree::childNamed's
  // answer in the tree with the removals made), as an index of the tree
  // as it is; -1 for none.
  int32_t childNamed(int32_t parent, const char* name) const;
  // Node i, a node below the top that is not removed, goes with its
  // subtree.
  void remove(int32_t i);
  // Node i lies in a removed subtree.
  bool removed(int32_t i) const { return i > top_ && i < end_ && mark_[i - top_] != 0; }
  // Makes the removals (the tree as removeSubtree for each in turn leaves
  // it) and ends; what the last removeSubtree returns, or -1 when there
  // was none.
  int32_t apply();
  void end();

 private:
  struct Child {
    int32_t parent;
    int32_t node;
    char name[sizeof DirNode::name];
  };
  static bool before(const Child& a, const Child& b);

  DirTree* tree_ = nullptr;
  int32_t top_ = -1, end_ = -1;  // the subtree: [top_, end_)
  // Per node of the subtree (from top_): 0 kept; for the node of a
  // removal, the end of its subtree; -1 for a node below one.
  std::unique_ptr<int32_t[]> mark_;
  std::unique_ptr<Child[]> children_;  // every node below the top, by parent and name
  uint32_t childCount_ = 0;
  int32_t last_ = -1;  // the latest removal
};
