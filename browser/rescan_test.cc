#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "browser/command_fixture.h"
#include "browser/rescan.h"
#include "walk/dir_walker.h"

namespace {

// The fixture's drive C holds \DOS, \WORK\SRC and \WORK\DOCS. Each test then
// changes the disk behind the tree's back.
struct RescanTest : CommandFixture {
  void changeDisk() {
    mp.addDirectory("C:\\WORK\\NEW");
    mp.addDirectory("C:\\WORK\\SRC\\LIB\\X");
    ASSERT_EQ(mp.removeDirectory("C:\\WORK\\DOCS"), dosOk);
  }
};

TEST_F(RescanTest, F7AddsNewSubdirectoriesAndKeepsVanishedOnes) {
  changeDisk();
  select("C:\\WORK\\");
  app->topLine = 5;
  press(keyF7);
  // Only the directory's own subdirectories are read: LIB below SRC is not.
  EXPECT_EQ(paths(), "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\DOCS\\\nC:\\WORK\\NEW\\\n");
  EXPECT_EQ(currentPath(), "C:\\WORK\\");
  EXPECT_EQ(app->cursorLine, app->tree->node(app->currentNode)->line);
  EXPECT_EQ(app->topLine, 0);  // centred
}

TEST_F(RescanTest, F8ReadsTheSubtreeAgain) {
  changeDisk();
  select("C:\\WORK\\");
  press(keyF8);
  EXPECT_EQ(paths(),
            "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\SRC\\LIB\\\nC:\\WORK\\SRC\\LIB\\X\\\n"
            "C:\\WORK\\NEW\\\n");
  EXPECT_EQ(currentPath(), "C:\\WORK\\");
  // The layout follows: the new lines are drawn.
  EXPECT_NE(mk->dump().find("NEW"), std::string::npos);
}

TEST_F(RescanTest, F8KeepsOutWhatTheSkipPatternsName) {
  changeDisk();
  ASSERT_TRUE(app->tree->setSkipPatterns("lib;nothing"));
  select("C:\\WORK\\");
  press(keyF8);
  EXPECT_EQ(paths(), "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\NEW\\\n");
}

TEST_F(RescanTest, F8OnTheRootRemovesNothing) {
  changeDisk();
  press(keyF8);
  EXPECT_EQ(paths(),
            "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\SRC\\LIB\\\nC:\\WORK\\SRC\\LIB\\X\\\n"
            "C:\\WORK\\DOCS\\\nC:\\WORK\\NEW\\\n");
  EXPECT_EQ(app->currentNode, 0);
}

TEST_F(RescanTest, DirectoryWhoseParentHasNoNodeIsDropped) {
  mp.addDirectory("C:\\WORK\\SRC\\LIB");
  // The tree holds SRC under a name that the path look-up does not match, so
  // SRC\LIB has no parent node. It must not land under WORK, the deepest
  // ancestor the look-up knows.
  int32_t src = nodeOf("C:\\WORK\\SRC\\");
  ASSERT_GT(src, 0);
  std::memcpy(app->tree->node(src)->name, "src", 4);
  press(keyF8);
  EXPECT_EQ(paths(), "C:\\\nC:\\DOS\\\nC:\\WORK\\\nC:\\WORK\\src\\\nC:\\WORK\\DOCS\\\n");
}

struct TypedAheadRescanTest : RescanTest {
  bool typeAhead() const override { return true; }
};

TEST_F(TypedAheadRescanTest, KeyAnsweredWithTheDefaultStopsF8) {
  changeDisk();
  select("C:\\WORK\\");
  mk->pushKeys({'x'});  // taken by the walk
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});  // "ja"
  press(keyF8);
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_NE(mk->snapshots()[0].find("Abbrechen?"), std::string::npos);
  EXPECT_EQ(mk->dump().find("Scan"), std::string::npos);
  // Stopped before the first directory: WORK is back, without children.
  EXPECT_EQ(paths(), "C:\\\nC:\\DOS\\\nC:\\WORK\\\n");
  EXPECT_EQ(currentPath(), "C:\\WORK\\");
}

TEST_F(TypedAheadRescanTest, KeyAnsweredNoGoesOn) {
  changeDisk();
  select("C:\\WORK\\");
  mk->pushKeys({'x', keyRight, keyEnter});  // "nein"
  press(keyF8);
  EXPECT_EQ(mk->keysLeft(), 0u);
  EXPECT_NE(paths().find("C:\\WORK\\SRC\\LIB\\X\\"), std::string::npos);
}

