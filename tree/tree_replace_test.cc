#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tree/dir_tree.h"
#include "tree/test_trees.h"

namespace {

// A new node of `below`: its name and depth.
DirNode newNode(const std::string& name, int depth) {
  DirNode x{};
  std::memcpy(x.name, name.data(), std::min<size_t>(name.size(), 12));
  x.setDepth(depth);
  return x;
}

// What replaceSubtree stands for: the subtree removed, the node put back
// below its parent (with its host name), each new node inserted below the
// node inserted last one depth up, the lines laid out. Node j.
int32_t replacedOneByOne(DirTree* tree, int32_t i, const std::vector<DirNode>& below) {
  char name[sizeof DirNode::name];
  std::memcpy(name, tree->node(i)->name, sizeof name);
  std::string host = tree->node(i)->host ? tree->hostNameOf(i) : "";
  int32_t parent = tree->parentOf(i);
  tree->removeSubtree(i);
  tree->relayoutLines();
  int32_t j = tree->insertChild(parent, name);
  if (!host.empty()) tree->setHostName(j, host.c_str());
  int32_t holder[DirTree::kDepths + 2];
  holder[tree->node(j)->depth() + 1] = j;
  for (const DirNode& b : below) {
    char n[sizeof DirNode::name];
    std::memcpy(n, b.name, sizeof n);
    holder[b.depth() + 1] = tree->insertChild(holder[b.depth()], n);
  }
  tree->relayout();
  return j;
}

// Everything the two trees must share: per node its layout, flags, name
// and host name, the widths, the line count and every navigation answer.
std::string everything(const DirTree* tree) {
  std::string out;
  for (int32_t i = 0; i < tree->count(); ++i) {
    const DirNode* x = tree->node(i);
    out += std::to_string(x->branches) + " " + std::to_string(x->line) + " " + std::to_string(x->flags) + " " +
           x->name + "/" + tree->hostNameOf(i) + " " + std::to_string(tree->previousAtDepth(i)) + " " +
           std::to_string(tree->nextAtDepth(i)) + " " + std::to_string(tree->firstSiblingOf(i)) + " " +
           std::to_string(tree->lastSiblingOf(i)) + " " + std::to_string(tree->parentOf(i)) + " " +
           std::to_string(tree->firstChildOf(i)) + "\n";
  }
  for (int d = 0; d < DirTree::kDepths; ++d) out += std::to_string(tree->nameWidth[d]) + " ";
  return out + "\n" + std::to_string(tree->lineCount) + " " + std::to_string(tree->count());
}

DirTree* copyOf(const DirTree* tree) {
  DirTree* copy = DirTree::create();
  copy->sortMode = tree->sortMode;
  for (int32_t i = 0; i < tree->count(); ++i) {
    copy->nodes->put(static_cast<uint32_t>(i), tree->node(i));
    copy->node(i)->host = 0;
    if (tree->node(i)->host) copy->setHostName(i, tree->hostNameOf(i));
  }
  std::memcpy(copy->nameWidth, tree->nameWidth, sizeof copy->nameWidth);
  copy->relayout();
  return copy;
}

// Checks replaceSubtree(i, below) against replacedOneByOne on a copy.
void expectSameAsOneByOne(DirTree* tree, int32_t i, const std::vector<DirNode>& below) {
  DirTree* ref = copyOf(tree);
  int32_t expected = replacedOneByOne(ref, i, below);
  int32_t j = tree->replaceSubtree(i, below.data(), static_cast<uint32_t>(below.size()));
  EXPECT_EQ(j, expected);
  EXPECT_TRUE(tree->properTree());
  EXPECT_TRUE(tree->linesLaidOut());
  EXPECT_EQ(everything(tree), everything(ref));
  DirTree::destroy(ref);
}

// A tree of `lines` (fillTree) in sort mode `sortMode`, and in `i` its
// first node named `name`.
DirTree* treeOf(const std::vector<std::string>& lines, int sortMode, const char* name, int32_t* i) {
  DirTree* tree = DirTree::create();
  tree->sortMode = static_cast<uint16_t>(sortMode);
  fillTree(tree, lines);
  *i = nodeNamed(tree, name);
  return tree;
}

struct Case {
  const char* what;
  std::vector<std::string> tree;
  const char* replaced;  // its name, the first node of that name
  std::vector<std::string> below;
  int sortMode;
};

// The node put back keeps its place or goes to the end of its siblings (in
// a sorted tree: before the first that sorts after it), its new subtree
// larger, smaller, as large as the old or empty.
TEST(ReplaceSubtree, GivesWhatRemovingAndInsertingOneByOneGives) {
  const std::vector<std::string> drive = {"C:",     " DOS",   "  BIN", "  HELP", " WORK", "  SRC",
                                          "   LIB", "  DOCS", " ZED",  "  Z1",   "   Z2"};
  const std::vector<Case> cases = {
      {"first child, grows", drive, "DOS", {" X", "  Y", "  Z", " W", "  V", "   U"}, 0},
      {"first child, shrinks", drive, "DOS", {}, 0},
      {"first child, same size", drive, "DOS", {" BIN", " HELP"}, 0},
      {"middle child, nested", drive, "SRC", {" A", " B", "  C", "   D"}, 0},
      {"last child, grows", drive, "ZED", {" Z1", "  Z2", "   Z3", " Z4"}, 0},
      {"last child, shrinks", drive, "ZED", {" Z1"}, 0},
      {"deep, only child", drive, "LIB", {" L1", " L2", "  L3"}, 0},
      {"deepest, no children before", drive, "Z2", {" Q"}, 0},
      {"sorted, keeps its place", {"C:", " A", "  A1", " B", "  B1", "  B2", " C"}, "B", {" B0", " B3", "  B4"}, 1},
      {"sorted, first", {"C:", " A", "  A1", " B", " C"}, "A", {" A2", " A3"}, 1},
      {"sorted, last", {"C:", " A", " B", " C", "  C1", "  C2"}, "C", {}, 1},
      {"sorted tree out of order", {"C:", " M", " B", "  B1", " Z", " A"}, "Z", {" Z1"}, 1},
      {"sorted tree out of order, moves back", {"C:", " M", " B", "  B1", " Z", " A"}, "B", {" B1", " B2"}, 1},
      {"two children with the same name elsewhere", {"C:", " A", "  X", " B", "  X", "   Y"}, "B", {" X", " Y"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t i = -1;
    DirTree* tree = treeOf(c.tree, c.sortMode, c.replaced, &i);
    ASSERT_GT(i, 0);
    int depth = tree->node(i)->depth();
    std::vector<DirNode> below;
    for (const std::string& b : c.below) {
      size_t d = b.find_first_not_of(' ');
      below.push_back(newNode(b.substr(d), depth + static_cast<int>(d)));
    }
    tree->setHostName(i, "ReadAgain");
    expectSameAsOneByOne(tree, i, below);
    DirTree::destroy(tree);
  }
}

// What it refuses, leaving the tree as it was: the cases where inserting one
// by one would not build the new subtree node for node, a tree it cannot
// trust, the root, and an array that is full.
TEST(ReplaceSubtree, RefusesWhatInsertingOneByOneWouldDoOtherwise) {
  const std::vector<std::string> drive = {"C:", " A", "  A1", " B", " C"};
  struct Refused {
    const char* what;
    std::vector<std::string> tree;
    const char* replaced;
    std::vector<std::pair<std::string, int>> below;  // name, depth below the node
    int sortMode;
  };
  const std::vector<Refused> refused = {
      {"a sibling with the same name", {"C:", " A", " B", " A"}, "A", {}, 0},
      {"two new names alike", drive, "B", {{"X", 1}, {"X", 1}}, 0},
      {"two new names alike deeper", drive, "B", {{"X", 1}, {"Y", 2}, {"Y", 2}}, 0},
      {"a name in lower case", drive, "B", {{"x", 1}}, 0},
      {"a name too long", drive, "B", {{"ABCDEFGHIJKLM", 1}}, 0},
      {"a depth that skips", drive, "B", {{"X", 2}}, 0},
      {"sorted, out of order", drive, "B", {{"Y", 1}, {"X", 1}}, 1},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    int32_t i = -1;
    DirTree* tree = treeOf(r.tree, r.sortMode, r.replaced, &i);
    ASSERT_GT(i, 0);
    std::vector<DirNode> below;
    for (const auto& [name, depth] : r.below) {
      DirNode x = newNode("", tree->node(i)->depth() + depth);
      std::memcpy(x.name, name.data(), std::min(name.size(), sizeof x.name - 1));
      below.push_back(x);
    }
    std::string before = everything(tree);
    EXPECT_EQ(tree->replaceSubtree(i, below.data(), static_cast<uint32_t>(below.size())), -1);
    EXPECT_EQ(everything(tree), before);
    DirTree::destroy(tree);
  }
  DirTree* tree = DirTree::create();
  fillTree(tree, drive);
  DirNode x = newNode("X", 2);
  EXPECT_EQ(tree->replaceSubtree(0, &x, 1), -1);  // the root
  tree->nodes->limit = 5;                         // B's place and one more: X does not fit
  EXPECT_EQ(tree->replaceSubtree(3, &x, 1), -1);
  tree->nodes->limit = 6;
  EXPECT_EQ(tree->replaceSubtree(3, &x, 1), 4);  // after C
  tree->nodes->limit = BlockArray::kMaxRecords;
  tree->node(1)->setLastChild(true);  // damaged: the index sees it
  tree->relayout();
  EXPECT_FALSE(tree->properTree());
  EXPECT_EQ(tree->replaceSubtree(3, &x, 1), -1);
  fillTree(tree, drive);
  tree->insertChild(1, x.name);  // not laid out since
  tree->indexNavigation();
  EXPECT_FALSE(tree->linesLaidOut());
  EXPECT_EQ(tree->replaceSubtree(3, &x, 1), -1);
  DirTree::destroy(tree);
}

// A forest of new nodes (its roots at depth `depth`) with every children
// list in name order, each node keeping its subtree.
std::vector<DirNode> inNameOrder(const std::vector<DirNode>& forest, int depth) {
  std::vector<std::vector<DirNode>> trees;
  for (size_t at = 0; at < forest.size();) {
    size_t next = at + 1;
    while (next < forest.size() && forest[next].depth() > depth) ++next;
    std::vector<DirNode> one{forest[at]};
    std::vector<DirNode> kids(forest.begin() + static_cast<long>(at) + 1, forest.begin() + static_cast<long>(next));
    for (const DirNode& k : inNameOrder(kids, depth + 1)) one.push_back(k);
    trees.push_back(one);
    at = next;
  }
  std::stable_sort(trees.begin(), trees.end(),
                   [](const auto& a, const auto& b) { return compareNamesNoCase(a[0].name, b[0].name) < 0; });
  std::vector<DirNode> out;
  for (const auto& t : trees) out.insert(out.end(), t.begin(), t.end());
  return out;
}

// Random proper trees (some over several blocks of the node array), a
// random node's subtree replaced by a random one: larger, smaller, the old
// one again, empty; in directory order and sorted; with host names.
TEST(ReplaceSubtree, RandomTreesAgreeWithOneByOne) {
  Rng rng{99};
  int done = 0;
  const char* pool[] = {"A", "B", "C", "DOS", "WORK", "Z", "LONGNAME.EXT", "M1", "M2"};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    DirTree* tree = DirTree::create();
    bool sorted = round % 3 == 1;
    tree->sortMode = sorted ? 1 : 0;
    int n = 2 + rng.below(round % 10 == 0 ? 3000 : 80);
    std::vector<std::string> lines{"C:"};
    std::vector<int> depth{0};
    for (int k = 1; k < n; ++k) {
      int d = 1 + rng.below(std::min(depth.back() + 1, 6));
      depth.push_back(d);
      lines.push_back(std::string(static_cast<size_t>(d), ' ') + pool[rng.below(9)] +
                      (rng.below(3) ? std::to_string(k) : ""));
    }
    if (sorted && round % 2) {  // siblings in name order, as a sorted scan leaves them
      for (int a = 1; a < n; ++a)
        for (int b = a + 1; b < n && depth[b] >= depth[a]; ++b)
          if (depth[b] == depth[a] && lines[b] < lines[a]) std::swap(lines[a], lines[b]);
    }
    fillTree(tree, lines);
    for (int k = 0; k < n / 4; ++k) tree->setHostName(1 + rng.below(n - 1), k % 2 ? "Some Name" : "x");
    // Three edits one after the other, each from the index the one before
    // kept; then an append, which goes by the index's last node per depth.
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(::testing::Message() << "step " << step);
      int32_t i = 1 + rng.below(tree->count() - 1);
      int32_t end = static_cast<int32_t>(tree->subtreeEnd(i));
      int d = tree->node(i)->depth();
      std::vector<DirNode> below;
      if (round % 4 == 0) {  // the old subtree again
        for (int32_t k = i + 1; k < end; ++k) below.push_back(newNode(tree->node(k)->name, tree->node(k)->depth()));
      } else {
        int m = rng.below(round % 4 == 1 ? 3 : 40);
        for (int k = 0; k < m; ++k) {
          int top = below.empty() ? d + 1 : std::min(below.back().depth() + 1, DirTree::kDepths - 1);
          int nd = d + 1 + rng.below(top - d);
          below.push_back(newNode(std::string(pool[rng.below(9)]) + std::to_string(k), nd));
        }
      }
      if (sorted) below = inNameOrder(below, d + 1);
      DirTree* ref = copyOf(tree);
      std::string before = everything(tree);
      int32_t j = tree->replaceSubtree(i, below.data(), static_cast<uint32_t>(below.size()));
      if (j < 0) {
        EXPECT_EQ(everything(tree), before);
      } else {
        int32_t expected = replacedOneByOne(ref, i, below);
        EXPECT_EQ(j, expected);
        EXPECT_TRUE(tree->properTree());
        EXPECT_EQ(everything(tree), everything(ref));
        ++done;
      }
      DirTree::destroy(ref);
    }
    DirTree* ref = copyOf(tree);
    for (int k = 0; k < 3; ++k) {
      char a[] = "ZZZZ", b[] = "ZZZZ";
      tree->insertChild(tree->count() - 1, a);
      ref->insertChild(ref->count() - 1, b);
    }
    EXPECT_EQ(everything(tree), everything(ref));
    DirTree::destroy(ref);
    DirTree::destroy(tree);
  }
  EXPECT_GT(done, 600);  // most are done so, not refused
}

}  // namespace
