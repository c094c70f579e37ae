#include "tree/subtree_removal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_platform.h"
#include "tree/test_trees.h"

namespace {

struct SubtreeRemovalTest : ::testing::Test {
  MemoryPlatform memory;
  Platform* previous = nullptr;
  DirTree* mine = DirTree::create();
  DirTree* ref = DirTree::create();

  SubtreeRemovalTest() {
    memory.addDrive('C');
    previous = setPlatform(&memory);
  }
  ~SubtreeRemovalTest() override {
    DirTree::destroy(mine);
    DirTree::destroy(ref);
    setPlatform(previous);
  }
};

// A proper tree of `n` nodes: a few wide directories among narrow ones, and
// names repeated among siblings (the first of a name is the one found).
std::vector<std::string> randomLines(Rng& rng, int n) {
  const char* pool[] = {"A", "B", "C", "D.X", "LONGNAME.EXT", "E1"};
  std::vector<std::string> lines{"C:"};
  int depth = 0;
  for (int k = 1; k < n; ++k) {
    int d = 1 + rng.below(depth + 1);
    if (rng.below(3) == 0) d = depth >= 1 ? depth : 1;  // a sibling: wide lists
    depth = d;
    lines.push_back(std::string(static_cast<size_t>(d), ' ') + pool[rng.below(6)] +
                    (rng.below(4) ? std::to_string(rng.below(40)) : ""));
  }
  return lines;
}

// Node i of `mine` (removals marked) in the indices of the tree with them
// made: the nodes before it that are kept.
int32_t keptIndex(const SubtreeRemoval& removal, int32_t i) {
  int32_t kept = 0;
  for (int32_t j = 0; j < i; ++j) kept += !removal.removed(j);
  return kept;
}

// The names from below `top` down to node i, from the tree as it is.
std::vector<std::string> namesBelow(const DirTree* tree, int32_t top, int32_t i) {
  std::vector<std::string> names;
  for (int32_t j = i; j != top; j = tree->parentOf(j)) names.insert(names.begin(), tree->node(j)->name);
  return names;
}

// Random removals below a random node, looked up by their names as the
// deletion looks them up, against removeSubtree of each in turn: every
// lookup finds the same node (a later sibling of a removed one's name, or
// none), and apply() leaves the same nodes and flags and selects what the
// last removeSubtree selects; also when applied midway (a key's box) and
// begun again, and with the nodes after the subtree set aside.
TEST_F(SubtreeRemovalTest, IsTheRemovalOfOneSubtreeAtATime) {
  Rng rng{5};
  int applied = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> lines = randomLines(rng, 2 + rng.below(round % 10 == 0 ? 600 : 60));
    fillTree(mine, lines);
    fillTree(ref, lines);
    // Often a directory of the root, which holds more below it.
    int32_t top = 1 + rng.below(mine->count() - 1);
    while (round % 2 && mine->node(top)->depth() > 1) top = mine->parentOf(top);
    const bool aside = round % 3 == 0;
    if (aside) {
      ASSERT_TRUE(mine->setTailAside(top));
    }
    SubtreeRemoval removal;
    ASSERT_TRUE(removal.begin(mine, top));
    int32_t current = -1, select = -1;
    for (int step = 0; step < 2 * mine->count(); ++step) {
      // A node below the top in the reference, or a name it lacks.
      int32_t end = top + 1;
      while (end < ref->count() && ref->node(end)->depth() > ref->node(top)->depth()) ++end;
      if (end == top + 1) break;
      int32_t pick = top + 1 + rng.below(end - top - 1);
      std::vector<std::string> names = namesBelow(ref, top, pick);
      if (rng.below(8) == 0) names.back() = "NONE";
      int32_t found = top, expected = top;
      for (const std::string& name : names) {
        if (found >= 0) found = removal.childNamed(found, name.c_str());
        if (expected >= 0) expected = ref->childNamed(expected, name.c_str());
      }
      ASSERT_EQ(found >= 0, expected >= 0) << names.back();
      if (found < 0) continue;
      ASSERT_FALSE(removal.removed(found));
      ASSERT_EQ(keptIndex(removal, found), expected);
      removal.remove(found);
      current = ref->removeSubtree(expected);
      if (rng.below(10) == 0) {
        select = removal.apply();
        ASSERT_EQ(select, current);
        current = -1;  // none pending
        if (!aside) {
          ASSERT_EQ(outline(mine), outline(ref));
        }
        ASSERT_TRUE(removal.begin(mine, top));
        ++applied;
      }
    }
    select = removal.apply();
    EXPECT_EQ(select, current);
    if (aside) mine->putTailBack();
    EXPECT_EQ(outline(mine), outline(ref));
  }
  EXPECT_GT(applied, 40);
}

// Only a proper subtree is served: a damaged list of children (a second
// first child, a list that never ends) is left to removeSubtree.
TEST_F(SubtreeRemovalTest, RefusesADamagedSubtree) {
  fillTree(mine, {"C:", " TOP", "  A", "  B", "  C", " NEXT"});
  SubtreeRemoval removal;
  EXPECT_TRUE(removal.begin(mine, 1));
  removal.end();
  mine->node(3)->setFirstChild(true);
  EXPECT_FALSE(removal.begin(mine, 1));
  EXPECT_FALSE(removal.active());
  mine->node(3)->setFirstChild(false);
  mine->node(4)->setLastChild(false);
  EXPECT_FALSE(removal.begin(mine, 1));
  mine->node(4)->setLastChild(true);
  EXPECT_TRUE(removal.begin(mine, 1));
  EXPECT_FALSE(removal.begin(mine, 0));  // never the root
}

}  // namespace
