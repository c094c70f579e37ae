#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/memory_platform.h"
#include "tree/dir_tree.h"
#include "tree/test_trees.h"

namespace {

struct EditTest : MemoryTreeTest {
  int32_t search(const char* pattern, int32_t start = 0, bool withBase = false) {
    std::string text = pattern;
    return tree->search(text.data(), start, withBase);
  }
  int32_t insert(int32_t parent, const char* name) {
    std::string text = name;
    return tree->insertChild(parent, text.data());
  }
};

// 0 C:, 1 DOSX, 2 DOS, 3 UTIL, 4 WORK, 5 DOSTOOL, 6 UTILS
const std::vector<std::string> kDisk = {"C:", " DOSX", " DOS", "  UTIL", " WORK", "  DOSTOOL", "  UTILS"};

TEST_F(EditTest, SearchPriorities) {
  fillTree(tree, kDisk);
  struct {
    const char* pattern;
    int32_t start;
    int32_t found;
  } cases[] = {
      {"dos", 0, 1},        // first name beginning with DOS, in tree order
      {"dos", 2, 2},        // from a start index on
      {"dos", 3, 5},        // *DOS* anywhere in the path
      {"dos", 6, -1},       // nothing after the last match
      {"c", 0, 0},          // the root's path C:\ begins with it
      {"C:\\DOS\\", 0, 2},  // exact path wins over the earlier C:\DOSX
      {"C:\\DOS", 0, 1},    // prefix: the first path that begins with it
      {"C:\\D*S", 0, 1},    // drive and wildcard: C:\D*S*, name *S*
      {"C:\\W*\\U", 0, 6},  // C:\W*\*U*, name U*
      {"DOS\\UTIL", 0, 3},  // *DOS*\*UTIL*: UTILS lies under WORK
      {"UTIL", 4, 6},       //
      {"\\DOS", 3, -1},     // ?:\DOS*: only directly below a root
      {"\\WORK", 0, 4},     //
      {"C:DOS", 3, 5},      // C:*DOS*
      {"D:DOS", 0, -1},     // D:*DOS*: another drive
      {"TOOL", 0, -1},      // names must begin with the last component
      {"*TOOL", 0, 5},      // ... unless it starts with a star
      {"dos", -1, -1},      // start outside the array
      {"dos", 7, -1},       //
  };
  for (const auto& c : cases) EXPECT_EQ(search(c.pattern, c.start), c.found) << c.pattern << " from " << c.start;

  // A path that begins with the pattern wins over an earlier wildcard match:
  // C:\DOSX\UTIL\ matches C:\DOS*\*U*, but C:\DOS\UTIL\ begins with C:\DOS\U.
  fillTree(tree, {"C:", " DOSX", "  UTIL", " DOS", "  UTIL"});
  EXPECT_EQ(search("C:\\DOS\\U"), 4);
  EXPECT_EQ(search("C:\\DOS*\\U"), 2);
}

TEST_F(EditTest, SearchUpperCasesThePatternInPlace) {
  fillTree(tree, kDisk);
  char pattern[] = "c:\\work\\dos";
  EXPECT_EQ(tree->search(pattern, 0, false), 5);
  EXPECT_STREQ(pattern, "C:\\WORK\\DOS");
}

TEST_F(EditTest, SearchWithBasePath) {
  fillTree(tree, kDisk);
  ASSERT_TRUE(tree->setBasePath("C:\\WORK\\"));
  EXPECT_EQ(search("C:\\WORK\\DOS\\", 0, true), 2);  // C:\WORK\ stands for the root
  // Without the base, paths begin with C:\ and C:\WORK*\*DOS*\** finds DOSTOOL.
  EXPECT_EQ(search("C:\\WORK\\DOS\\", 0, false), 5);
}

TEST_F(EditTest, SearchOfOverlongPatternsAndPaths) {
  std::vector<std::string> lines = {"C:"};
  for (int d = 1; d <= 25; ++d)
    lines.push_back(std::string(static_cast<size_t>(d), ' ') + "LONGNAMEX" + std::to_string(d + 100));
  fillTree(tree, lines);
  EXPECT_EQ(search(std::string(300, '*').c_str()), -1);
  // The deepest paths do not fit 260 bytes and never match; the others do.
  EXPECT_EQ(search("LONGNAMEX119"), 19);
  EXPECT_EQ(search("LONGNAMEX125"), -1);
}

TEST_F(EditTest, SearchOnAnArrayThatSkipsDepths) {
  // Only a hand-made tree file can give this; missing ancestors add nothing.
  fillTree(tree, {"C:", "   X", "  Y", "    Z"});
  EXPECT_EQ(search("C:\\X\\"), 1);
  EXPECT_EQ(search("C:\\Y\\"), 2);
  EXPECT_EQ(search("C:\\Y\\Z\\"), 3);
}

TEST_F(EditTest, FindPathWalksAndInserts) {
  fillTree(tree, kDisk);
  EXPECT_EQ(tree->findPath("C:\\DOS\\UTIL", false, false), 3);
  EXPECT_EQ(tree->findPath("c:\\work", false, false), 4);
  EXPECT_EQ(tree->findPath("C:\\DOS\\UTIL\\X\\Y", false, false), 3);  // deepest known
  EXPECT_EQ(tree->modified, 0);
  EXPECT_EQ(tree->findPath("C:\\DOS\\UTIL\\X\\Y", true, false), 5);
  EXPECT_EQ(outline(tree), "o0C: f1DOSX m1DOS o2UTIL o3X o4Y l1WORK f2DOSTOOL l2UTILS");
  EXPECT_EQ(tree->modified, 1);
  EXPECT_EQ(tree->lineCount, 4);  // laid out again
  EXPECT_EQ(tree->findPath("C:\\DOS\\UTIL\\X\\Y", true, false), 5);
  EXPECT_EQ(tree->count(), 9);
}

TEST_F(EditTest, FindPathStripsTheBasePath) {
  fillTree(tree, {"W:", " SUB"});
  ASSERT_TRUE(tree->setBasePath("C:\\WORK\\"));
  EXPECT_EQ(tree->findPath("C:\\WORK\\SUB", false, true), 1);
  EXPECT_EQ(tree->findPath("c:\\work\\sub\\", false, true), 1);
  EXPECT_EQ(tree->findPath("C:\\WORK", false, true), 0);
  EXPECT_EQ(tree->findPath("C:\\WORKX\\SUB", false, true), 0);  // not below the base
  EXPECT_EQ(tree->findPath("C:\\SUB", false, false), 1);
  DirTree* empty = DirTree::create();
  EXPECT_EQ(empty->findPath("C:\\SUB", true, false), -1);  // no root to start from
  DirTree::destroy(empty);
}

TEST_F(EditTest, InsertChildSorted) {
  tree->sortMode = 1;
  const std::vector<std::string> start = {"C:", " B", "  B1", " D", "  D1", "   D11", "  D2"};
  struct {
    const char* name;
    int32_t place;
    const char* shape;
  } cases[] = {
      {"a", 1, "o0C: f1A m1B o2B1 l1D f2D1 o3D11 l2D2"},
      {"C", 3, "o0C: f1B o2B1 m1C l1D f2D1 o3D11 l2D2"},
      {"E", 7, "o0C: f1B o2B1 m1D f2D1 o3D11 l2D2 l1E"},
      {"b", 0, "o0C: f1B o2B1 l1D f2D1 o3D11 l2D2"},  // exists in other case
      {"D12", 6, "o0C: f1B o2B1 l1D f2D1 f3D11 l3D12 l2D2"},
  };
  for (const auto& c : cases) {
    fillTree(tree, start);
    tree->modified = 0;
    int32_t parent = std::string(c.name) == "D12" ? 4 : 0;
    EXPECT_EQ(insert(parent, c.name), c.place) << c.name;
    EXPECT_EQ(outline(tree), c.shape) << c.name;
    EXPECT_EQ(tree->modified, c.place != parent) << c.name;
  }
}

TEST_F(EditTest, InsertChildInDirectoryOrderGoesAfterTheLastSubtree) {
  fillTree(tree, {"C:", " B", " A", "  A1", "   A11", "  A2", "   A21", "    A211"});
  EXPECT_EQ(insert(0, "0"), 8);  // after A and everything below it, although 0 sorts first
  EXPECT_EQ(outline(tree), "o0C: f1B m1A f2A1 o3A11 l2A2 o3A21 o4A211 l10");
  EXPECT_EQ(insert(1, "NEW"), 2);  // a childless parent: first and last child
  EXPECT_EQ(outline(tree).substr(0, 18), "o0C: f1B o2NEW m1A");
}

TEST_F(EditTest, InsertChildCutsUpperCasesAndRefuses) {
  fillTree(tree, {"C:"});
  char name[] = "averyverylongname";
  EXPECT_EQ(tree->insertChild(0, name), 1);
  EXPECT_STREQ(name, "AVERYVERYLON");
  EXPECT_STREQ(tree->node(1)->name, "AVERYVERYLON");
  EXPECT_EQ(tree->nameWidth[1], 12);
  EXPECT_EQ(insert(-1, "X"), -1);
  EXPECT_EQ(insert(5, "X"), -1);
  std::vector<std::string> deep;
  for (int d = 0; d <= 34; ++d) deep.push_back(std::string(static_cast<size_t>(d), ' ') + "N");
  fillTree(tree, deep);
  EXPECT_EQ(insert(33, "X"), 35);  // depth 34 is the deepest the layout holds
  EXPECT_EQ(insert(34, "X"), -1);
  EXPECT_EQ(tree->count(), 36);
}

TEST_F(EditTest, RenameCutsAndWidensColumns) {
  fillTree(tree, {"C:", " A", " B"});
  char longer[] = "longername";
  EXPECT_TRUE(tree->rename(1, longer));
  EXPECT_STREQ(tree->node(1)->name, "LONGERNAME");
  EXPECT_EQ(tree->nameWidth[1], 10);
  EXPECT_EQ(tree->column[2], tree->column[1] + 10 + 3);
  char shorter[] = "x";
  EXPECT_TRUE(tree->rename(1, shorter));
  EXPECT_STREQ(tree->node(1)->name, "X");
  EXPECT_EQ(tree->nameWidth[1], 10);  // widths only grow
  EXPECT_EQ(tree->modified, 1);
  EXPECT_FALSE(tree->rename(-1, shorter));
  EXPECT_FALSE(tree->rename(3, shorter));
}

TEST_F(EditTest, RemoveSubtreeSelection) {
  const std::vector<std::string> start = {"C:", " A", "  A1", "   A11", "  A2", " B", " C", "  C1"};
  struct {
    int32_t remove;
    int32_t select;
    const char* shape;
  } cases[] = {
      {1, 1, "o0C: f1B l1C o2C1"},                      // first: the next, now first
      {5, 1, "o0C: f1A f2A1 o3A11 l2A2 l1C o2C1"},      // middle: the previous
      {6, 5, "o0C: f1A f2A1 o3A11 l2A2 l1B"},           // last: the previous, now last
      {7, 6, "o0C: f1A f2A1 o3A11 l2A2 m1B l1C"},       // only child: the parent
      {2, 2, "o0C: f1A o2A2 m1B l1C o2C1"},             //
      {0, 0, "o0C: f1A f2A1 o3A11 l2A2 m1B l1C o2C1"},  // the root stays
      {8, 0, "o0C: f1A f2A1 o3A11 l2A2 m1B l1C o2C1"},  // outside the array
  };
  for (const auto& c : cases) {
    fillTree(tree, start);
    tree->modified = 0;
    EXPECT_EQ(tree->removeSubtree(c.remove), c.select) << c.remove;
    EXPECT_EQ(outline(tree), c.shape) << c.remove;
    EXPECT_EQ(tree->modified, c.remove >= 1 && c.remove <= 7) << c.remove;
  }
}

// A damaged tree file can hold a first child that no sibling follows;
// removing it must still select a node that exists.
TEST_F(EditTest, RemoveSubtreeSelectsInsideADamagedTree) {
  fillTree(tree, {"C:", " A", "  A1", " B"});
  tree->node(3)->setLastChild(false);  // B marked first child only
  tree->node(3)->setFirstChild(true);
  // As a first child, B counts the node before it as its parent.
  EXPECT_EQ(tree->removeSubtree(3), 2);
  EXPECT_EQ(outline(tree), "o0C: f1A o2A1");
}

// The reader trusts the file, so any mix of depths and flags can reach the
// tree: every operation must stay inside the array (checked under ASan) and
// end.
TEST_F(EditTest, ArbitraryDepthsAndFlagsStayInBounds) {
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 200; ++round) {
    tree->nodes->clear();
    int n = 1 + next(40);
    for (int i = 0; i < n; ++i) {
      DirNode x{};
      x.flags = static_cast<uint16_t>(next(256));
      x.name[0] = 'N';
      x.name[1] = static_cast<char>('0' + next(4));
      tree->nodes->put(static_cast<uint32_t>(i), &x);
    }
    for (int d = 0; d < DirTree::kDepths; ++d) tree->nameWidth[d] = static_cast<uint16_t>(next(13));
    tree->relayout();
    for (int32_t i = -1; i <= n; ++i) {
      tree->parentOf(i), tree->firstSiblingOf(i), tree->lastSiblingOf(i), tree->pathOf(i);
    }
    for (uint32_t line = 0; line <= tree->lineCount; ++line) tree->renderLine(line, 255);
    search("N1\\N2");
    search("C:\\N0\\");
    tree->findPath("C:\\N1\\N2\\N3", true, false);
    insert(static_cast<int32_t>(next(n)), "NEW");
    EXPECT_LT(tree->removeSubtree(static_cast<int32_t>(next(tree->count()))), tree->count());
    tree->relayout();
    for (uint32_t line = 0; line <= tree->lineCount; ++line) tree->renderLine(line, 255);
  }
}

