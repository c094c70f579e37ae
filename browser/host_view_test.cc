// The browser's host view on the in-memory platform: host names in the
// tree and the host path on the path line, the search and F5/Ins by host
// names, and the DOS view as it was after switching back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/command_fixture.h"
#include "browser/delete_command.h"
#include "platform/cp437.h"
#include "tree/host_layout.h"
#include "walk/delete_tree.h"

namespace {

// A home as Linux shows it: XDG folders, a project with a long
// node_modules chain, blanks, UTF-8 (narrow and wide), a byte that is not
// UTF-8, and names that are DOS names as they stand.
struct HostViewTest : CommandFixture {
  struct Dir {
    const char* dos;
    const char* host;  // nullptr: the DOS name is the host name
  };
  void addDirs(std::initializer_list<Dir> dirs) {
    for (const Dir& d : dirs) {
      mp.addDirectory(d.dos);
      if (d.host) mp.setHostName(d.dos, d.host);
    }
  }
  void addDrives() override {
    mp.addDrive('C');
    addDirs({
        {"C:\\DOCUME~1", "Documents"},
        {"C:\\DOCUME~1\\MYPROJ~1", "my-project-2024"},
        {"C:\\DOCUME~1\\MYPROJ~1\\NODE_M~1", "node_modules"},
        {"C:\\DOCUME~1\\MYPROJ~1\\NODE_M~1\\BABEL~1", "@babel"},
        {"C:\\DOCUME~1\\MYPROJ~1\\NODE_M~1\\BABEL~1\\PLUGIN~1", "plugin-transform-modules-commonjs"},
        {"C:\\DOCUME~1\\MYPROJ~1\\SRC", "src"},
        {"C:\\DOWNLO~1", "Downloads"},
        {"C:\\CAFEPL~1", "Caf\xC3\xA9 Pl\xC3\xA4ne"},
        {"C:\\NIHONG~1", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"C:\\BROKEN~1", "broken\xFF"},
        {"C:\\DOS", nullptr},
    });
  }
  std::string screen() { return mk->dump(); }
  std::string pathLine() { return mk->dumpRows(24, 24); }
  // Keys for the next input line: `text`, then Enter.
  void type(const char* text) {
    mk->pushText(text);
    mk->pushKeys({keyEnter});
  }
  // The path line showing `text` of `cells` cells.
  static std::string pathRow(const std::string& text, int cells) {
    std::string row = text;
    for (int k = cells; k < 80; ++k) row += "─";
    return row + "\n";
  }
};

// Columns as wide as each depth's widest host name in cells (Café Pläne
// and broken\xFF ten, 日本語 six in three characters), the root as the
// drive's host directory, the bar over the column, horizontal scrolling to
// a deep name, and the host path on the path line.
TEST_F(HostViewTest, TheTreeAndThePathLineShowHostNames) {
  press(keyCtrlN);
  EXPECT_TRUE(app->hostView);
  EXPECT_EQ(mk->dumpRows(0, 8),
            "────────────────────────────────KIV V2.22g (C:)─────────────────────────────────\n"
            "───/dos/c─┬─Documents────my-project-2024─┬─node_modules───@babel───plugin-transf\n"
            "          │                              └─src\n"
            "          ├─Downloads\n"
            "          ├─Café Pläne\n"
            "          ├─日本語\n"
            "          ├─broken\\xFF\n"
            "          └─DOS\n"
            "\n");
  EXPECT_EQ(pathLine(), "/dos/c──────────────────────────────────────────────────────────────────────────\n");
  // The bar: the root's column with one cell on each side.
  for (int c = 0; c < 12; ++c) EXPECT_EQ(mk->cell(1, c).attr, c >= 2 && c <= 9 ? app->colorCursor : app->colorNormal);

  ASSERT_TRUE(TreeView::moveTo(app, nodeOf("C:\\NIHONG~1\\"), window->rows(), window->cols()));
  window->repaint();
  EXPECT_EQ(pathLine(), pathRow("/dos/c/日本語", 13));
  EXPECT_EQ(mk->cell(5, 12).wide, U'\u65E5');  // 日 and its right half
  EXPECT_EQ(mk->cell(5, 13).wide, TextCell::kWideRest);
  EXPECT_EQ(mk->cell(5, 12).attr, app->colorCursor);

  ASSERT_TRUE(TreeView::moveTo(app, nodeOf("C:\\DOCUME~1\\MYPROJ~1\\NODE_M~1\\BABEL~1\\PLUGIN~1\\"), window->rows(),
                               window->cols()));
  window->repaint();
  EXPECT_EQ(mk->dumpRows(1, 2),
            "-project-2024─┬─node_modules───@babel───plugin-transform-modules-commonjs\n"
            "              └─src\n");
  EXPECT_EQ(pathLine(), "/dos/c/Documents/my-project-2024/node_modules/@babel/plugin-transform-modules-co\n");
}

// Ctrl-N twice gives back the DOS view cell for cell, its scroll included;
// /n starts in the host view.
TEST_F(HostViewTest, SwitchingBackGivesTheDosScreen) {
  ASSERT_TRUE(TreeView::moveTo(app, nodeOf("C:\\DOCUME~1\\MYPROJ~1\\NODE_M~1\\BABEL~1\\PLUGIN~1\\"), window->rows(),
                               window->cols()));
  window->repaint();
  mk->refresh();
  std::vector<KitCell> dos(mk->screen(), mk->screen() + 80 * 25);
  std::string text = screen();
  EXPECT_NE(text.find("PLUGIN~1"), std::string::npos);
  press(keyCtrlN);
  EXPECT_NE(screen(), text);
  press(keyCtrlN & 0xFF);  // as a terminal sends it
  EXPECT_FALSE(app->hostView);
  EXPECT_EQ(screen(), text);
  EXPECT_TRUE(std::equal(dos.begin(), dos.end(), mk->screen()));

  AppState* other = AppState::create();
  parseOptions(other, "/n ", nullptr);
  EXPECT_TRUE(other->hostView);
  AppState::destroy(other);
}

// Typing a Linux name finds its directory; F4 steps on by host names too.
TEST_F(HostViewTest, TypeAheadAndF4MatchHostNames) {
  press(keyCtrlN);
  type("y-project-2024");
  press('m');
  EXPECT_EQ(currentPath(), "C:\\DOCUME~1\\MYPROJ~1\\");
  mk->pushKeys({keyEnter});
  TreeView::setCurrent(app, 0);
  press(keyF4);
  EXPECT_EQ(currentPath(), "C:\\DOCUME~1\\MYPROJ~1\\");
  type("af\x82");  // é as the keyboard gives it (CP437)
  press('c');
  EXPECT_EQ(currentPath(), "C:\\CAFEPL~1\\");
  EXPECT_EQ(pathLine(), pathRow("/dos/c/Café Pläne", 17));
}

// The home of HostViewTest with names whose characters CP437 lacks: a
// CJK path, Greek twice, a Czech letter, a capital Latin-1 letter before
// one, blanks, an emoji.
struct HostSearchTest : HostViewTest {
  void addDrives() override {
    HostViewTest::addDrives();
    addDirs({
        {"C:\\NIHONG~1\\SHIRYO", "資料"},
        {"C:\\ELLINI~1", "Ελληνικά"},
        {"C:\\DOCUME~1\\ELLINI~2", "Ελληνικά 2"},
        {"C:\\DVORAK~1", "Dvořák"},
        {"C:\\ERA~1", "Éřa"},
        {"C:\\MYPROJ~1", "my project notes"},
        {"C:\\SMILE~1", "🙂 smile"},
    });
  }
  // `text` typed in the tree window as a terminal types UTF-8, then
  // `after`; its loop runs until Esc.
  void typeInTree(const char* text, std::initializer_list<uint16_t> after) {
    mk->pushUtf8(text);
    mk->pushKeys(after);
    mk->pushKeys({keyEsc});
    EXPECT_EQ(window->run(), keyEsc);
    EXPECT_EQ(mk->keysLeft(), 0u);
  }
  // What F4's field starts with; `answer` closes the box.
  std::string fieldOfF4(uint16_t answer) {
    mk->pushSnapshot();
    mk->pushKeys({answer});
    press(keyF4);
    return searchField(mk->snapshots().size() - 1);
  }
  // What the field of the search box in snapshot `i` shows, trimmed.
  std::string searchField(size_t i) {
    const std::string& shot = mk->snapshots().at(i);
    size_t prompt = shot.find("Verzeichnissuche:");
    if (prompt == std::string::npos) return "(no box)";
    size_t at = prompt;
    for (int k = 0; k < 2; ++k) at = shot.find('\n', at) + 1;
    std::string line = shot.substr(at, shot.find('\n', at) - at);
    size_t from = line.find("│"), to = line.rfind("│");
    line = line.substr(from + 3, to - from - 3);
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }
};

// In the host view the tree window reads every character the terminal
// types: one CP437 lacks starts the search as a letter does, the field
// takes it, and host names match by the jump's rules (blanks left out,
// Latin-1 letters in either case also among other UTF-8, other letters as
// they are on disk).
TEST_F(HostSearchTest, TypeAheadTakesAnyCharacterInTheHostView) {
  const struct {
    const char* typed;
    const char* found;
  } cases[] = {
      {"日本", "C:\\NIHONG~1\\"},
      {"日本語/資料", "C:\\NIHONG~1\\SHIRYO\\"},
      {"資料", "C:\\NIHONG~1\\SHIRYO\\"},
      {"Ελληνικά 2", "C:\\DOCUME~1\\ELLINI~2\\"},
      {"ελληνικά", "C:\\"},              // Greek is not folded: no match
      {"dvoř", "C:\\DVORAK~1\\"},        // a CP437 letter first
      {"éř", "C:\\ERA~1\\"},             // é folded to É beside ř
      {"CAFÉ", "C:\\CAFEPL~1\\"},        // all CP437: the DOS form, folded
      {"my project", "C:\\MYPROJ~1\\"},  // the blank left out
      {"🙂", "C:\\SMILE~1\\"},
  };
  press(keyCtrlN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TreeView::setCurrent(app, 0);
    mk->pushUtf8(c.typed);
    mk->pushSnapshot();
    typeInTree("", {keyEnter});
    EXPECT_EQ(searchField(mk->snapshots().size() - 1), c.typed);
    EXPECT_EQ(currentPath(), c.found);
  }
  EXPECT_FALSE(mk->textKeys());

  // The DOS view drops those characters as ever: no box, nothing moves.
  press(keyCtrlN);
  ASSERT_FALSE(window->textKeys());
  select("C:\\DOS\\");
  window->repaint();
  mk->refresh();
  std::string before = screen();
  typeInTree("日本語🙂", {});
  EXPECT_EQ(currentPath(), "C:\\DOS\\");
  EXPECT_EQ(screen(), before);
}

// F4 in the host view after a type-ahead steps from match to match;
// the remembered text goes between the views in each view's character set:
// UTF-8 to the host view, CP437 to the DOS view, which starts empty where
// the text holds what CP437 lacks.
TEST_F(HostSearchTest, F4AndTheRememberedTextAcrossTheViews) {
  press(keyCtrlN);
  typeInTree("Ελλην", {keyEnter});
  std::string first = currentPath();
  mk->pushKeys({keyEnter});
  press(keyF4);
  std::string second = currentPath();
  EXPECT_NE(first, second);
  EXPECT_TRUE((first == "C:\\ELLINI~1\\" && second == "C:\\DOCUME~1\\ELLINI~2\\") ||
              (second == "C:\\ELLINI~1\\" && first == "C:\\DOCUME~1\\ELLINI~2\\"))
      << first << " " << second;
  mk->pushKeys({keyEnter});
  press(keyF4);
  EXPECT_EQ(currentPath(), first);

  // The DOS view cannot show it: an empty field (Esc keeps the text).
  press(keyCtrlN);
  EXPECT_EQ(fieldOfF4(keyEsc), "");
  // Back in the host view it is there as typed.
  press(keyCtrlN);
  EXPECT_EQ(fieldOfF4(keyEnter), "Ελλην");
  EXPECT_EQ(currentPath(), second);

  // A host text CP437 can show reaches the DOS view in CP437 and finds
  // there what it found; a DOS view's text (CP437 é) reaches the host view
  // as UTF-8.
  typeInTree("café", {keyEnter});
  EXPECT_EQ(currentPath(), "C:\\CAFEPL~1\\");
  press(keyCtrlN);
  TreeView::setCurrent(app, 0);
  EXPECT_EQ(fieldOfF4(keyEnter), "café");
  EXPECT_EQ(currentPath(), "C:\\CAFEPL~1\\");
  TreeView::setCurrent(app, 0);
  mk->pushText("af\x82");
  mk->pushKeys({keyEnter});
  press('C');
  EXPECT_EQ(currentPath(), "C:\\CAFEPL~1\\");
  press(keyCtrlN);
  TreeView::setCurrent(app, 0);
  EXPECT_EQ(fieldOfF4(keyEnter), "Café");
  EXPECT_EQ(currentPath(), "C:\\CAFEPL~1\\");
}

// The scan window's lines when each scan ended (rows of its inner area,
// trailing blanks cut), recorded around the browser's progress function.
std::vector<std::vector<std::string>> scanEnds;
ProgressFn browserProgress = nullptr;
int16_t recordScanEnd(DirTree* tree, int16_t event, DirWalker* walker) {
  if (event == scanFinished) {
    auto& mk = static_cast<MemoryKit&>(kit());
    std::vector<std::string> lines;
    for (int row = 8; row < 14; ++row) {
      std::string line;
      for (int col = 33; col < 45; ++col) {
        KitCell c = mk.cell(row, col);
        char bytes[4];
        if (c.wide == TextCell::kWideRest) continue;
        line.append(bytes, appendUtf8(c.wide ? c.wide : cp437ToUnicode(c.ch, true), bytes));
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
    }
    scanEnds.push_back(lines);
  }
  return browserProgress(tree, event, walker);
}

// The scan window of F8, F7, F2 (a refresh, which walks without a walker),
// Shift-F2 and F10 lists host names in the host view, each in the window's
// 12 cells (a wider one as its end after "…"), and DOS names in the DOS
// view as ever. The window shows the last names of each scan.
TEST_F(HostViewTest, TheScanWindowListsHostNames) {
  const std::vector<std::string> endOfDrive[2] = {{"src", "Downloads", "Café Pläne", "日本語", "broken\\xFF", "DOS"},
                                                  {"SRC", "DOWNLO~1", "CAFEPL~1", "NIHONG~1", "BROKEN~1", "DOS"}};
  const struct {
    const char* where;
    uint16_t key;
    std::vector<std::string> host, dos;
  } cases[] = {
      {"C:\\DOCUME~1\\",
       keyF8,
       {"", "…roject-2024", "node_modules", "@babel", "…es-commonjs", "src"},
       {"", "MYPROJ~1", "NODE_M~1", "BABEL~1", "PLUGIN~1", "SRC"}},
      {"C:\\",
       keyF7,
       {"Documents", "Downloads", "Café Pläne", "日本語", "broken\\xFF", "DOS"},
       {"DOCUME~1", "DOWNLO~1", "CAFEPL~1", "NIHONG~1", "BROKEN~1", "DOS"}},
      {"C:\\",
       keyF2,
       {"Documents", "…roject-2024", "node_modules", "@babel", "…es-commonjs", "src"},
       {"DOCUME~1", "MYPROJ~1", "NODE_M~1", "BABEL~1", "PLUGIN~1", "SRC"}},
      {"C:\\", keyShiftF2, endOfDrive[0], endOfDrive[1]},
      {"C:\\", keyF10, endOfDrive[0], endOfDrive[1]},
  };
  for (const auto& c : cases) {
    for (bool host : {true, false}) {
      SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.key) + (host ? " host" : " dos"));
      if (app->hostView != host) press(keyCtrlN);
      if (c.key == keyF2) {
        EXPECT_TRUE(app->tree->hasStamps('C', app->infoDirOf('C')));
      }
      browserProgress = app->tree->progress;
      app->tree->progress = recordScanEnd;
      scanEnds.clear();
      select(c.where);
      mk->pushKeys({keyEnter});  // closes F10's box
      press(c.key);
      app->tree->progress = browserProgress;
      ASSERT_EQ(scanEnds.size(), 1u);
      EXPECT_EQ(scanEnds[0], host ? c.host : c.dos);
    }
  }
}

