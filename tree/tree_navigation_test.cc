#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tree/dir_tree.h"
#include "tree/test_trees.h"

namespace {

struct Answers {
  std::vector<int32_t> all;
  bool operator==(const Answers&) const = default;
};

// Every navigation answer for every index (and the two outside the array),
// with pathOf's text.
Answers answers(const DirTree* tree, std::vector<std::string>* paths) {
  Answers a;
  paths->clear();
  for (int32_t i = -1; i <= tree->count(); ++i) {
    a.all.insert(a.all.end(), {tree->previousAtDepth(i), tree->nextAtDepth(i), tree->firstChildOf(i),
                               tree->firstSiblingOf(i), tree->lastSiblingOf(i), tree->parentOf(i)});
    paths->push_back(tree->pathOf(i));
  }
  return a;
}

// Node i's depth and sibling flags as a tree of these depths gives them.
void setShape(DirNode* x, const std::vector<int>& depth, int i) {
  int n = static_cast<int>(depth.size());
  x->setDepth(depth[i]);
  x->setFirstChild(i == 0 || depth[i] > depth[i - 1]);
  bool last = true;
  for (int j = i + 1; j < n && depth[j] >= depth[i] && last; ++j) last = depth[j] != depth[i];
  x->setLastChild(last);
}

// The index made by the layout against the scans that define each relation,
// on well-formed trees (each depth one more than an earlier node's) and on
// arrays of any depths and flags, as a damaged tree file can leave them.
TEST(TreeNavigation, TheIndexAnswersAsTheScans) {
  DirTree* tree = DirTree::create();
  Rng rng{2024};
  for (int round = 0; round < 400; ++round) {
    tree->nodes->clear();
    bool damaged = round % 2 == 1;
    int n = 1 + rng.below(round < 300 ? 60 : 3000);
    std::vector<int> depth{0};
    for (int i = 1; i < n; ++i) depth.push_back(damaged ? rng.below(8) : 1 + rng.below(depth.back() + 1));
    for (int i = 0; i < n; ++i) {
      DirNode x{};
      x.name[0] = static_cast<char>('A' + rng.below(26));
      if (damaged) {
        x.flags = static_cast<uint16_t>(rng.below(256));
      } else {
        setShape(&x, depth, i);
      }
      tree->nodes->put(static_cast<uint32_t>(i), &x);
    }
    tree->relayout();
    ASSERT_TRUE(tree->navigationUsable());
    std::vector<std::string> indexed, scanned;
    Answers fast = answers(tree, &indexed);
    tree->dropNavigation();
    ASSERT_FALSE(tree->navigationUsable());
    Answers slow = answers(tree, &scanned);
    ASSERT_EQ(fast, slow) << "round " << round << " of " << n << " nodes";
    ASSERT_EQ(indexed, scanned) << "round " << round;
  }
  DirTree::destroy(tree);
}

// An index made before a change to the array is never used: every edit,
// and any write through the array itself, leaves the scans in charge until
// the next layout.
TEST(TreeNavigation, AnIndexOlderThanTheNodesIsNotUsed) {
  DirTree* tree = DirTree::create();
  auto expectScans = [&](const char* what) {
    std::vector<std::string> a, b;
    Answers now = answers(tree, &a);
    tree->dropNavigation();
    EXPECT_EQ(now, answers(tree, &b)) << what;
    EXPECT_EQ(a, b) << what;
    tree->relayout();
  };
  fillTree(tree, {"C:", " A", "  A1", "  A2", " B", "  B1"});
  char name[] = "A0";
  tree->insertChild(0, name);
  expectScans("insertChild");
  tree->removeSubtree(1);
  expectScans("removeSubtree");
  DirNode x{};
  x.setDepth(1);
  x.setLastChild(true);
  tree->nodes->put(2, &x);  // the same count, other depths
  expectScans("put");
  tree->nodes->removeLast();
  expectScans("removeLast");
  DirTree::destroy(tree);
}

}  // namespace