struct ScanWindowTest : CommandFixture {
  void addDrives() override {
    mp.addDrive('C');
    for (const char* d : {"ALPHA", "BETA", "GAMMA", "DELTA", "EPSILON", "ZETA", "LONGNAME.EXT"})
      mp.addDirectory((std::string("C:\\") + d).c_str());
  }
};

TEST_F(ScanWindowTest, ListsOneDirectoryPerLineAndScrolls) {
  window->hide();
  DirWalker* w = DirWalker::create();
  ASSERT_NE(w, nullptr);
  w->listFiles = false;
  w->reportDirs = true;
  ASSERT_EQ(w->start("C:\\"), 1);
  EXPECT_EQ(scanProgress(app->tree, scanStarted, nullptr), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(w->next(), 1);
    EXPECT_EQ(scanProgress(app->tree, scanDirectory, w), 0);
  }
  // Inner area 12 x 6 at column (80 - 12) / 2 - 1 = 33, row (25 - 6) / 2 - 1
  // = 8; the first line stays blank until the window scrolls.
  EXPECT_EQ(mk->dumpRows(7, 14),
            "                                ┌────Scan────┐\n"
            "                                │            │\n"
            "                                │ALPHA       │\n"
            "                                │BETA        │\n"
            "                                │GAMMA       │\n"
            "                                │            │\n"
            "                                │            │\n"
            "                                └────────────┘\n");
  while (w->next()) scanProgress(app->tree, scanDirectory, w);
  EXPECT_EQ(mk->dumpRows(8, 13),
            "                                │BETA        │\n"
            "                                │GAMMA       │\n"
            "                                │DELTA       │\n"
            "                                │EPSILON     │\n"
            "                                │ZETA        │\n"
            "                                │LONGNAME.EXT│\n");
  EXPECT_EQ(mk->cell(8, 33).attr, 0x07);
  EXPECT_EQ(scanProgress(app->tree, scanFinished, nullptr), 0);
  EXPECT_EQ(mk->dump(), std::string(25, '\n'));
  EXPECT_EQ(scanProgress(app->tree, 9, nullptr), 0);  // unknown events: nothing
  DirWalker::destroy(w);
}

// A refresh walks without a walker: its window lists the directories it
// passes as a scan's does.
MemoryKit* refreshKit = nullptr;
std::string refreshRows;
int16_t recordRefreshWindow(DirTree* tree, int16_t event, DirWalker* walker) {
  int16_t r = scanProgress(tree, event, walker);
  if (event == scanDirectory) refreshRows = refreshKit->dumpRows(8, 13);
  return r;
}

TEST_F(ScanWindowTest, ARefreshListsItsDirectoriesAsAScanDoes) {
  window->hide();
  app->tree->sortMode = 1;
  ASSERT_TRUE(app->tree->build('C', "C:\\"));
  mp.makeDirectory("C:\\ZETA\\NEW");
  refreshKit = mk.get();
  refreshRows.clear();
  app->tree->progress = recordRefreshWindow;
  ASSERT_TRUE(app->tree->refresh('C', "C:\\", "C:\\"));
  EXPECT_EQ(refreshRows,
            "                                │DELTA       │\n"
            "                                │EPSILON     │\n"
            "                                │GAMMA       │\n"
            "                                │LONGNAME.EXT│\n"
            "                                │ZETA        │\n"
            "                                │NEW         │\n");
  EXPECT_EQ(mk->dump(), std::string(25, '\n'));  // closed at the end
}

}  // namespace

namespace {

// A drive-table slot whose tree stands for C:\WORK alone.
TEST_F(RescanTest, SlotRootedInASubdirectory) {
  ASSERT_TRUE(app->setDrive('W', "C:\\WORK\\", "C:\\"));
  ASSERT_TRUE(app->selectDrive('W', true));
  mp.addDirectory("C:\\WORK\\SRC\\NEW");
  mp.addDirectory("C:\\WORK\\SRC\\NEW\\DEEP");
  select("C:\\WORK\\SRC\\");
  press(keyF7);
  EXPECT_EQ(paths(), "C:\\WORK\\\nC:\\WORK\\SRC\\\nC:\\WORK\\SRC\\NEW\\\nC:\\WORK\\DOCS\\\n");
  EXPECT_EQ(currentPath(), "C:\\WORK\\SRC\\");  // back on its directory, not on the root
  press(keyF8);
  EXPECT_EQ(paths(),
            "C:\\WORK\\\nC:\\WORK\\DOCS\\\nC:\\WORK\\SRC\\\nC:\\WORK\\SRC\\NEW\\\nC:\\WORK\\SRC\\NEW\\DEEP\\\n");
  EXPECT_EQ(currentPath(), "C:\\WORK\\SRC\\");
}

}  // namespace

