/*
 * Exercises DirTree on small trees written as indented names, one leading space per depth, and
 * then on an array filled to its limit. Nodes lie in preorder, so expected values are array
 * indices: a first child comes right after its parent, and a subtree is one unbroken run. The
 * cases go from a fresh tree through layout, navigation and paths to the full array; -1, null or
 * an empty text stands for "no answer".
 */
#include "tree/dir_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tree/test_trees.h"

namespace {

struct TreeTest : ::testing::Test {
  DirTree* tree = DirTree::create();
  ~TreeTest() override { DirTree::destroy(tree); }
};

// Root C:, children A (children A1, A2) and B.
void fillExample(DirTree* tree) { fillTree(tree, {"C:", " A", "  A1", "  A2", " B"}); }

TEST_F(TreeTest, CreateGivesTheDocumentedDefaults) {
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->count(), 0);
  EXPECT_EQ(tree->nodes->compare, compareLines);
  EXPECT_EQ(tree->sortMode, 0);
  EXPECT_EQ(tree->connectorWidth, 3);
  EXPECT_EQ(tree->lineGraphics, 1);
  EXPECT_EQ(tree->modified, 0);
  EXPECT_EQ(tree->sharedFileName, 0);
  EXPECT_EQ(tree->basePath, nullptr);
  EXPECT_EQ(tree->cachedLine, -1);
  EXPECT_EQ(tree->driveLetter, 0);
  DirTree::destroy(nullptr);
}

TEST_F(TreeTest, ResetToRootLeavesOneRootAndOnlyRaisesItsWidth) {
  fillExample(tree);
  // Set above the 2 that "W:" needs, so a reset that recomputed the width would show. The 12 of
  // the longer name then replaces it.
  tree->nameWidth[0] = 5;
  ASSERT_TRUE(tree->resetToRoot("W:"));
  EXPECT_EQ(outline(tree), "o0W:");
  EXPECT_EQ(tree->nameWidth[0], 5);
  ASSERT_TRUE(tree->resetToRoot("ABCDEFGHIJKLMNOP"));  // cut to a node name's 12 characters
  EXPECT_STREQ(tree->node(0)->name, "ABCDEFGHIJKL");
  EXPECT_EQ(tree->nameWidth[0], 12);
  tree->relayout();
  EXPECT_EQ(tree->lineCount, 1);
  EXPECT_EQ(tree->parentOf(0), -1);
  EXPECT_EQ(tree->firstChildOf(0), -1);
  EXPECT_EQ(tree->firstSiblingOf(0), 0);
  EXPECT_EQ(tree->lastSiblingOf(0), 0);
}

TEST_F(TreeTest, LayoutOfTheExample) {
  fillExample(tree);
  EXPECT_EQ(tree->lineCount, 3);
  struct {
    uint32_t line;
    uint32_t branches;
  } expected[] = {{0, 0b1}, {0, 0b10}, {0, 0b110}, {1, 0b110}, {2, 0b10}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(uint32_t{tree->node(i)->line}, expected[i].line) << i;
    EXPECT_EQ(uint32_t{tree->node(i)->branches}, expected[i].branches) << i;
  }
  // 3 + width of C: (2) + 3, then + width of A/B (1) + 3.
  EXPECT_EQ(tree->column[0], 3);
  EXPECT_EQ(tree->column[1], 8);
  EXPECT_EQ(tree->column[2], 12);
  EXPECT_EQ(tree->column[3], 17);
}

TEST_F(TreeTest, NavigationOfTheExample) {
  fillExample(tree);  // 0 C:, 1 A, 2 A1, 3 A2, 4 B
  // The last two rows are the indices just outside the five nodes, where each query answers -1.
  // B's previous is 1, not 3, because the nodes between them are deeper and are passed over.
  struct {
    int32_t i, previous, next, firstChild, firstSibling, lastSibling, parent;
  } cases[] = {
      {0, -1, -1, 1, 0, 0, -1}, {1, -1, 4, 2, 1, 4, 0},      {2, -1, 3, -1, 2, 3, 1},      {3, 2, -1, -1, 2, 3, 1},
      {4, 1, -1, -1, 1, 4, 0},  {5, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tree->previousAtDepth(c.i), c.previous) << c.i;
    EXPECT_EQ(tree->nextAtDepth(c.i), c.next) << c.i;
    EXPECT_EQ(tree->firstChildOf(c.i), c.firstChild) << c.i;
    EXPECT_EQ(tree->firstSiblingOf(c.i), c.firstSibling) << c.i;
    EXPECT_EQ(tree->lastSiblingOf(c.i), c.lastSibling) << c.i;
    EXPECT_EQ(tree->parentOf(c.i), c.parent) << c.i;
  }
  EXPECT_EQ(tree->node(5), nullptr);
  EXPECT_EQ(tree->node(-1), nullptr);
}

