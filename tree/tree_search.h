// The pieces of DirTree::search, shared by the search over the node array
// (tree_edit.cc) and the search over a tree file that never loads the tree
// (DirTree::jumpInFile, tree_file.cc): the prepared pattern, the path of each
// node built from its parent's as the nodes come in pre-order, and the three
// kinds of match with their priority.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tree/dir_tree.h"

struct SearchPattern {
  static constexpr int kNamePattern = 28;  // characters of the last component kept

  const char* text = nullptr;  // upper case
  size_t length = 0;
  char namePattern[kNamePattern + 2];
  char pathPattern[3 * DirTree::kPathBuffer + 8];

  // Upper-cases `pattern` in place and derives the two wildcard patterns.
  // False for a pattern of 260 characters or more (no path is that long).
  bool prepare(char* pattern);
};

// The path of every node from its ancestors', one name per node: the same
// text as DirTree::composePath over the node and its ancestors.
struct PathChain {
  static constexpr int kAllDepths = 64;  // what the 6-bit depth field can hold

  char path[DirTree::kPathBuffer + sizeof DirNode::name];
  // pathEnd[d]: length of the path of the last node met at depth d - 1 (the
  // text the path of a node of depth d builds on); -1 when it did not fit.
  int pathEnd[kAllDepths + 1] = {};
  int deepest = -1;  // pathEnd is valid for depths 0 .. deepest + 1

  // Makes `path` the path of the next node, of depth d, whose part is `part`
  // (its name, followed by "\" when `slash`; the base path stands in for the
  // root's name without one). With `slash`, `part` is a DirNode::name field.
  // Its length, or -1 when it does not fit.
  int add(int d, const char* part, size_t length, bool slash);
};

// A host name as host paths are matched: upper-cased (the ASCII letters,
// and the Latin-1 letters of UTF-8: "ü" as "Ü") with its blanks and tabs
// left out, as the words of a typed name are joined without them. At most
// `room` bytes go to `out`; their number.
size_t foldHostName(const char* name, char* out, size_t room);

// The UTF-8 form of a prepared CP437 pattern's text, its letters folded as
// foldHostName folds them, in `out` (3 * DirTree::kPathBuffer bytes); false
// when the text has no byte of the upper half (the form would be the same).
bool utf8FormOf(const char* cp437, char* out);

// The same for the paths of host names (DirTree::hostNameOf): each name
// folded by foldHostName.
struct HostChain {
  static constexpr int kSize = 8192;

  char path[kSize];
  char name[DirTree::kHostName + 1];  // the last node's name as it went in
  int pathEnd[PathChain::kAllDepths + 1] = {};
  int deepest = -1;

  // Makes `path` the host path of the next node, of depth d, whose host
  // name is `part` (folded, then "\"; the root's part stands as it is,
  // with a "\" only when `slash`). Its length, or -1 when it does not fit.
  int add(int d, const char* part, bool fold, bool slash);
};

// How a node's path agrees with the pattern: bits of SearchMatch.
enum : int { hitExact = 1, hitPrefix = 2, hitWildcard = 4 };

// The best match at or after `start` as the nodes and their paths come in.
struct SearchMatch {
  int32_t start = 0;
  int32_t exact = -1, prefix = -1, wildcard = -1;

  // The match bits of a node with its name and its path of `end` characters
  // (-1: no path); the wildcard rule is tried only when `wildcardWanted`.
  static int classify(const SearchPattern& p, const char* name, const char* path, int end, bool wildcardWanted);
  // Whether node i could still change the result.
  bool wants(int32_t i) const { return i >= start && exact < 0; }
  bool wantsWildcard(int32_t i) const { return wants(i) && prefix < 0 && wildcard < 0; }
  void take(int32_t i, int bits) {
    if (!wants(i)) return;
    if (bits & hitExact) exact = i;
    if ((bits & hitPrefix) && prefix < 0) prefix = i;
    if ((bits & hitWildcard) && wildcard < 0) wildcard = i;
  }
  // An exact match ends the search: nothing later can win.
  bool done() const { return exact >= 0; }
  int32_t result() const { return exact >= 0 ? exact : prefix >= 0 ? prefix : wildcard; }
};