namespace {

// A rescan that meets a full node array (its limit lowered to the tree's
// size plus one) keeps what fits and says in a box that the tree is
// incomplete; so does a full scan of the drive (F2).
TEST_F(RescanTest, AFullArraySaysTheTreeIsIncomplete) {
  changeDisk();
  select("C:\\WORK\\");
  app->tree->nodes->limit = static_cast<uint32_t>(app->tree->count()) + 1;
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyF8);
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_NE(mk->snapshots()[0].find("Verzeichnisbaum unvollständig:"), std::string::npos);
  EXPECT_NE(mk->snapshots()[0].find("zu viele Verzeichnisse oder zu wenig Speicher"), std::string::npos);
  EXPECT_EQ(app->tree->incomplete, 1);
  EXPECT_EQ(app->tree->count(), static_cast<int32_t>(app->tree->nodes->limit));
  EXPECT_EQ(currentPath(), "C:\\WORK\\");

  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyF2);
  ASSERT_EQ(mk->snapshots().size(), 2u);
  EXPECT_NE(mk->snapshots()[1].find("Verzeichnisbaum unvollständig:"), std::string::npos);
  EXPECT_EQ(app->tree->incomplete, 1);

  app->tree->nodes->limit = BlockArray::kMaxRecords;
  press(keyF2);  // complete: no box
  EXPECT_EQ(app->tree->incomplete, 0);
  EXPECT_EQ(mk->snapshots().size(), 2u);
}

}  // namespace

