#include "browser/browser.h"
#include "browser/rescan.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "browser/test_trees.h"
#include "browser/tree_view.h"
#include "foundation/critical_error.h"

namespace {

// Line n of a dump.
std::string line(const std::string& screen, int n) {
  std::istringstream in(screen);
  std::string l;
  for (int i = 0; i <= n && std::getline(in, l); ++i) {
  }
  return l;
}

struct BrowserTest : BrowserFixture {
  void SetUp() override {
    makeScreen(40, 8);
    buildTree(app->tree, {"C:", " DOS", " WORK", "  SRC", " GAMES"});
    for (const char* d : {"C:\\DOS", "C:\\WORK\\SRC", "C:\\GAMES"}) mp->addDirectory(d);
    app->driveLetter = 'C';
  }
};

TEST_F(BrowserTest, DrawsTitleTreeBarAndPath) {
  mk->pushSnapshot();
  mk->pushKeys({keyRight});
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  EXPECT_TRUE(Browser::run(app, 2));  // on WORK
  EXPECT_EQ(app->currentNode, 3);     // SRC
  ASSERT_EQ(mk->snapshots().size(), 2u);
  EXPECT_EQ(mk->snapshots()[0],
            "────────────KIV V2.22g (C:)─────────────\n"
            "───C:─┬─DOS\n"
            "      ├─WORK────SRC\n"
            "      └─GAMES\n"
            "\n"
            "\n"
            "\n"
            "C:\\WORK\\────────────────────────────────\n");
  EXPECT_EQ(mk->snapshots()[1].substr(mk->snapshots()[1].rfind("C:\\")),
            "C:\\WORK\\SRC\\────────────────────────────\n");
  // The bar: the name widened by one column on each side, over WORK's
  // column of width 5.
  for (int c = 5; c <= 15; ++c) EXPECT_EQ(mk->snapshotCell(0, 2, c).attr, c >= 7 && c <= 13 ? 0x0F : 0x17) << c;
  EXPECT_EQ(mk->snapshotCell(0, 0, 0).attr, 0x70);
  EXPECT_EQ(mk->snapshotCell(0, 7, 39).attr, 0x70);
  EXPECT_EQ(mk->snapshotCell(1, 2, 15).attr, 0x0F);  // on SRC after Right
  EXPECT_EQ(mk->dump(), std::string(8, '\n'));       // the screen is closed again
  EXPECT_EQ(app->tree->progress, scanProgress);      // scans report in their window
  EXPECT_TRUE(app->tree->progressOn);
}

// A start directory right of the screen: the DOS view keeps the tree's
// left end in view until the first cursor key, as it always has; the host
// view, whose columns are as wide as its longest names, scrolls to the bar
// at once, so that the start directory is seen.
TEST_F(BrowserTest, TheHostViewShowsADeepStartDirectoryAtOnce) {
  buildTree(app->tree, {"C:", " DOS", " WORK", "  SRC", "   LIB", "    CORE", "     UNIT", "      DEEP", " GAMES"});
  app->tree->setHostName(2, "work in progress");
  app->tree->setHostName(3, "sources of the project");
  app->tree->setHostName(4, "libraries");
  app->tree->setHostName(5, "core");
  app->tree->setHostName(6, "unit");
  app->tree->setHostName(7, "deep");
  for (bool host : {false, true}) {
    SCOPED_TRACE(host);
    app->hostView = host;
    app->leftColumn = app->otherLeftColumn = 0;
    const size_t shot = mk->snapshots().size();
    mk->pushSnapshot();
    mk->pushKeys({keyEsc});
    EXPECT_FALSE(Browser::run(app, 7));  // on DEEP
    ASSERT_EQ(mk->snapshots().size(), shot + 1);
    bool barSeen = false;
    for (int c = 0; c < 40; ++c) barSeen = barSeen || mk->snapshotCell(shot, 2, c).attr == 0x0F;
    EXPECT_EQ(barSeen, host);
    EXPECT_EQ(line(mk->snapshots()[shot], 2).find(host ? "deep" : "DEEP") != std::string::npos, host)
        << mk->snapshots()[shot];
  }
}

TEST_F(BrowserTest, EscReturnsFalseEnterTrue) {
  mk->pushKeys({keyDown, keyEsc});
  EXPECT_FALSE(Browser::run(app, 2));
  EXPECT_EQ(app->currentNode, 4);  // the cursor moved all the same
  mk->pushKeys({keyEnter});
  EXPECT_TRUE(Browser::run(app, 2));  // even without a move
  EXPECT_EQ(app->currentNode, 2);
  mk->pushKeys({keyEnter});
  EXPECT_TRUE(Browser::run(app, -1));  // not in the tree: the root
  EXPECT_EQ(app->currentNode, 0);
}

// Enter leaves only on a directory that can be entered. Otherwise the
// status line says why and the browser stays; a directory that is gone
// leaves the tree, one that cannot be reached stays in it.
TEST_F(BrowserTest, EnterStaysOnADirectoryThatCannotBeEntered) {
  struct Row {
    const char* name;
    std::function<void(MemoryPlatform&)> change;
    int32_t node;  // in the tree C: DOS WORK SRC GAMES
    std::vector<uint16_t> keys;
    const char* status;
    int nodesAfter;
  };
  const std::vector<Row> rows = {
      {"gone", [](MemoryPlatform& p) { p.removeDirectory("C:\\DOS"); }, 1, {}, "Verzeichnis existiert nicht mehr", 4},
      {"its parent gone",
       [](MemoryPlatform& p) { p.removeDirectory("C:\\WORK\\SRC"), p.removeDirectory("C:\\WORK"); },
       3,
       {},
       "Verzeichnis existiert nicht mehr",
       3},
      {"no permission",
       [](MemoryPlatform& p) { p.denyEntry("C:\\GAMES"); },
       4,
       {},
       "Fehler beim Verzeichniswechsel",
       5},
      {"no permission above it",
       [](MemoryPlatform& p) { p.denyEntry("C:\\WORK"); },
       3,
       {},
       "Fehler beim Verzeichniswechsel",
       5},
      {"drive not ready, FAIL",
       [](MemoryPlatform& p) { p.setNotReady('C', true); },
       2,
       {'f'},
       "Fehler beim Verzeichniswechsel",
       5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    mp.reset();
    makeScreen(40, 8);
    BrowserTest::SetUp();
    row.change(*mp);
    mk->pushKeys({keyEnter});
    for (uint16_t k : row.keys) mk->pushKeys({k});
    mk->pushSnapshot();
    mk->pushKeys({keyEsc});
    EXPECT_FALSE(Browser::run(app, row.node));  // still open after Enter: left with Esc
    ASSERT_EQ(mk->snapshots().size(), 1u);
    EXPECT_EQ(line(mk->snapshots()[0], 7).rfind(row.status, 0), 0u) << mk->snapshots()[0];
    EXPECT_EQ(app->tree->count(), row.nodesAfter);
    mp->setNotReady('C', false);
  }
  // A path over 259 characters cannot be entered on DOS: the drive root is
  // not the answer.
  TearDown();
  mp.reset();
  makeScreen(40, 8);
  BrowserTest::SetUp();
  int32_t at = 2;
  for (int i = 0; i < 20; ++i) {
    char name[] = "ABCDEFGH.IJK";
    at = app->tree->insertChild(at, name);
  }
  app->tree->relayout();
  mk->pushKeys({keyEnter});
  mk->pushSnapshot();
  mk->pushKeys({keyEsc});
  EXPECT_FALSE(Browser::run(app, at));
  EXPECT_EQ(line(mk->snapshots()[0], 7).rfind("Pfad l\xC3\xA4nger als 259 Zeichen", 0), 0u) << mk->snapshots()[0];
  // Enter on one that can be entered still leaves at once.
  mk->pushKeys({keyEnter});
  EXPECT_TRUE(Browser::run(app, 3));
  char cwd[260];
  ASSERT_EQ(mp->currentDirectory(0, cwd), 0);
  EXPECT_STREQ(cwd, "C:\\WORK\\SRC");
}

TEST_F(BrowserTest, ColourSets) {
  const struct {
    bool bw, few;
    uint8_t normal, cursor, frame;
  } cases[] = {
      {false, false, 0x17, 0x0F, 0x70},
      {true, false, 0x07, 0x70, 0x07},
      {false, true, 0x07, 0x70, 0x07},
  };
  for (const auto& c : cases) {
    app->viewFlags = static_cast<uint16_t>(c.bw ? viewFlagsAtStart | viewMonochrome : viewFlagsAtStart);
    mk->setFewColours(c.few);
    app->colorNormal = app->colorCursor = app->colorFrame = 0x55;  // written at every start
    size_t shot = mk->snapshots().size();
    mk->pushSnapshot();
    mk->pushKeys({keyEsc});
    Browser::run(app, 4);
    EXPECT_EQ(app->colorNormal, c.normal);
    EXPECT_EQ(app->colorCursor, c.cursor);
    EXPECT_EQ(app->colorFrame, c.frame);
    EXPECT_EQ(mk->snapshotCell(shot, 4, 0).attr, c.normal);  // below the tree
    EXPECT_EQ(mk->snapshotCell(shot, 3, 8).attr, c.cursor);  // GAMES
    EXPECT_EQ(mk->snapshotCell(shot, 0, 0).attr, c.frame);
  }
}

TEST_F(BrowserTest, LineModes) {
  const struct {
    int startRows;
    int requested;  // bits 10-11
    bool vga;
    int rowsWhileRunning;
    std::vector<int> switches;
  } cases[] = {
      {50, 3, true, 50, {}},            // keeps 50 lines
      {25, 1, true, 43, {43, 50, 25}},  // from 43 back to 25 by way of 50
      {25, 1, false, 43, {43, 25}},     // directly without a VGA
      {43, 0, true, 25, {25, 43}},      // /25 on a 43-line screen
      {30, 3, true, 30, {}},            // a terminal's own size
  };
  for (const auto& c : cases) {
    makeScreen(80, c.startRows);
    mk->setVga(c.vga);
    mk->setHardwareCursor(7, 3);
    app->viewFlags =
        static_cast<uint16_t>((viewFlagsAtStart & ~viewScreenModeMask) | (c.requested << viewScreenModeShift));
    mk->pushSnapshot();
    mk->pushKeys({keyEsc});
    Browser::run(app, 0);
    EXPECT_EQ(std::count(mk->snapshots()[0].begin(), mk->snapshots()[0].end(), '\n'), c.rowsWhileRunning);
    EXPECT_EQ(mk->lineSwitches(), c.switches);
    EXPECT_EQ(mk->rows(), c.startRows);
    int row, col;
    mk->hardwareCursor(&row, &col);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 3);
  }
}

TEST_F(BrowserTest, TerminalResizeFillsTheNewScreen) {
  mk->pushResize(30, 9);
  mk->pushSnapshot();
  mk->pushKeys({keyEsc});
  Browser::run(app, 1);
  EXPECT_EQ(mk->snapshots()[0],
            "───────KIV V2.22g (C:)────────\n"
            "───C:─┬─DOS\n"
            "      ├─WORK────SRC\n"
            "      └─GAMES\n"
            "\n\n\n\n"
            "C:\\DOS\\───────────────────────\n");
}

TEST_F(BrowserTest, WiderScreenShowsTheTreeFromItsLeftEdgeAgain) {
  buildTree(app->tree, {"C:", " AAAAAAAA.AAA", "  BBBBBBBB.BBB", "   CCCCCCCC.CCC"});
  mk->pushResize(30, 8);  // the bar on CCCCCCCC.CCC needs a scroll
  mk->pushSnapshot();
  mk->pushResize(80, 8);  // and on this screen none
  mk->pushSnapshot();
  mk->pushKeys({keyEsc});
  Browser::run(app, 3);
  ASSERT_EQ(mk->snapshots().size(), 2u);
  EXPECT_EQ(line(mk->snapshots()[0], 1).find("───C:"), std::string::npos);
  EXPECT_EQ(line(mk->snapshots()[1], 1).rfind("───C:─", 0), 0u) << mk->snapshots()[1];
  EXPECT_EQ(app->leftColumn, 0);
}

TEST_F(BrowserTest, SizeRequestsKeepTheMinimum) {
  ASSERT_TRUE(mk->open());
  chooseColours(app, false);
  KitWindow* w = KitWindow::create(mk.get(), 0, 1, 40, 6, TreeView::onEvent, app, "dtwin");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(TreeView::setCurrent(app, 0));
  w->resize(22, 2);
  EXPECT_EQ(w->cols(), 24);
  EXPECT_EQ(w->rows(), 5);  // margin 1: 2m + 3
  app->viewFlags = static_cast<uint16_t>(viewFlagsAtStart | viewMarginMask);
  w->resize(30, 6);
  EXPECT_EQ(w->rows(), 9);
  KitWindow::destroy(w);
  mk->close();
}

TEST_F(BrowserTest, PaintClipsTheBarAndTheLine) {
  // A widening of 7 starts the root's bar 4 columns left of the text.
  app->viewFlags = static_cast<uint16_t>(viewFlagsAtStart | viewBarWidenMask);
  mk->pushSnapshot();
  mk->pushKeys({keyEsc});
  Browser::run(app, 0);
  EXPECT_EQ(mk->snapshotCell(0, 1, 0).attr, 0x0F);
  EXPECT_EQ(mk->snapshotCell(0, 1, 11).attr, 0x0F);  // -4 + 16 columns
  EXPECT_EQ(mk->snapshotCell(0, 1, 12).attr, 0x17);
  // Scrolled beyond the rendered text: blank lines, no bar text from outside.
  app->viewFlags = viewFlagsAtStart;
  ASSERT_TRUE(mk->open());
  chooseColours(app, false);
  KitWindow* w = KitWindow::create(mk.get(), 0, 1, 40, 6, TreeView::onEvent, app, "dtwin");
  ASSERT_TRUE(TreeView::setCurrent(app, 1));
  app->leftColumn = 300;
  app->topLine = 0;
  w->show();
  EXPECT_EQ(mk->dumpRows(1, 2), "\n\n");
  KitWindow::destroy(w);
  mk->close();
}

TEST_F(BrowserTest, PromptInstalledOnlyWhileRunning) {
  Browser::run(app, 0);  // the empty script leaves with Esc
  mk->pushKeys({'r'});
  EXPECT_EQ(criticalErrorHandler(0x0000, 2), criticalFail);  // no box: fails at once
  EXPECT_EQ(mk->keysLeft(), 1u);
}

TEST_F(BrowserTest, CriticalErrorWhileRunningAsksFailOrRetry) {
  installCriticalErrorHandler();  // as the program does first of all
  mp->addDrive('D');
  mp->setNotReady('D', true);
  ASSERT_TRUE(app->setDrive('D', "D:\\", "D:\\"));
  makeScreen(60, 20);
  mk->pushKeys({keyF3, 'd'});  // the drive menu, D at once
  mk->pushSnapshot();
  mk->pushKeys({keyEsc});  // Esc means FAIL for this error; the next one asks again
  mk->pushSnapshot();
  mk->pushKeys({'f'});  // FAIL answers the rest of the drive switch
  mk->pushSnapshot();
  mk->pushKeys({keyEsc});
  EXPECT_FALSE(Browser::run(app, 0));
  ASSERT_EQ(mk->snapshots().size(), 3u);
  const std::string& box = mk->snapshots()[0];
  EXPECT_NE(box.find("│ read error on drive D"), std::string::npos) << box;
  EXPECT_NE(box.find("│ error: drive not ready"), std::string::npos) << box;
  EXPECT_NE(box.find("FAIL   RETRY"), std::string::npos) << box;
  EXPECT_NE(mk->snapshots()[1].find("FAIL   RETRY"), std::string::npos) << mk->snapshots()[1];
  EXPECT_EQ(mk->snapshots()[2].find("RETRY"), std::string::npos) << mk->snapshots()[2];
}

}  // namespace
