// Text lines of the horizontal tree drawing (see dir_tree.h for the layout).
#include <cstring>

#include "tree/dir_tree.h"

namespace {

// By kind: 0 middle child, 1 first of several, 2 last of several, 3 only
// child or root, 4 closed depth, 5 open depth (vertical bar).
const char* const kAscii[] = {" !-", "-+-", " +-", "---", "   ", " ! "};
const char* const kGraphics[] = {" \xC3\xC4", "\xC4\xC2\xC4", " \xC0\xC4", "\xC4\xC4\xC4", "   ", " \xB3 "};

// Appends to a line that never grows past `width` characters.
struct LineText {
  char* text;
  int width;
  int column = 0;

  bool full() const { return column >= width; }
  void append(const char* s, int n) {
    for (int k = 0; k < n && column < width; ++k) text[column++] = s[k];
  }
  void repeat(char c, int n) {
    for (int k = 0; k < n && column < width; ++k) text[column++] = c;
  }
};

}  // namespace

const char* DirTree::connector(int kind) const {
  if (kind < 0 || kind > 5) return "   ";
  return lineGraphics ? kGraphics[kind] : kAscii[kind];
}

// The cache is trusted only when it still agrees with the nodes (the first
// node of line n has line n and its predecessor does not); an edit without a
// relayout can thus never make it answer differently from the search.
const char* DirTree::renderLine(uint32_t n, int width) {
  static char buffer[kRenderBuffer];
  if (width < 0) width = 0;
  if (width > kRenderBuffer - 1) width = kRenderBuffer - 1;

  int total = count();
  int first = -1;
  bool cached = false;
  if (cachedLine >= 0 && static_cast<uint32_t>(cachedLine) == n && cachedIndex < static_cast<uint32_t>(total)) {
    const DirNode* x = node(static_cast<int32_t>(cachedIndex));
    if (x->line == n && (cachedIndex == 0 || node(static_cast<int32_t>(cachedIndex - 1))->line != n)) {
      first = static_cast<int32_t>(cachedIndex);
      cached = true;
    }
  }
  if (!cached && total > 0) {
    DirNode key{};
    key.line = n;
    uint32_t found = nodes->search(&key);
    if (nodes->lastCompare == 0) first = static_cast<int32_t>(found);
  }

  LineText line{buffer, width};
  int next = first < 0 ? total : first;  // the node after the last one written
  bool through = true;
  if (first >= 0) {
    const DirNode* x = node(first);
    int depth = x->depth();
    for (int d = 0; d < depth && !line.full(); ++d) {
      bool open = d < 32 && (x->branches >> d & 1);
      line.append(connector(open ? 5 : 4), connectorWidth);
      line.repeat(' ', d < kDepths ? nameWidth[d] : 0);
    }
    through = false;
    for (int i = first; !line.full();) {
      x = node(i);
      int length = static_cast<int>(strnlen(x->name, sizeof x->name - 1));
      line.append(connector((x->firstChild() ? 1 : 0) + (x->lastChild() ? 2 : 0)), connectorWidth);
      line.append(x->name, length);
      ++i;
      if (i >= total || node(i)->line != n) {
        next = i;
        through = true;
        break;
      }
      int d = x->depth();
      int widest = d < kDepths ? nameWidth[d] : 0;
      line.repeat(lineGraphics ? '\xC4' : '-', widest - length);
    }
  }
  line.repeat(' ', width);
  buffer[width] = 0;
  if (through) {
    cachedLine = static_cast<int32_t>(n + 1);
    cachedIndex = static_cast<uint32_t>(next);
  }
  return buffer;
}