namespace {

// F8 as the tree operations define it, one directory at a time: the
// current node's subtree dropped and its node put back, then every
// directory of the walk looked up from the root and inserted on its own
// (each insertion moving the nodes after it). The browser's F8 looks each
// directory up once and appends below a subtree whose followers it set
// aside; the result must be the same.
int32_t rescanOneByOne(DirTree* tree, int32_t current) {
  char kept[DirTree::kPathBuffer];
  std::snprintf(kept, sizeof kept, "%s", tree->pathOf(current));
  int32_t parent = tree->parentOf(current);
  if (parent >= 0) {
    char name[sizeof DirNode::name];
    std::memcpy(name, tree->node(current)->name, sizeof name);
    std::string host = tree->node(current)->host ? tree->hostNameOf(current) : "";
    tree->removeSubtree(current);
    tree->relayoutLines();
    int32_t j = tree->insertChild(parent, name);
    if (j != parent && !host.empty()) tree->setHostName(j, host.c_str());
    tree->relayout();
  }
  DirWalkerPtr walker = makeDirWalker();
  walker->start(kept);
  walker->setSort(tree->sortMode);
  walker->listFiles = false;
  walker->reportDirs = true;
  walker->reportDirsAfter = false;
  walker->recurse = true;
  while (walker->next()) {
    const DirEntry* e = walker->current();
    if (!(e->attributes & attrDirectory)) continue;
    int32_t holder = rescanHolderOf(tree, walker.get());
    char name[sizeof DirNode::name] = {};
    std::memcpy(name, e->name, sizeof e->name);
    if (holder < 0) continue;
    int32_t made = tree->insertChild(holder, name);
    if (made >= 0 && made != holder) tree->setHostName(made, walker->currentHostName());
  }
  tree->relayout();
  int32_t j = tree->search(kept, 0, true);
  return j >= 0 ? j : 0;
}

struct F8Property : CommandFixture {
  void addDrives() override { mp.addDrive('C'); }
  // shape() and what it leaves out: every node's host name, bars and line,
  // the line count and the navigation.
  static std::string layout(const DirTree* tree) {
    std::string out = shape(tree);
    for (int32_t i = 0; i < tree->count(); ++i)
      out += std::string(tree->hostNameOf(i)) + " " + std::to_string(tree->node(i)->branches) + " " +
             std::to_string(tree->node(i)->line) + " " + std::to_string(tree->previousAtDepth(i)) + " " +
             std::to_string(tree->nextAtDepth(i)) + " " + std::to_string(tree->parentOf(i)) + "\n";
    return out + std::to_string(tree->lineCount);
  }
  // A copy with the host names, for rescanOneByOne.
  DirTree* copyWithHosts() {
    DirTree* ref = copyOfTree();
    for (int32_t i = 0; i < ref->count(); ++i) {
      ref->node(i)->host = 0;
      if (app->tree->node(i)->host) ref->setHostName(i, app->tree->hostNameOf(i));
    }
    return ref;
  }
  // F8 on `current` against rescanOneByOne on a copy.
  void expectF8AsOneByOne(int32_t current) {
    DirTree* ref = copyWithHosts();
    SCOPED_TRACE(::testing::Message() << "F8 on " << ref->pathOf(current));
    int32_t expected = rescanOneByOne(ref, current);
    TreeView::setCurrent(app, current);
    press(keyF8);
    EXPECT_EQ(layout(app->tree), layout(ref));
    EXPECT_EQ(app->currentNode, expected);
    DirTree::destroy(ref);
  }
};

// Random drives, read into the tree and then changed on disk (directories
// added, some removed), in directory order and sorted; F8 on random nodes
// (the root among them) and at a full array.
TEST_F(F8Property, F8IsTheRescanOfOneDirectoryAtATime) {
  std::mt19937 rng(5);
  const char* pool[] = {"A", "B", "LONGNAME", "D.X", "C", "E1", "Z", "A_B", "AB"};
  std::vector<std::string> made;
  auto addRandom = [&](int n) {
    for (int k = 0; k < n; ++k) {
      std::string path = made.empty() || rng() % 4 == 0 ? std::string("C:") : made[rng() % made.size()];
      if (std::count(path.begin(), path.end(), '\\') >= 4) continue;
      path += std::string("\\") + pool[rng() % 7];
      mp.addDirectory(path.c_str());
      if (rng() % 3 == 0) mp.setHostName(path.c_str(), rng() % 2 ? "Some Folder" : "x");
      made.push_back(path);
    }
  };
  auto removeAll = [&] {  // deepest first; a directory made twice goes once
    std::sort(made.begin(), made.end(), [](const std::string& a, const std::string& b) {
      return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
    for (const std::string& p : made) mp.removeDirectory(p.c_str());
    made.clear();
  };
  for (int round = 0; round < 60; ++round) {
    removeAll();
    app->tree->sortMode = round % 2;
    addRandom(40);
    press(keyF2);
    addRandom(25);
    for (int k = 0; k < 6 && !made.empty(); ++k) mp.removeDirectory(made[rng() % made.size()].c_str());  // if empty
    DirTree* ref = copyWithHosts();
    int32_t current = round % 5 == 0 ? 0 : static_cast<int32_t>(rng() % static_cast<unsigned>(ref->count()));
    if (round % 7 == 3) {
      app->tree->nodes->limit = ref->nodes->limit = app->tree->nodes->count + 3;
      mk->pushKeys({keyEnter});  // the box that says the tree is incomplete
    }
    SCOPED_TRACE(::testing::Message() << "round " << round << " F8 on " << ref->pathOf(current));
    int32_t expected = rescanOneByOne(ref, current);
    TreeView::setCurrent(app, current);
    press(keyF8);
    EXPECT_EQ(layout(app->tree), layout(ref));
    EXPECT_EQ(app->currentNode, expected);
    app->tree->nodes->limit = BlockArray::kMaxRecords;
    app->tree->incomplete = 0;
    DirTree::destroy(ref);
  }
}

// F8 where the walk meets what the fast way leaves to the one-by-one way:
// a name the look-up would give back otherwise (a backquote), a path too
// long for the list, a directory with a twin (a tree file can hold two
// nodes of one name): the tree takes what came so far and the rest goes one
// by one, or all of it does; the result is the same.
TEST_F(F8Property, WhatTheListCannotTakeGoesOneByOne) {
  mp.addDirectory("C:\\WORK\\SRC\\LIB");
  mp.addDirectory("C:\\WORK\\DOCS");
  mp.addDirectory("C:\\OTHER\\X");
  std::string deep = "C:\\WORK\\DEEP";
  for (int k = 0; k < 17; ++k) mp.addDirectory((deep += "\\ABCDEFGH.I" + std::to_string(k % 10)).c_str());
  mp.addDirectory("C:\\WORK\\ZZ");
  press(keyF2);
  mp.addDirectory("C:\\WORK\\SRC\\A`B\\C");
  mp.addDirectory("C:\\WORK\\SRC\\NEW");
  mp.addDirectory("C:\\WORK\\LAST");
  expectF8AsOneByOne(nodeOf("C:\\WORK\\"));
  mp.addDirectory("C:\\OTHER\\Y");
  expectF8AsOneByOne(nodeOf("C:\\OTHER\\"));
  // A twin of OTHER in front of it: findPath finds the first.
  int32_t other = nodeOf("C:\\OTHER\\");
  DirNode twin = *app->tree->node(other);
  twin.setLastChild(false);
  app->tree->nodes->insertAt(static_cast<uint32_t>(other), &twin);
  app->tree->node(other + 1)->setFirstChild(false);
  app->tree->relayout();
  ASSERT_TRUE(app->tree->properTree());
  expectF8AsOneByOne(other + 1);
}

// F7 gives the directories it adds their host names, in an unsorted and a
// sorted tree (the one-move insert, and the one-by-one one where the children stand in
// the order of their bytes, as a scan puts them, not in the tree's), and keeps those
// of the directories already there.
TEST_F(F8Property, F7GivesTheDirectoriesItAddsTheirHostNames) {
  for (int sorted = 0; sorted < 2; ++sorted) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    mp.addDirectory("C:\\WORK\\DOCUME~1");
    mp.setHostName("C:\\WORK", "work");
    mp.setHostName("C:\\WORK\\DOCUME~1", "Documents");
    if (sorted) {
      // A scan puts them in the order of their bytes (AB before A_B), which
      // is not the tree's: F7 then inserts one by one.
      mp.addDirectory("C:\\WORK\\A_B");
      mp.addDirectory("C:\\WORK\\AB");
    }
    app->tree->sortMode = sorted;
    press(keyF2);
    mp.addDirectory("C:\\WORK\\NEWFOL~1");
    mp.setHostName("C:\\WORK\\NEWFOL~1", "New Folder");
    mp.addDirectory("C:\\WORK\\AAA~1");
    mp.setHostName("C:\\WORK\\AAA~1", "aaa \xE6\x97\xA5\xE6\x9C\xAC");
    mp.addDirectory("C:\\WORK\\PLAIN");
    select("C:\\WORK\\");
    press(keyF7);
    std::string hosts;
    for (int32_t i = 0; i < app->tree->count(); ++i) hosts += std::string(app->tree->hostNameOf(i)) + "|";
    EXPECT_EQ(hosts, sorted ? "C:|work|aaa \xE6\x97\xA5\xE6\x9C\xAC|AB|A_B|Documents|New Folder|PLAIN|"
                            : "C:|work|Documents|New Folder|aaa \xE6\x97\xA5\xE6\x9C\xAC|PLAIN|");
    EXPECT_EQ(currentPath(), "C:\\WORK\\");
    ASSERT_EQ(mp.removeDirectory("C:\\WORK\\NEWFOL~1"), dosOk);
    ASSERT_EQ(mp.removeDirectory("C:\\WORK\\AAA~1"), dosOk);
    ASSERT_EQ(mp.removeDirectory("C:\\WORK\\PLAIN"), dosOk);
  }
  ASSERT_EQ(mp.removeDirectory("C:\\WORK\\A_B"), dosOk);
  ASSERT_EQ(mp.removeDirectory("C:\\WORK\\AB"), dosOk);
}

// F8 keeps the host names of the directory and gives those it reads theirs,
// as a scan of the drive does.
TEST_F(F8Property, KeepsAndReadsHostNames) {
  mp.addDirectory("C:\\WORK\\DOCUME~1\\MUSIK");
  mp.setHostName("C:\\WORK", "work");
  mp.setHostName("C:\\WORK\\DOCUME~1", "Documents");
  press(keyF2);
  mp.addDirectory("C:\\WORK\\NEWFOL~1");
  mp.setHostName("C:\\WORK\\NEWFOL~1", "New Folder");
  select("C:\\WORK\\");
  press(keyF8);
  std::string hosts;
  for (int32_t i = 0; i < app->tree->count(); ++i) hosts += std::string(app->tree->hostNameOf(i)) + " ";
  EXPECT_EQ(hosts, "C: work Documents MUSIK New Folder ");
  EXPECT_EQ(currentPath(), "C:\\WORK\\");
}

}  // namespace