TEST(CompareNamesNoCase, Table) {
  struct {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"ABC", "abc", 0}, {"a", "B", -1}, {"B", "a", 1}, {"AB", "ABC", -1}, {"ABC", "AB", 1},
      {"_", "a", -1},    {"_", "A", -1}, {"", "", 0},   {"A1", "a2", -1},  {"\x80", "A", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(compareNamesNoCase(c.a, c.b), c.result) << c.a << " / " << c.b;
}

}  // namespace

namespace {

// insertChildren gives the nodes, flags, widths and order that insertChild
// of each name in turn gives: names equal to a child or to an earlier name
// but for case, parents without children, children with descendants, names
// to cut, a full array, a parent too deep.
TEST_F(EditTest, InsertChildrenIsInsertChildOfEachName) {
  std::mt19937 rng(7);
  const char* pool[] = {"A", "a", "B", "LONGNAME.EXTRA", "longname.ext", "C", "b", "D.X", "d.x", "E"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines = {"C:"};
    int depth = 0;
    for (int k = 0; k < 12; ++k) {
      depth = 1 + static_cast<int>(rng() % static_cast<unsigned>(depth + 1 < 4 ? depth + 1 : 4));
      lines.push_back(std::string(static_cast<size_t>(depth), ' ') + pool[rng() % 10]);
    }
    DirTree* one = DirTree::create();
    fillTree(tree, lines);
    fillTree(one, lines);
    tree->modified = 0;
    int32_t parent = static_cast<int32_t>(rng() % static_cast<unsigned>(tree->count()));
    uint32_t n = rng() % 8;
    tree->nodes->limit = one->nodes->limit = round % 10 == 0 ? tree->nodes->count + 2 : BlockArray::kMaxRecords;
    char names[8][sizeof DirNode::name] = {};
    for (uint32_t k = 0; k < n; ++k) std::snprintf(names[k], sizeof names[k], "%s", pool[rng() % 10]);
    SCOPED_TRACE(::testing::Message() << round << " parent " << parent << " " << outline(tree));
    // Refused: fewer nodes than an array with room takes (a name equal to a
    // child is no loss, even where insertChild refuses it for a full array).
    DirTree* roomy = DirTree::create();
    fillTree(roomy, lines);
    for (uint32_t k = 0; k < n; ++k) {
      char name[sizeof DirNode::name];
      std::memcpy(name, names[k], sizeof name);
      one->insertChild(parent, name);
      std::memcpy(name, names[k], sizeof name);
      roomy->insertChild(parent, name);
    }
    bool anyRefused = one->count() < roomy->count();
    DirTree::destroy(roomy);
    uint32_t inserted = 0;
    bool refused = false;
    ASSERT_TRUE(tree->insertChildren(parent, names, n, &inserted, &refused));
    EXPECT_EQ(outline(tree), outline(one));
    EXPECT_EQ(inserted, tree->nodes->count - static_cast<uint32_t>(lines.size()));
    EXPECT_EQ(refused, anyRefused);
    for (int d = 0; d < DirTree::kDepths; ++d) EXPECT_EQ(tree->nameWidth[d], one->nameWidth[d]) << d;
    EXPECT_EQ(tree->modified, one->modified);
    DirTree::destroy(one);
  }
}

// In a sorted tree whose children are in name order (as insertChild keeps
// them) insertChildren gives what insertChild of each name in turn gives,
// full arrays and names equal but for case included; children out of order
// it declines, changing nothing, and the caller inserts one by one.
TEST_F(EditTest, InsertChildrenInASortedTreeIsInsertChildOfEachName) {
  std::mt19937 rng(11);
  const char* pool[] = {"A", "a", "B", "LONGNAME.EXTRA", "longname.ext", "C", "b", "D.X", "d.x", "E", "AB", "_X"};
  for (int round = 0; round < 300; ++round) {
    DirTree* one = DirTree::create();
    tree->sortMode = one->sortMode = 1;
    tree->clearNameWidths();
    one->clearNameWidths();
    tree->nodes->limit = BlockArray::kMaxRecords;
    tree->resetToRoot("C:");
    one->resetToRoot("C:");
    for (int k = 0; k < 14; ++k) {  // the same sorted tree twice
      int32_t at = static_cast<int32_t>(rng() % static_cast<unsigned>(tree->count()));
      char name[sizeof DirNode::name];
      std::snprintf(name, sizeof name, "%s", pool[rng() % 12]);
      char copy[sizeof DirNode::name];
      std::memcpy(copy, name, sizeof copy);
      tree->insertChild(at, name);
      one->insertChild(at, copy);
    }
    tree->relayout();
    one->relayout();
    tree->modified = one->modified = 0;
    int32_t parent = static_cast<int32_t>(rng() % static_cast<unsigned>(tree->count()));
    uint32_t n = rng() % 8;
    tree->nodes->limit = one->nodes->limit = round % 10 == 0 ? tree->nodes->count + 2 : BlockArray::kMaxRecords;
    char names[8][sizeof DirNode::name] = {};
    for (uint32_t k = 0; k < n; ++k) std::snprintf(names[k], sizeof names[k], "%s", pool[rng() % 12]);
    SCOPED_TRACE(::testing::Message() << round << " parent " << parent << " " << outline(tree));
    for (uint32_t k = 0; k < n; ++k) {
      char name[sizeof DirNode::name];
      std::memcpy(name, names[k], sizeof name);
      one->insertChild(parent, name);
    }
    uint32_t inserted = 0;
    bool refused = false;
    ASSERT_TRUE(tree->insertChildren(parent, names, n, &inserted, &refused));
    EXPECT_EQ(outline(tree), outline(one));
    EXPECT_EQ(inserted, static_cast<uint32_t>(one->count() - (tree->count() - static_cast<int32_t>(inserted))));
    for (int d = 0; d < DirTree::kDepths; ++d) EXPECT_EQ(tree->nameWidth[d], one->nameWidth[d]) << d;
    EXPECT_EQ(tree->modified, one->modified);
    DirTree::destroy(one);
  }
  fillTree(tree, {"C:", " B", " A"});
  tree->sortMode = 1;
  char name[1][sizeof DirNode::name] = {{'X'}};
  uint32_t inserted = 0;
  bool refused = false;
  EXPECT_FALSE(tree->insertChildren(0, name, 1, &inserted, &refused));
  EXPECT_EQ(outline(tree), "o0C: f1B l1A");
}

}  // namespace