// F5 and Ins take the name as typed (blanks, case, leading dots, long),
// the DOS name follows from the platform's alias rule; only "/" is
// refused, with a word why, and what the host refuses changes nothing.
TEST_F(HostViewTest, F5AndInsTakeHostNames) {
  press(keyCtrlN);
  select("C:\\DOCUME~1\\MYPROJ~1\\");
  type("new folder with a long lower-case name");
  press(keyIns);
  EXPECT_EQ(currentPath(), "C:\\DOCUME~1\\MYPROJ~1\\NEWFOL~1\\");
  EXPECT_STREQ(app->tree->hostNameOf(app->currentNode), "new folder with a long lower-case name");
  EXPECT_TRUE(mp.exists("C:\\DOCUME~1\\MYPROJ~1\\NEWFOL~1"));
  EXPECT_EQ(pathLine(), pathRow("/dos/c/Documents/my-project-2024/new folder with a long lower-case name", 71));

  // The field starts with the host name; End, then more text.
  mk->pushKeys({keyEnd});
  type(" (old)");
  press(keyF5);
  EXPECT_STREQ(app->tree->hostNameOf(app->currentNode), "new folder with a long lower-case name (old)");
  EXPECT_EQ(currentPath(), "C:\\DOCUME~1\\MYPROJ~1\\NEWFOL~1\\");

  select("C:\\DOWNLO~1\\");
  mk->pushKeys({keyHome, keyDel, keyDel, keyDel, keyDel, keyDel, keyDel, keyDel, keyDel, keyDel});
  type(".cache");
  press(keyF5);
  EXPECT_EQ(currentPath(), "C:\\CACHE~1\\");
  EXPECT_STREQ(app->tree->hostNameOf(app->currentNode), ".cache");

  std::string before = paths();
  type("a/b");
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyIns);
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_NE(mk->snapshots()[0].find("kein \"/\" im Namen"), std::string::npos) << mk->snapshots()[0];
  type("Documents");  // exists: the host refuses
  select("C:\\");
  press(keyIns);
  EXPECT_EQ(paths(), before);
}

