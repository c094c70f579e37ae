// Hand-made trees for the tree tests.
//
// `fillTree` replaces a tree's nodes with one node per text, in pre-order:
// the leading blanks give the depth, the rest is the name; the sibling flags
// follow from the order. `outline` writes the nodes back as one word each:
// kind (o only child or root, f first, l last, m middle), depth, name.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory_platform.h"
#include "tree/dir_tree.h"

inline void fillTree(DirTree* tree, const std::vector<std::string>& lines) {
  std::vector<int> depth;
  for (const std::string& l : lines) depth.push_back(static_cast<int>(l.find_first_not_of(' ')));
  tree->nodes->clear();
  tree->clearNameWidths();
  for (size_t i = 0; i < lines.size(); ++i) {
    DirNode x{};
    int d = depth[i];
    std::string name = lines[i].substr(static_cast<size_t>(d), 12);
    std::memcpy(x.name, name.data(), name.size());
    x.setDepth(d);
    x.setFirstChild(i == 0 || d > depth[i - 1]);
    bool last = true;
    for (size_t j = i + 1; j < lines.size() && depth[j] >= d && last; ++j)
      if (depth[j] == d) last = false;
    x.setLastChild(last);
    tree->nodes->put(static_cast<uint32_t>(i), &x);
    if (d < DirTree::kDepths && tree->nameWidth[d] < name.size())
      tree->nameWidth[d] = static_cast<uint16_t>(name.size());
  }
  tree->relayout();
}

// The first node named `name`, or -1.
inline int32_t nodeNamed(const DirTree* tree, const char* name) {
  for (int32_t i = 0; i < tree->count(); ++i)
    if (std::strcmp(tree->node(i)->name, name) == 0) return i;
  return -1;
}

// A small linear congruential generator: the same trees on every run.
struct Rng {
  uint32_t seed;
  int below(int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  }
};

inline std::string outline(const DirTree* tree) {
  std::string out;
  for (int i = 0; i < tree->count(); ++i) {
    const DirNode* x = tree->node(static_cast<int32_t>(i));
    if (!out.empty()) out += ' ';
    out += x->firstChild() ? (x->lastChild() ? 'o' : 'f') : (x->lastChild() ? 'l' : 'm');
    out += std::to_string(x->depth());
    out += x->name;
  }
  return out;
}

// A tree of its own and the in-memory platform, with drive C, in use while
// the test runs.
struct MemoryTreeTest : ::testing::Test {
  MemoryPlatform memory;
  Platform* previous = nullptr;
  DirTree* tree = DirTree::create();

  MemoryTreeTest() {
    memory.addDrive('C');
    previous = setPlatform(&memory);
  }
  ~MemoryTreeTest() override {
    DirTree::destroy(tree);
    setPlatform(previous);
  }
};
