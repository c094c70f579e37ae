// The cursor rules of the tree view: pure functions of the AppState.
#include "browser/tree_cursor.h"

#include "tree/host_layout.h"

namespace {

// The columns and widths of the view shown: the host view's, or the tree's
// own (the DOS names).
struct Columns {
  const uint16_t* column;
  const uint16_t* width;
};
// The returned pointers are borrowed from the layout or the tree, so use them at once. The tree is
// read unchecked here: call this only after nodeOf has found a node.
Columns columnsOf(AppState* app) {
  if (app->hostView)
    if (HostLayout* h = app->currentHostLayout()) return {h->column, h->width};
  return {app->tree->column, app->tree->nameWidth};
}

const DirNode* nodeOf(const AppState* app, int32_t i) { return app->tree ? app->tree->node(i) : nullptr; }

// Depths beyond the layout arrays use the deepest entry.
int layoutDepth(int depth) { return depth < DirTree::kDepths ? depth : DirTree::kDepths - 1; }

}  // namespace

// The node is looked up before anything is written, so a failed call leaves the cursor as it was.
// Scrolling is left to moveTo.
bool TreeCursor::setCurrent(AppState* app, int32_t i) {
  const DirNode* n = nodeOf(app, i);
  if (!n) return false;
  int d = layoutDepth(n->depth()), p = widening(app);
  Columns view = columnsOf(app);
  app->currentNode = i;
  app->cursorLine = n->line;
  // The bar grows by p cells on both sides: column 10, width 8 and p = 1 give column 9, width 10.
  // At column 0 the result wraps to 65535, which moveTo reads back as -1.
  app->barColumn = static_cast<uint16_t>(view.column[d] - p);
  app->barWidth = static_cast<uint16_t>(view.width[d] + 2 * p);
  return true;
}

bool TreeCursor::moveTo(AppState* app, int32_t i, int rows, int columns) {
  if (!setCurrent(app, i)) return false;
  const DirTree* tree = app->tree;
  // Lines stay below 2^22, so int arithmetic cannot overflow.
  int m = margin(app), k = static_cast<int>(app->cursorLine), top = static_cast<int>(app->topLine);
  if (top + m > k)
    app->topLine = static_cast<uint32_t>(k < m ? k : k - m);
  else if (top - m + rows - 1 < k)
    app->topLine = static_cast<uint32_t>(k + m - rows + 1);

  int d = layoutDepth(tree->node(i)->depth()), p = widening(app);
  Columns view = columnsOf(app);
  // The signed cast recovers a bar column that went below zero when it was widened.
  int bar = static_cast<int16_t>(app->barColumn), left = app->leftColumn;
  if (left > bar) {
    left = d == 0 ? 0 : view.column[d - 1] - p;
  } else if (bar + app->barWidth > left + columns - 1) {
    // The deepest level has no next column, so one is derived from its own width.
    int next = d + 1 < DirTree::kDepths ? view.column[d + 1] : view.column[d] + view.width[d] + 3;
    // Puts the last visible column connectorWidth cells past next: with 80 columns, next 90 and
    // connectorWidth 3, left becomes 14 and the view ends at column 93.
    left = tree->connectorWidth + next - columns + 1;
  }
  // A bar widened past the column of the depth above asks for a negative
  // column, which as an unsigned column would scroll the whole tree away.
  app->leftColumn = static_cast<uint16_t>(left < 0 ? 0 : left);
  return true;
}

void TreeCursor::keepVisible(AppState* app, int rows, int columns) { moveTo(app, app->currentNode, rows, columns); }

bool TreeCursor::center(AppState* app, int rows) {
  int h = rows / 2, k = static_cast<int>(app->cursorLine);
  int top = h < k ? k - h : 0;
  if (static_cast<uint32_t>(top) == app->topLine) return false;
  app->topLine = static_cast<uint32_t>(top);
  return true;
}

bool TreeCursor::up(AppState* app, int rows, int columns) {
  if (!app->tree) return false;
  int32_t i = app->currentNode, t = app->tree->previousAtDepth(i);
  // A negative index means there is no such node; the flag then allows the parent as a fallback.
  if (t < 0 && (app->viewFlags & viewUpToParent)) t = app->tree->parentOf(i);
  return moveTo(app, t, rows, columns);
}

bool TreeCursor::down(AppState* app, int rows, int columns) {
  if (!app->tree) return false;
  int32_t i = app->currentNode, t = app->tree->nextAtDepth(i);
  if (t < 0 && (app->viewFlags & viewDownToChild)) t = app->tree->firstChildOf(i);
  return moveTo(app, t, rows, columns);
}

bool TreeCursor::left(AppState* app, int rows, int columns) {
  return app->tree && moveTo(app, app->tree->parentOf(app->currentNode), rows, columns);
}

bool TreeCursor::right(AppState* app, int rows, int columns) {
  if (!app->tree) return false;
  int32_t i = app->currentNode, t = app->tree->firstChildOf(i);
  if (t < 0 && (app->viewFlags & viewRightToNext)) t = app->tree->nextAtDepth(i);
  return moveTo(app, t, rows, columns);
}

bool TreeCursor::home(AppState* app, int rows, int columns) { return moveTo(app, 0, rows, columns); }

bool TreeCursor::pageUp(AppState* app, int rows, int columns) {
  const DirNode* n = nodeOf(app, app->currentNode);
  if (!n) return false;
  // A node with children does not page: it either steps like up or stays put and still reports
  // success.
  if (n->firstChild()) return (app->viewFlags & viewPageUpAsUp) ? up(app, rows, columns) : true;
  int32_t j = app->currentNode;
  // Passes at most five nodes of the same depth, stopping early on one with children. With none
  // before it, j remains the current node.
  for (int step = 0; step < 5; ++step) {
    int32_t t = app->tree->previousAtDepth(j);
    if (t < 0) break;
    j = t;
    if (app->tree->node(j)->firstChild()) break;
  }
  return moveTo(app, j, rows, columns);
}

bool TreeCursor::pageDown(AppState* app, int rows, int columns) {
  const DirNode* n = nodeOf(app, app->currentNode);
  if (!n) return false;
  if (n->lastChild()) return (app->viewFlags & viewPageDownAsDown) ? down(app, rows, columns) : true;
  int32_t j = app->currentNode;
  for (int step = 0; step < 5; ++step) {
    int32_t t = app->tree->nextAtDepth(j);
    if (t < 0) break;
    j = t;
    if (app->tree->node(j)->lastChild()) break;
  }
  return moveTo(app, j, rows, columns);
}