// Any character a terminal types reaches F5 and Ins in the host view (text
// keys): CJK, Greek, an emoji, a combining accent; the name goes to the
// platform byte for byte and the DOS name follows from it. F5's field
// starts with the whole host name, also one CP437 cannot show. In the DOS
// view those characters are dropped as they always were.
TEST_F(HostViewTest, F5AndInsTakeAnyTypedCharacter) {
  press(keyCtrlN);
  select("C:\\DOCUME~1\\");
  mk->pushUtf8("会議メモ Ελληνικά 🙂 nai\xCC\x88ve");
  mk->pushKeys({keyEnter});
  press(keyIns);
  const std::string made = "会議メモ Ελληνικά 🙂 nai\xCC\x88ve";
  EXPECT_EQ(app->tree->hostNameOf(app->currentNode), made);
  EXPECT_EQ(app->tree->parentOf(app->currentNode), app->tree->findPath("C:\\DOCUME~1\\", false, false));
  EXPECT_FALSE(mk->textKeys());

  // F5 on 日本語: the field holds it; End, Backspace, then more text.
  select("C:\\NIHONG~1\\");
  mk->pushKeys({keyEnd, keyBackspace});
  mk->pushUtf8("本 ノート");
  mk->pushKeys({keyEnter});
  press(keyF5);
  EXPECT_STREQ(app->tree->hostNameOf(app->currentNode), "日本本 ノート");
  EXPECT_EQ(pathLine(), pathRow("/dos/c/日本本 ノート", 20));

  // The DOS view: the field takes what CP437 has, the rest is dropped.
  press(keyCtrlN);
  select("C:\\DOS\\");
  mk->pushKeys({keyEnd});
  mk->pushUtf8("日x");
  mk->pushKeys({keyEnter});
  press(keyF5);
  EXPECT_EQ(currentPath(), "C:\\DOSX\\");
}