TEST_F(TreeTest, ChainOfOnlyChildrenIsOneLine) {
  std::vector<std::string> lines;
  // The chain reaches depth 32, one beyond the highest bit (31) of a 32-bit branches mask. With no
  // second sibling anywhere, no second line opens.
  for (int d = 0; d < 33; ++d) lines.push_back(std::string(static_cast<size_t>(d), ' ') + "D" + std::to_string(d));
  fillTree(tree, lines);
  EXPECT_EQ(tree->lineCount, 1);
  EXPECT_EQ(tree->node(32)->line, 0u);
  EXPECT_EQ(tree->parentOf(32), 31);
}

TEST_F(TreeTest, SetBasePath) {
  EXPECT_TRUE(tree->setBasePath("C:\\WORK\\"));
  // In turn: only a letter, no closing backslash, no colon after the letter, empty. Each refusal
  // must leave the earlier path in place.
  for (const char* bad : {"C", "C:", "CX\\", ""}) {
    EXPECT_FALSE(tree->setBasePath(bad)) << bad;
    EXPECT_STREQ(tree->basePath, "C:\\WORK\\") << bad;
  }
  EXPECT_TRUE(tree->setBasePath("D:\\"));
  EXPECT_STREQ(tree->basePath, "D:\\");
  EXPECT_TRUE(tree->setBasePath(nullptr));
  EXPECT_EQ(tree->basePath, nullptr);
}

TEST_F(TreeTest, PathsWithAndWithoutBase) {
  fillTree(tree, {"C:", " SUB", "  DEEP"});
  EXPECT_STREQ(tree->pathOf(0), "C:\\");  // no base path: the root's name
  EXPECT_STREQ(tree->pathOf(2), "C:\\SUB\\DEEP\\");
  EXPECT_STREQ(tree->pathOf(3), "");
  EXPECT_STREQ(tree->pathOf(-1), "");
  ASSERT_TRUE(tree->setBasePath("C:\\WORK\\"));
  EXPECT_STREQ(tree->pathOf(0), "C:\\WORK\\");
  EXPECT_STREQ(tree->pathOf(1), "C:\\WORK\\SUB\\");
  // The indices run from the root down and end with -1. The last argument of composePath picks
  // what stands for the root: its name for false, the base path for true.
  int32_t indices[] = {0, 1, -1};
  char out[32];
  tree->composePath(indices, out, sizeof out, false);
  EXPECT_STREQ(out, "C:\\SUB\\");
  tree->composePath(indices, out, sizeof out, true);
  EXPECT_STREQ(out, "C:\\WORK\\SUB\\");
}

TEST_F(TreeTest, PathsThatDoNotFitAreRefusedWithoutOverrun) {
  // 21 names of 12 characters: 3 + 20 * 13 = 263 characters with the root.
  std::vector<std::string> lines = {"C:"};
  // d + 10 runs from 11 to 31, always two digits, which keeps each name at exactly 12 characters.
  for (int d = 1; d <= 21; ++d)
    lines.push_back(std::string(static_cast<size_t>(d), ' ') + "ABCDEFGHIJ" + std::to_string(d + 10));
  fillTree(tree, lines);
  EXPECT_EQ(std::string(tree->pathOf(19)).size(), 3u + 19 * 13);  // 250 fits
  EXPECT_STREQ(tree->pathOf(20), "");                             // 263 does not
  int32_t indices[] = {0, 1, -1};                                 // C:\ABCDEFGHIJ11\ needs 17 bytes with its NUL
  char out[17];
  // 16 bytes would hold the characters but not the NUL; the result is empty, not a cut path.
  tree->composePath(indices, out, 16, false);
  EXPECT_STREQ(out, "");
  tree->composePath(indices, out, 17, false);
  EXPECT_STREQ(out, "C:\\ABCDEFGHIJ11\\");
}

