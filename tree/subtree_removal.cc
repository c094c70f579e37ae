// Removals inside one subtree, marked as they come and made in one pass.
#include "tree/subtree_removal.h"

#include <algorithm>
#include <cstring>
#include <new>

bool SubtreeRemoval::before(const Child& a, const Child& b) {
  if (a.parent != b.parent) return a.parent < b.parent;
  int c = std::strcmp(a.name, b.name);
  return c < 0 || (c == 0 && a.node < b.node);
}

bool SubtreeRemoval::begin(DirTree* tree, int32_t top) {
  this->end();
  const DirNode* x = tree ? tree->node(top) : nullptr;
  if (!x || top == 0) return false;
  const int depth = x->depth();
  const int32_t n = tree->count();
  int32_t end = top + 1;
  while (end < n && tree->node(end)->depth() > depth) ++end;
  // Proper below the top: each list of children begins (firstChild) with
  // the node after its parent, goes on (no lastChild) to every later
  // sibling and ends (lastChild) where a shallower node or the subtree's
  // end follows. `parent` holds the latest node of each depth.
  int32_t parent[64];
  parent[depth] = top;
  int above = depth;
  auto closes = [&](int from, int to) {
    for (int t = from; t <= to; ++t)
      if (!tree->node(parent[t])->lastChild()) return false;
    return true;
  };
  for (int32_t k = top + 1; k < end; ++k) {
    const DirNode* c = tree->node(k);
    const int d = c->depth();
    if (d > above + 1 || d >= 64 || c->firstChild() != (d == above + 1)) return false;
    if (d <= above && (tree->node(parent[d])->lastChild() || !closes(d + 1, above))) return false;
    parent[d] = k;
    above = d;
  }
  if (!closes(depth + 1, above)) return false;

  const auto below = static_cast<uint32_t>(end - top - 1);
  mark_.reset(new (std::nothrow) int32_t[below + 1]());
  children_.reset(new (std::nothrow) Child[below]);
  if (!mark_ || !children_) {
    this->end();
    return false;
  }
  for (int32_t k = top + 1; k < end; ++k) {
    const DirNode* c = tree->node(k);
    Child& e = children_[k - top - 1];
    e.parent = parent[c->depth() - 1];
    e.node = k;
    std::memcpy(e.name, c->name, sizeof e.name);
    parent[c->depth()] = k;
  }
  std::sort(children_.get(), children_.get() + below, before);
  tree_ = tree;
  top_ = top;
  end_ = end;
  childCount_ = below;
  last_ = -1;
  return true;
}

int32_t SubtreeRemoval::childNamed(int32_t parent, const char* name) const {
  if (!tree_ || parent < top_ || parent >= end_) return tree_ ? tree_->childNamed(parent, name) : -1;
  const Child* first = children_.get();
  const Child* stop = first + childCount_;
  const Child* at = std::lower_bound(first, stop, parent, [name](const Child& c, int32_t p) {
    return c.parent < p || (c.parent == p && std::strcmp(c.name, name) < 0);
  });
  // The first of the name in the tree's order that is still there.
  for (; at != stop && at->parent == parent && std::strcmp(at->name, name) == 0; ++at)
    if (!removed(at->node)) return at->node;
  return -1;
}

void SubtreeRemoval::remove(int32_t i) {
  if (!tree_ || i <= top_ || i >= end_ || removed(i)) return;
  const int depth = tree_->node(i)->depth();
  int32_t j = i + 1;
  while (j < end_ && tree_->node(j)->depth() > depth) {
    if (mark_[j - top_] > 0) {
      j = mark_[j - top_];  // removed before, with its subtree
    } else {
      mark_[j - top_] = -1;
      ++j;
    }
  }
  mark_[i - top_] = j;
  last_ = i;
}

int32_t SubtreeRemoval::apply() {
  DirTree* tree = tree_;
  const int32_t last = last_;
  if (!tree || last < 0) {
    this->end();
    return -1;
  }
  // What removeSubtree(last) selects with the other removals made: the
  // sibling before it, else the one after it, else the parent.
  const int depth = tree->node(last)->depth();
  int32_t select = -1;
  for (int32_t j = last - 1; j >= top_ && select < 0; --j) {
    const int d = tree->node(j)->depth();
    if (d < depth || (d == depth && !removed(j))) select = j;
  }
  if (tree->node(select)->depth() < depth) {
    for (int32_t j = mark_[last - top_]; j < end_;) {
      const int d = tree->node(j)->depth();
      if (d < depth) break;
      if (d == depth && !removed(j)) {
        select = j;
        break;
      }
      j = mark_[j - top_] > 0 ? mark_[j - top_] : j + 1;
    }
  }

  // The kept nodes move down over the removed ones, those after the
  // subtree with them.
  int32_t w = top_ + 1;
  while (w < end_ && !removed(w)) ++w;
  int32_t selected = select < w ? select : -1;
  const int32_t n = tree->count();
  for (int32_t j = w; j < n;) {
    if (j < end_ && mark_[j - top_] != 0) {
      j = mark_[j - top_] > 0 ? mark_[j - top_] : j + 1;
      continue;
    }
    if (j == select) selected = w;
    if (w != j) *tree->node(w) = *tree->node(j);
    ++w;
    ++j;
  }
  const int32_t end = end_ - (n - w);
  tree->nodes->count = static_cast<uint32_t>(w);
  ++tree->nodes->changes;

  // The flags as the shape gives them: a first child follows its parent, a
  // last child is followed by no sibling before a shallower node.
  int above = tree->node(top_)->depth();
  for (int32_t k = top_ + 1; k < end; ++k) {
    DirNode* c = tree->node(k);
    c->setFirstChild(c->depth() == above + 1);
    above = c->depth();
  }
  bool later[64] = {};
  int deepest = 0;
  for (int32_t k = end - 1; k > top_; --k) {
    DirNode* c = tree->node(k);
    const int d = c->depth();
    c->setLastChild(!later[d]);
    later[d] = true;
    for (int t = d + 1; t <= deepest; ++t) later[t] = false;
    deepest = d;
  }
  tree->dropNavigation();
  tree->cachedLine = -1;
  tree->modified = 1;
  this->end();
  return selected >= 0 ? selected : 0;
}

void SubtreeRemoval::end() {
  tree_ = nullptr;
  top_ = end_ = last_ = -1;
  childCount_ = 0;
  mark_.reset();
  children_.reset();
}