namespace {

// A search from a later start begins at the start when the index shows the
// start's ancestors to be the last nodes met at their depths; it must find
// what the walk from node 0 finds, for every start and pattern, on
// well-formed trees and on arrays of any depths and flags, with and without
// a base path.
TEST(TreeNavigation, ASearchFromAnyStartFindsWhatTheWholeWalkFinds) {
  DirTree* tree = DirTree::create();
  Rng rng{77};
  const char* names[] = {"A", "AB", "B", "DOS", "DOSX", "UTIL"};
  const char* patterns[] = {"A", "DOS", "C:\\DOS\\", "DOS\\U", "\\A", "C:\\A*\\B", "B", "C:"};
  for (int round = 0; round < 120; ++round) {
    bool damaged = round % 3 == 2;
    tree->nodes->clear();
    int n = 1 + rng.below(80);
    std::vector<int> depth{0};
    for (int i = 1; i < n; ++i) depth.push_back(damaged ? rng.below(6) : 1 + rng.below(std::min(depth.back() + 1, 5)));
    for (int i = 0; i < n; ++i) {
      DirNode x{};
      std::snprintf(x.name, sizeof x.name, "%s", i == 0 ? "C:" : names[rng.below(6)]);
      x.setDepth(depth[i]);
      x.setFirstChild(i == 0 || depth[i] > depth[i - 1] || (damaged && rng.below(4) == 0));
      bool last = true;
      for (int j = i + 1; j < n && depth[j] >= depth[i] && last; ++j) last = depth[j] != depth[i];
      x.setLastChild(damaged ? rng.below(2) == 0 : last);
      tree->nodes->put(static_cast<uint32_t>(i), &x);
    }
    tree->setBasePath(round % 2 ? "C:\\WORK\\" : nullptr);
    for (const char* pattern : patterns)
      for (int32_t start = 0; start < n; ++start) {
        tree->relayout();
        std::string a = pattern, b = pattern;
        int32_t fast = tree->search(a.data(), start, round % 4 == 1);
        tree->dropNavigation();
        int32_t slow = tree->search(b.data(), start, round % 4 == 1);
        ASSERT_EQ(fast, slow) << "round " << round << " " << pattern << " from " << start;
      }
  }
  DirTree::destroy(tree);
}

// searchAt against the search from node 0 that it stands for, with each
// node's own path (and a few other patterns) at every candidate: trees with
// repeated names and whole repeated paths (as a tree file with duplicate
// lines gives), names holding a "\\", host names, damaged depths, in
// array order and sorted by name.
TEST(TreeNavigation, ASearchAtACandidateFindsWhatTheSearchFromTheRootFinds) {
  DirTree* tree = DirTree::create();
  Rng rng{4711};
  const char* names[] = {"A", "AB", "B", "UTIL", "A\\B", "\x82"};
  const char* others[] = {"A", "C:\\WORK\\A", "C:\\A*", "B", "C:\\WORK\\\x82\\"};
  for (int round = 0; round < 300; ++round) {
    bool damaged = round % 4 == 3;
    tree->nodes->clear();
    tree->clearHostNames();
    int n = 1 + rng.below(60);
    std::vector<int> depth{0};
    for (int i = 1; i < n; ++i) depth.push_back(damaged ? rng.below(5) : 1 + rng.below(std::min(depth.back() + 1, 4)));
    std::vector<std::string> chosen{"C:"};
    for (int i = 1; i < n; ++i)
      chosen.push_back(names[round % 2 && rng.below(12) == 0 ? 4 + rng.below(2) : rng.below(4)]);
    if (round % 8 == 5) {  // siblings in name order, as a sorted scan leaves them
      for (int i = 1; i < n; ++i)
        for (int j = i + 1; j < n && depth[j] >= depth[i]; ++j)
          if (depth[j] == depth[i] && chosen[j] < chosen[i]) std::swap(chosen[i], chosen[j]);
    }
    for (int i = 0; i < n; ++i) {
      DirNode x{};
      std::snprintf(x.name, sizeof x.name, "%s", chosen[i].c_str());
      setShape(&x, depth, i);
      tree->nodes->put(static_cast<uint32_t>(i), &x);
    }
    tree->setBasePath(round % 3 ? "C:\\WORK" : nullptr);
    const char* hosts[] = {"Ab", "b", "a", "a b", "x\\y", "\xc3\xa9"};
    for (int k = 0; round % 3 == 1 && n > 1 && k < n / 2 + 1; ++k)
      tree->setHostName(1 + rng.below(n - 1), hosts[rng.below(k == 0 && round % 2 ? 6 : 4)]);
    const char* roots[] = {"/tmp/x", "C:\\A", "C"};
    if (round % 7 == 3) tree->setHostName(0, roots[rng.below(3)]);
    tree->relayout();
    ASSERT_EQ(tree->properTree(), !damaged || std::adjacent_find(depth.begin(), depth.end(), [](int a, int b) {
                                                return b < 1 || b > a + 1;
                                              }) == depth.end());
    for (int32_t candidate = 0; candidate < n; ++candidate) {
      // The host path as the search composes it (host names upper-cased
      // without blanks), and with an é in the DOS character set.
      std::string host;
      for (int32_t a = candidate; a > 0; a = tree->parentOf(a)) {
        std::string part;
        for (const char* c = tree->hostNameOf(a); *c; ++c)
          if (*c != ' ' || !tree->node(a)->host)
            part += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        host = part + "\\" + host;
      }
      host = (tree->basePath ? std::string(tree->basePath) : std::string("C:\\")) + host;
      std::string dos = host;
      for (size_t at; (at = dos.find("\xc3\xa9")) != std::string::npos;) dos.replace(at, 2, "\x82");
      std::vector<std::string> patterns{tree->pathOf(candidate), host, dos, tree->pathOf(rng.below(n))};
      patterns.insert(patterns.end(), std::begin(others), std::end(others));
      for (const std::string& pattern : patterns) {
        std::string a = pattern, b = pattern;
        int32_t quick = tree->searchAt(a.data(), candidate, true);
        ASSERT_TRUE(tree->navigationUsable());
        int32_t whole = tree->search(b.data(), 0, true);
        ASSERT_EQ(quick, whole) << "round " << round << " " << pattern << " at " << candidate;
      }
    }
  }
  DirTree::destroy(tree);
}

}  // namespace