// F9 and F10 in the host view: the box the DOS view shows, cell for cell,
// but for its path line, which holds the host path; one wider than the
// line's 60 cells keeps its end after "…".
TEST_F(HostViewTest, StatisticsNameTheHostPath) {
  const struct {
    const char* dos;
    uint16_t key;
    std::string hostLine;
  } cases[] = {
      {"C:\\NIHONG~1\\", keyF10, "/dos/c/日本語"},
      {"C:\\CAFEPL~1\\", keyF9, "/dos/c/Café Pläne"},
      {"C:\\DOCUME~1\\MYPROJ~1\\NODE_M~1\\BABEL~1\\PLUGIN~1\\", keyF9,
       "…-2024/node_modules/@babel/plugin-transform-modules-commonjs"},
      {"C:\\BROKEN~1\\", keyF9, "/dos/c/broken\\xFF"},
  };
  window->hide();  // the box alone on the screen
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    select(c.dos);
    mk->pushSnapshot();
    mk->pushKeys({keyEnter});
    press(c.key);
    press(keyCtrlN);
    mk->pushSnapshot();
    mk->pushKeys({keyEnter});
    press(c.key);
    press(keyCtrlN);
    ASSERT_EQ(mk->snapshots().size() % 2, 0u);
    const size_t dos = mk->snapshots().size() - 2, host = dos + 1;
    // The path is line 3 of the text, row 5 of the screen.
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) {
        if (row == 5 && col > 8 && col < 70) continue;
        ASSERT_EQ(mk->snapshotCell(dos, row, col), mk->snapshotCell(host, row, col)) << row << "," << col;
      }
    std::string shown = mk->snapshots()[host];
    EXPECT_NE(shown.find("│ " + c.hostLine + " "), std::string::npos) << shown;
    EXPECT_NE(mk->snapshots()[dos].find(std::string("│ ") + c.dos), std::string::npos);
  }
}

