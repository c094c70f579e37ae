/*
 * Lays the tree out with host names measured in screen cells and draws any stretch of a line from
 * that layout. update must run before the other methods and again after the tree changes, as it
 * sets the root name and column widths they read; it returns early while tree, base path and
 * changeCount are the same. Drawing relies on the nodes being sorted by line and remembers where
 * the next line starts, while pathOf climbs the parents and writes their names in reverse.
 */
#include "tree/host_layout.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/platform.h"

namespace {

constexpr int kNameCells = 4 * DirTree::kHostName;  // a name's cells at most (all escaped)
constexpr int kDepthMax = 64;                       // what a node's depth field holds

int cellsOf(const char* name) { return hostTextCells(name, std::strlen(name), nullptr, 0); }

}  // namespace

const char* HostLayout::nameOf(const DirTree* tree, int32_t i) const { return i == 0 ? rootName : tree->hostNameOf(i); }

void HostLayout::update(DirTree* tree) {
  const char* base = tree->basePath ? tree->basePath : "";
  bool sameBase = madeFor == tree && std::strcmp(madeBase, base) == 0;
  if (sameBase && madeAt == tree->changeCount) return;
  if (!sameBase) {
    std::snprintf(madeBase, sizeof madeBase, "%s", base);
    if (!*base || platform().hostPathOf(base, rootName, sizeof rootName) != dosOk)
      std::snprintf(rootName, sizeof rootName, "%s", tree->node(0) ? tree->node(0)->name : "");
  }
  madeFor = tree;
  madeAt = tree->changeCount;
  // The remembered index may now point at a different node.
  cachedLine = -1;
  std::memset(width, 0, sizeof width);
  int32_t n = tree->count();
  for (int32_t i = 0; i < n; ++i) {
    int d = tree->node(i)->depth();
    if (d >= DirTree::kDepths) continue;
    int w = cellsOf(nameOf(tree, i));
    if (w > width[d]) width[d] = static_cast<uint16_t>(w);
  }
  // With connectors of 3 and widths 6 and 9, the columns start at 3, 3 + 6 + 3 = 12 and 12 + 9 + 3
  // = 24.
  column[0] = tree->connectorWidth;
  for (int d = 0; d + 1 < DirTree::kDepths; ++d)
    column[d + 1] = static_cast<uint16_t>(column[d] + width[d] + tree->connectorWidth);
}

void HostLayout::renderLine(DirTree* tree, uint32_t n, int first, int count, TextCell* out) {
  for (int k = 0; k < count; ++k) out[k] = {U' ', 0};
  const int end = first + count;
  int32_t total = tree->count();
  int32_t start = -1;
  // The remembered start is only a hint: it must lie inside the array, be on line n and follow a
  // node of another line. After the last line it equals the node count and fails the first test.
  if (cachedLine == static_cast<int64_t>(n) && cachedIndex < static_cast<uint32_t>(total)) {
    const DirNode* x = tree->node(static_cast<int32_t>(cachedIndex));
    if (x->line == n && (cachedIndex == 0 || tree->node(static_cast<int32_t>(cachedIndex) - 1)->line != n))
      start = static_cast<int32_t>(cachedIndex);
  }
  if (start < 0 && total > 0) {
    DirNode key{};
    key.line = n;
    uint32_t found = tree->nodes->search(&key);
    if (tree->nodes->lastCompare == 0) start = static_cast<int32_t>(found);
  }
  if (start < 0) return;

  int col = 0;
  // col counts from the start of the whole line; clipping happens only here, so the drawing below
  // need not know which cells were asked for.
  auto put = [&](int c, TextCell cell) {
    if (c >= first && c < end) out[c - first] = cell;
  };
  auto cp437 = [&](const char* text, int length) {
    for (int k = 0; k < length; ++k, ++col) put(col, {cp437ToUnicode(static_cast<uint8_t>(text[k]), true), 0});
  };
  const DirNode* x = tree->node(start);
  int depth = x->depth();
  // Ancestors drawn on earlier lines leave a connector and a blank column each. A depth-1 start
  // with a root width of 6 moves col to 9, and its own connector brings the name to 12.
  for (int d = 0; d < depth && col < end; ++d) {
    bool open = d < 32 && (x->branches >> d & 1);
    cp437(tree->connector(open ? 5 : 4), tree->connectorWidth);
    col += d < DirTree::kDepths ? width[d] : 0;
  }
  TextCell name[kNameCells];
  int32_t i = start;
  for (;;) {
    x = tree->node(i);
    // Past the last cell nothing is drawn, but the loop still walks to the line's end to learn
    // where the next line starts.
    if (col < end) {
      cp437(tree->connector((x->firstChild() ? 1 : 0) + (x->lastChild() ? 2 : 0)), tree->connectorWidth);
      const char* text = nameOf(tree, i);
      int cells = hostTextCells(text, std::strlen(text), name, kNameCells);
      for (int k = 0; k < cells && k < kNameCells; ++k) {
        bool lead = k + 1 < cells && name[k + 1].code == TextCell::kWideRest;
        // Both halves must be inside. For cells 12 to 14, a wide character at 14 and 15 becomes a
        // blank.
        if (lead && col + k >= first && col + k + 1 < end) {
          put(col + k, name[k]);
          put(col + k + 1, name[k + 1]);
          ++k;
        } else if (lead || name[k].code == TextCell::kWideRest) {
          put(col + k, {U' ', 0});  // half of a wide character outside the cells asked for
        } else {
          put(col + k, name[k]);
        }
      }
      col += cells;
      int d = x->depth();
      int widest = d < DirTree::kDepths ? width[d] : 0;
      // Only a name with another after it is padded to its column's width.
      if (i + 1 < total && tree->node(i + 1)->line == n) {
        char fill = tree->lineGraphics ? '\xC4' : '-';
        for (int k = cells; k < widest; ++k) cp437(&fill, 1);
      }
    }
    ++i;
    if (i >= total || tree->node(i)->line != n) break;
  }
  // Drawing lines from top to bottom thus needs a search only for the first.
  cachedLine = static_cast<int64_t>(n) + 1;
  cachedIndex = static_cast<uint32_t>(i);
}

bool HostLayout::pathOf(const DirTree* tree, int32_t i, char* out, size_t size) const {
  if (size == 0) return false;
  out[0] = 0;
  if (!tree->node(i)) return false;
  // The names from node i up, then written from the root down.
  const char* names[kDepthMax];
  int n = 0;
  // Stops before node 0, whose name is rootName.
  for (int32_t j = i; j > 0; j = tree->parentOf(j)) {
    if (n == kDepthMax) return false;
    names[n++] = tree->hostNameOf(j);
  }
  size_t used = std::strlen(rootName);
  if (used >= size) return false;
  std::memcpy(out, rootName, used + 1);
  while (n-- > 0) {
    size_t len = std::strlen(names[n]);
    // A root name that already ends in "/" gets no second one.
    bool slash = used == 0 || out[used - 1] != '/';
    // >= keeps a byte for the NUL: "/dos/c" and "/Documents" make 16 characters and need 17 bytes.
    // The root is already in out by then, so a refusal has to empty it again.
    if (used + slash + len >= size) {
      out[0] = 0;
      return false;
    }
    if (slash) out[used++] = '/';
    std::memcpy(out + used, names[n], len + 1);
    used += len;
  }
  return true;
}
