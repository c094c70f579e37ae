#include <gtest/gtest.h>

#include "browser/test_trees.h"
#include "browser/tree_cursor.h"

namespace {

// Node indices of the fixture, in pre-order.
enum : int32_t { kRoot, kA, kA1, kA2, kB, kB1, kB2, kB3, kB4, kB5, kB6, kB7, kB8, kC, kC1, kDeep };

struct TreeCursorTest : BrowserFixture {
  void SetUp() override {
    BrowserFixture::SetUp();
    buildTree(app->tree, {"C:", " A", "  A1", "  A2", " B", "  B1", "  B2", "  B3", "  B4", "  B5", "  B6", "  B7",
                          "  B8", " C", "  C1", "   DEEP"});
  }
};

using Move = bool (*)(AppState*, int, int);

struct MoveCase {
  const char* what;
  Move move;
  int32_t from;
  uint16_t clearedBits;  // wrap bits switched off for the case
  bool result;
  int32_t to;
};

TEST_F(TreeCursorTest, MovementsAndTheirWrapOptions) {
  const MoveCase cases[] = {
      {"up to the previous of the depth", TreeCursor::up, kA2, 0, true, kA1},
      {"up without an earlier node of the depth: parent", TreeCursor::up, kA1, 0, true, kA},
      {"... not with bit 0 clear", TreeCursor::up, kA1, viewUpToParent, false, kA1},
      {"up crosses to a cousin", TreeCursor::up, kB1, 0, true, kA2},
      {"up from the root", TreeCursor::up, kRoot, 0, false, kRoot},
      {"down to a cousin under the next parent", TreeCursor::down, kA2, 0, true, kB1},
      {"down from the last of a depth: first child", TreeCursor::down, kC, 0, true, kC1},
      {"... not with bit 2 clear", TreeCursor::down, kC, viewDownToChild, false, kC},
      {"down from the last of a depth without a child", TreeCursor::down, kDeep, 0, false, kDeep},
      {"left to the parent", TreeCursor::left, kA1, 0, true, kA},
      {"left from the root", TreeCursor::left, kRoot, 0, false, kRoot},
      {"right to the first child", TreeCursor::right, kA, 0, true, kA1},
      {"right without a child: next of the depth", TreeCursor::right, kA2, 0, true, kB1},
      {"... not with bit 1 clear", TreeCursor::right, kA2, viewRightToNext, false, kA2},
      {"home", TreeCursor::home, kDeep, 0, true, kRoot},
      {"page down from the first of 8 siblings", TreeCursor::pageDown, kB1, 0, true, kB6},
      {"page down stops at the last child", TreeCursor::pageDown, kB6, 0, true, kB8},
      {"page down on a last child acts as down", TreeCursor::pageDown, kB8, 0, true, kC1},
      {"... or stays with bit 4 clear, reporting true", TreeCursor::pageDown, kB8, viewPageDownAsDown, true, kB8},
      {"page down on a last child whose down finds nothing", TreeCursor::pageDown, kDeep, 0, false, kDeep},
      {"page up five steps", TreeCursor::pageUp, kB8, 0, true, kB3},
      {"page up stops at the first child", TreeCursor::pageUp, kB3, 0, true, kB1},
      {"page up on a first child acts as up", TreeCursor::pageUp, kB1, 0, true, kA2},
      {"... or stays with bit 3 clear, reporting true", TreeCursor::pageUp, kB1, viewPageUpAsUp, true, kB1},
      {"page up on the root: up finds nothing", TreeCursor::pageUp, kRoot, 0, false, kRoot},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    app->viewFlags = static_cast<uint16_t>(viewFlagsAtStart & ~c.clearedBits);
    ASSERT_TRUE(TreeCursor::setCurrent(app, c.from));
    app->topLine = 0;
    EXPECT_EQ(c.move(app, 30, 80), c.result);
    EXPECT_EQ(app->currentNode, c.to);
    EXPECT_EQ(app->cursorLine, app->tree->node(c.to)->line);
  }
}

TEST_F(TreeCursorTest, SetCurrentPlacesTheBar) {
  // Columns: 3 before the root, depth 1 at 3 + 2 + 3 = 8, depth 2 at 8 + 1 + 3.
  ASSERT_TRUE(TreeCursor::setCurrent(app, kB6));
  EXPECT_EQ(app->cursorLine, 7);
  EXPECT_EQ(app->barColumn, 11);  // widened by 1 on each side
  EXPECT_EQ(app->barWidth, 4);
  app->viewFlags = static_cast<uint16_t>((app->viewFlags & ~viewBarWidenMask) | (5 << viewBarWidenShift));
  ASSERT_TRUE(TreeCursor::setCurrent(app, kRoot));
  EXPECT_EQ(static_cast<int16_t>(app->barColumn), -2);
  EXPECT_EQ(app->barWidth, 12);
  EXPECT_FALSE(TreeCursor::setCurrent(app, -1));
  EXPECT_FALSE(TreeCursor::setCurrent(app, 99));
  EXPECT_EQ(app->currentNode, kRoot);
}

struct ScrollCase {
  int margin, rows, top;
  int line;  // target tree line
  int expectedTop;
};

TEST_F(BrowserFixture, VerticalVisibilityRule) {
  buildTree(app->tree, {"C:",   " D00", " D01", " D02", " D03", " D04", " D05", " D06", " D07", " D08", " D09", " D10",
                        " D11", " D12", " D13", " D14", " D15", " D16", " D17", " D18", " D19", " D20", " D21"});
  const ScrollCase cases[] = {
      {1, 20, 0, 19, 1},  // one line kept below the cursor
      {1, 20, 0, 18, 0},  // already visible with its margin
      {1, 20, 5, 3, 2},   // above: margin kept above
      {2, 20, 5, 1, 1},   // above m: the top becomes the cursor line itself
      {0, 20, 5, 5, 5},   // margin 0: the top line itself is fine
      {3, 9, 0, 21, 16},  // k + m - rows + 1
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "margin " << c.margin << " line " << c.line);
    app->viewFlags = static_cast<uint16_t>((app->viewFlags & ~viewMarginMask) | (c.margin << viewMarginShift));
    app->topLine = static_cast<uint32_t>(c.top);
    // Line n is D(n-1), node n + 1 - 1; line 0 holds the root and D00.
    int32_t node = static_cast<int32_t>(c.line + 1);
    ASSERT_EQ(app->tree->node(node)->line, c.line);
    ASSERT_TRUE(TreeCursor::moveTo(app, node, c.rows, 80));
    EXPECT_EQ(app->topLine, c.expectedTop);
  }
}