// Ctrl-Del in the host view names the directory by its host path in the
// question and in the log; the DOS view's question stays as it was.
TEST_F(HostViewTest, DeletionNamesTheHostPath) {
  press(keyCtrlN);
  select("C:\\CAFEPL~1\\");
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});  // " nein ", the default
  press(keyCtrlDel);
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_NE(mk->snapshots()[0].find("│ Verzeichnis:"), std::string::npos) << mk->snapshots()[0];
  EXPECT_NE(mk->snapshots()[0].find("│ /dos/c/Café Pläne "), std::string::npos) << mk->snapshots()[0];
  EXPECT_TRUE(mp.exists("C:\\CAFEPL~1"));

  deleteProgress(deleteStarted, nullptr, app);
  deleteProgress(deletingFiles, "C:\\NIHONG~1\\", app);
  deleteProgress(filesDeleted, nullptr, app);
  deleteProgress(removingDirectory, "C:\\NIHONG~1", app);
  std::string log = mk->dump();
  deleteProgress(deleteFinished, nullptr, app);
  EXPECT_NE(log.find("│Dateien /dos/c/日本語 gelöscht"), std::string::npos) << log;
  EXPECT_NE(log.find("│Verzeichnis /dos/c/日本語"), std::string::npos) << log;

  press(keyCtrlN);
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyCtrlDel);
  EXPECT_NE(mk->snapshots()[1].find("│ C:\\CAFEPL~1\\ "), std::string::npos) << mk->snapshots()[1];
}

