// HostLayout: the tree drawn with the host's own names ("Documents", not
// DOCU~K2P.4XZ), the layout of the browser's host view.
//
// The same lines as the DOS view (DirTree::renderLine): the same nodes on
// the same lines, the same connectors; only the names are the host names,
// in screen cells (platform/host_text.h: wide characters take two cells,
// bytes that are not UTF-8 show as \xHH), and each depth's column is as wide
// as its widest host name in cells. The root shows the host path of the
// drive's base directory ("/home/ann"). Lines are not cut at a fixed width:
// a caller asks for the cells it shows.
//
// The layout follows the tree by DirTree::changeCount: `update` redoes it
// (a pass over the nodes) only after a change of names, host names, lines
// or the base path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_text.h"
#include "tree/dir_tree.h"

struct HostLayout {
  static constexpr int kRootName = 4096;

  uint16_t width[DirTree::kDepths];   // widest host name of each depth, in cells
  uint16_t column[DirTree::kDepths];  // cell where the names of a depth start
  char rootName[kRootName];           // the root's name: the base directory's host path

  // The layout of `tree` as it is now.
  void update(DirTree* tree);
  // Node i's name in this view (the root's host path for the root).
  const char* nameOf(const DirTree* tree, int32_t i) const;
  // Cells first .. first + count - 1 of tree line `line`, blanks where the
  // line has nothing; a wide character cut by either end shows as a blank.
  void renderLine(DirTree* tree, uint32_t line, int first, int count, TextCell* out);
  // Node i's host path: the root's, then the host names below it with "/"
  // between them. False (the empty text) outside the array or when it does
  // not fit `size` bytes.
  bool pathOf(const DirTree* tree, int32_t i, char* out, size_t size) const;

  // What the layout was made from.
  const DirTree* madeFor;
  uint32_t madeAt;  // the tree's changeCount then
  char madeBase[DirTree::kPathBuffer];
  // A line whose first node is known (as DirTree::cachedLine); -1 none.
  int64_t cachedLine;
  uint32_t cachedIndex;
};