TEST_F(BrowserFixture, HorizontalAdjustmentIsOneSidedPerMove) {
  buildTree(app->tree, {"C:", " AAAAAAAA.AAA", "  BBBBBBBB.BBB", "   CCCCCCCC.CCC"});
  // Columns: depth 1 at 8, depth 2 at 23, depth 3 at 38, depth 4 at 53.
  ASSERT_TRUE(TreeCursor::moveTo(app, 3, 10, 24));
  EXPECT_EQ(app->leftColumn, 3 + 53 - 24 + 1);  // bar end past the right edge
  ASSERT_TRUE(TreeCursor::moveTo(app, 2, 10, 24));
  EXPECT_EQ(app->leftColumn, 8 - 1);  // bar start left of the view: column of the depth above
  ASSERT_TRUE(TreeCursor::moveTo(app, 0, 10, 24));
  EXPECT_EQ(app->leftColumn, 0);
  // A wide window needs no adjustment.
  ASSERT_TRUE(TreeCursor::moveTo(app, 3, 10, 80));
  EXPECT_EQ(app->leftColumn, 0);
  // A widening beyond the column of the depth above would scroll to a
  // negative column, which as a 16-bit column shows nothing: column 0.
  app->viewFlags = static_cast<uint16_t>(viewFlagsAtStart | viewBarWidenMask);  // 7
  app->leftColumn = 5;
  ASSERT_TRUE(TreeCursor::moveTo(app, 1, 10, 24));
  EXPECT_EQ(app->leftColumn, 0);
}

TEST_F(BrowserFixture, CenterScrollsTheCursorLineToTheMiddle) {
  buildTree(app->tree, {"C:", " D00", " D01", " D02", " D03", " D04", " D05", " D06", " D07", " D08", " D09", " D10",
                        " D11", " D12", " D13", " D14", " D15", " D16"});
  ASSERT_TRUE(TreeCursor::setCurrent(app, 16));  // line 15
  EXPECT_TRUE(TreeCursor::center(app, 21));
  EXPECT_EQ(app->topLine, 5);
  EXPECT_FALSE(TreeCursor::center(app, 21));
  ASSERT_TRUE(TreeCursor::setCurrent(app, 4));  // line 3: h = 10 is not below it
  EXPECT_TRUE(TreeCursor::center(app, 21));
  EXPECT_EQ(app->topLine, 0);
}

TEST_F(BrowserFixture, NoTreeNoMove) {
  AppState bare = *app;
  bare.tree = nullptr;
  EXPECT_FALSE(TreeCursor::setCurrent(&bare, 0));
  EXPECT_FALSE(TreeCursor::up(&bare, 20, 80));
  EXPECT_FALSE(TreeCursor::pageDown(&bare, 20, 80));
  // A tree without nodes, as a failed load leaves it.
  bare.tree = DirTree::create();
  ASSERT_NE(bare.tree, nullptr);
  EXPECT_FALSE(TreeCursor::home(&bare, 20, 80));
  EXPECT_FALSE(TreeCursor::pageUp(&bare, 20, 80));
  DirTree::destroy(bare.tree);
}

}  // namespace