// F6 in the host view prints the host view's lines whole, in UTF-8: box
// characters as their Unicode forms, or ASCII connectors.
TEST_F(HostViewTest, PrintingTheHostViewWritesHostNames) {
  ASSERT_EQ(platform().changeDirectory("C:\\"), dosOk);
  press(keyCtrlN);
  for (uint16_t set : {'i', 'a'}) {
    mk->pushKeys({set, keyDel, keyDel, keyDel});
    mk->pushText("TREE.TXT");
    mk->pushKeys({keyEnter});
    press(keyF6);
    EXPECT_EQ(mp.fileContent("C:\\TREE.TXT"),
              set == 'i' ? "───/dos/c─┬─Documents────my-project-2024─┬─node_modules───@babel───plugin-transform-"
                           "modules-commonjs\n"
                           "          │                              └─src\n"
                           "          ├─Downloads\n"
                           "          ├─Café Pläne\n"
                           "          ├─日本語\n"
                           "          ├─broken\\xFF\n"
                           "          └─DOS\n"
                           "\n"
                         : "---/dos/c-+-Documents----my-project-2024-+-node_modules---@babel---plugin-transform-"
                           "modules-commonjs\n"
                           "          !                              +-src\n"
                           "          !-Downloads\n"
                           "          !-Café Pläne\n"
                           "          !-日本語\n"
                           "          !-broken\\xFF\n"
                           "          +-DOS\n"
                           "\n");
  }
  EXPECT_EQ(app->tree->lineGraphics, 1);
}

}  // namespace
