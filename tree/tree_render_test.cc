/*
 * Compares rendered tree lines, as exact strings padded to the asked width, in the ASCII and the
 * CP437 set. Trees are filled from names indented by one space per depth. A line rendered to its
 * end makes the tree remember where the next one starts, so in the tests on cut lines and edits
 * the order of the calls decides which path is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/dir_tree.h"
#include "tree/test_trees.h"

namespace {

struct RenderTest : ::testing::Test {
  DirTree* tree = DirTree::create();
  ~RenderTest() override { DirTree::destroy(tree); }

  // The copy into a string is needed: renderLine returns one static buffer that the next call
  // overwrites, on whichever tree.
  std::string line(uint32_t n, int width = 20) { return tree->renderLine(n, width); }
  std::vector<std::string> all(int width = 40) {
    std::vector<std::string> out;
    for (uint32_t n = 0; n < tree->lineCount; ++n) out.push_back(line(n, width));
    return out;
  }
};

const std::vector<std::string> kExample = {"C:", " A", "  A1", "  A2", " B"};

TEST_F(RenderTest, ConnectorsOfBothSets) {
  const char* ascii[] = {" !-", "-+-", " +-", "---", "   ", " ! ", "   ", "   "};
  const char* cp437[] = {" \xC3\xC4", "\xC4\xC2\xC4", " \xC0\xC4", "\xC4\xC4\xC4", "   ", " \xB3 ", "   ", "   "};
  int kinds[] = {0, 1, 2, 3, 4, 5, 6, -1};
  for (int k = 0; k < 8; ++k) {
    tree->lineGraphics = 0;
    EXPECT_STREQ(tree->connector(kinds[k]), ascii[k]) << kinds[k];
    tree->lineGraphics = 1;
    EXPECT_STREQ(tree->connector(kinds[k]), cp437[k]) << kinds[k];
  }
}

TEST_F(RenderTest, ExampleTreeInAsciiAndCp437) {
  fillTree(tree, kExample);
  tree->lineGraphics = 0;
  EXPECT_EQ(line(0), "---C:-+-A-+-A1      ");
  EXPECT_EQ(line(1), "      !   +-A2      ");
  EXPECT_EQ(line(2), "      +-B           ");
  tree->lineGraphics = 1;
  // The literals break before each name because a hex escape takes all hex digits after it:
  // joined, \xC4 and the C of C: would read as \xC4C.
  EXPECT_EQ(line(0),
            "\xC4\xC4\xC4"
            "C:\xC4\xC2\xC4"
            "A\xC4\xC2\xC4"
            "A1      ");
  EXPECT_EQ(line(1),
            "      \xB3   \xC0\xC4"
            "A2      ");
  EXPECT_EQ(line(2),
            "      \xC0\xC4"
            "B           ");
}

TEST_F(RenderTest, LinesBeyondTheTreeAreBlank) {
  fillTree(tree, kExample);
  EXPECT_EQ(line(3), std::string(20, ' '));
  EXPECT_EQ(line(60000, 255), std::string(255, ' '));
  EXPECT_EQ(line(0, 0), "");
  DirTree* empty = DirTree::create();
  EXPECT_EQ(std::string(empty->renderLine(0, 5)), "     ");
  DirTree::destroy(empty);
}

TEST_F(RenderTest, CutLineLeavesTheNextOneCorrect) {
  fillTree(tree, kExample);
  tree->lineGraphics = 0;
  EXPECT_EQ(line(0, 9), "---C:-+-A");
  EXPECT_EQ(line(1), "      !   +-A2      ");
  EXPECT_EQ(line(1, 4), "    ");
  EXPECT_EQ(line(2), "      +-B           ");
}

TEST_F(RenderTest, ShortNamesGetFillOnlyBeforeAFollowingName) {
  fillTree(tree, {"C:", " A", "  AA", " BBB"});
  tree->lineGraphics = 0;
  // A is filled to the 3 characters of BBB at the same depth: two dashes, then the connector ---
  // make five.
  EXPECT_EQ(line(0), "---C:-+-A-----AA    ");
  EXPECT_EQ(line(1), "      +-BBB         ");
}

// After an edit and its relayout, rendering must give what a tree built
// directly in the new shape gives, also for the line the renderer cached.
TEST_F(RenderTest, NoStaleLineAfterEditsAndRelayout) {
  auto expect = [&](const std::vector<std::string>& shape) {
    DirTree* fresh = DirTree::create();
    fresh->lineGraphics = 0;
    fillTree(fresh, shape);
    std::vector<std::string> want;
    for (uint32_t n = 0; n < fresh->lineCount; ++n) want.push_back(fresh->renderLine(n, 40));
    DirTree::destroy(fresh);
    ASSERT_EQ(tree->lineCount, want.size());
    EXPECT_EQ(line(1, 40), want[1]);  // first: the line cached before the edit
    EXPECT_EQ(all(), want);
  };
  tree->lineGraphics = 0;
  tree->sortMode = 1;
  fillTree(tree, kExample);
  line(0, 40);  // remembers line 1 at A2 (index 3)
  char name[] = "0";
  ASSERT_EQ(tree->insertChild(0, name), 1);  // sorts first: index 3 is now A1
  tree->relayout();
  expect({"C:", " 0", " A", "  A1", "  A2", " B"});
  line(0, 40);  // remembers line 1 at A (index 2)
  tree->removeSubtree(1);
  tree->relayoutLines();
  expect(kExample);
}

TEST_F(RenderTest, DepthsBeyondTheLayoutArraysStayInBounds) {
  // Only a hand-made tree file can be this deep; every line must still come
  // out at its width without touching memory outside the tree.
  std::vector<std::string> lines;
  for (int d = 0; d < 63; ++d) lines.push_back(std::string(static_cast<size_t>(d), ' ') + "N");
  lines.push_back(std::string(62, ' ') + "M");
  lines.push_back(std::string(40, ' ') + "K");
  fillTree(tree, lines);
  for (uint32_t n = 0; n < tree->lineCount; ++n) EXPECT_EQ(line(n, 255).size(), 255u);
  EXPECT_EQ(tree->lineCount, 3);
}

}  // namespace