TEST(CompareLines, ComparesLinesAsUnsigned) {
  DirNode a{}, b{};
  a.line = 1;
  // Read as a signed 16-bit number this would be -32768 and sort before 1.
  b.line = 0x8000;
  EXPECT_EQ(compareLines(&a, &b, nullptr), -1);
  EXPECT_EQ(compareLines(&b, &a, nullptr), 1);
  EXPECT_EQ(compareLines(&a, &a, nullptr), 0);
}

}  // namespace

// The full node array, 4,194,304 nodes (about 100 MB): a root with 2,047
// children of 2,048 children each. Every operation reaches the last node and
// an insertion into the full array is refused until a removal makes room.
TEST_F(TreeTest, HoldsFourMillionNodes) {
  // 1 + 2047 * (1 + 2048) = 4,194,304.
  constexpr int32_t kParents = 2047, kChildren = 2048;
  ASSERT_TRUE(tree->resetToRoot("C:"));
  uint32_t next = 1;
  // Nodes go straight into the array in preorder, from index 1 as the root holds 0, so depth and
  // sibling flags must be right here. A failed ASSERT leaves only this lambda, not the test.
  auto add = [&](const char* name, int depth, bool first, bool last) {
    DirNode x{};
    std::memcpy(x.name, name, std::strlen(name));
    x.setDepth(depth);
    x.setFirstChild(first);
    x.setLastChild(last);
    ASSERT_NE(tree->nodes->put(next++, &x), nullptr);
  };
  char name[16];
  for (int32_t p = 0; p < kParents; ++p) {
    std::snprintf(name, sizeof name, "D%04d", p);
    add(name, 1, p == 0, p == kParents - 1);
    for (int32_t c = 0; c < kChildren; ++c) {
      std::snprintf(name, sizeof name, "E%04d", c);
      add(name, 2, c == 0, c == kChildren - 1);
    }
  }
  tree->nameWidth[1] = tree->nameWidth[2] = 5;
  tree->relayout();
  const int32_t last = static_cast<int32_t>(BlockArray::kMaxRecords) - 1;
  ASSERT_EQ(tree->count(), last + 1);
  // One line per leaf, since the root and the parents share a first child's line: 4,192,256.
  EXPECT_EQ(tree->lineCount, static_cast<uint32_t>(kParents) * kChildren);
  EXPECT_EQ(tree->node(last)->line, tree->lineCount - 1);
  EXPECT_EQ(tree->parentOf(last), last - kChildren);
  EXPECT_EQ(tree->lastSiblingOf(last - kChildren + 1), last);
  // One parent back is one subtree back: 2048 children and their parent, 2049 nodes.
  EXPECT_EQ(tree->previousAtDepth(last - kChildren), last - 2 * kChildren - 1);
  EXPECT_STREQ(tree->pathOf(last), "C:\\D2046\\E2047\\");
  char pattern[] = "d2046\\e2047";
  EXPECT_EQ(tree->search(pattern, 0, false), last);
  EXPECT_NE(std::string(tree->renderLine(tree->lineCount - 1, 40)).find("E2047"), std::string::npos);

  char extra[] = "NEW";
  EXPECT_EQ(tree->insertChild(last, extra), -1);
  EXPECT_EQ(tree->count(), last + 1);
  // Removes D2046 with its children and returns the index of D2045, the sibling before it.
  EXPECT_EQ(tree->removeSubtree(last - kChildren), last - 2 * kChildren - 1);
  EXPECT_EQ(tree->count(), last + 1 - (kChildren + 1));
  std::strcpy(extra, "NEW");
  // NEW becomes the root's last child, behind D2045's subtree, hence the last index.
  int32_t added = tree->insertChild(0, extra);
  EXPECT_EQ(added, tree->count() - 1);
  tree->relayoutLines();
  EXPECT_STREQ(tree->pathOf(added), "C:\\NEW\\");
}
