// Drawing and events of the tree window.
#include <cstring>

#include "app/enter_node.h"
#include "browser/browser.h"
#include "browser/tree_view.h"
#include "tree/host_layout.h"

namespace {

// Enter leaves the browser only on a directory that can be entered (it is
// then current). Otherwise the status line says why, for as long as nothing
// repaints the window, and a directory that is gone leaves the tree.
bool enterable(KitWindow* window) {
  auto* app = static_cast<AppState*>(window->data());
  if (!app->tree || !app->tree->node(app->currentNode)) return true;
  int32_t select = 0;
  EnterResult r = enterNode(app, app->currentNode, nullptr, &select);
  if (r == EnterResult::entered) return true;
  if (r == EnterResult::gone) {
    TreeView::moveTo(app, select, window->rows(), window->cols());
    TreeView::center(app, window->rows());
    window->repaint();
  }
  // CP437: \x84 is a-umlaut.
  window->setStatus(
      r == EnterResult::gone      ? kivText(app, "Verzeichnis existiert nicht mehr", "Directory no longer exists")
      : r == EnterResult::tooLong ? kivText(app, "Pfad l\x84nger als 259 Zeichen", "Path longer than 259 characters")
                                  : kivText(app, "Fehler beim Verzeichniswechsel", "Error changing directory"));
  return false;
}

}  // namespace

bool TreeView::onEvent(KitWindow* window, KitEvent* event) {
  auto* app = static_cast<AppState*>(window->data());
  switch (event->kind) {
    case KitEvent::sizeRequest: {
      int minRows = 2 * margin(app) + 3;
      if (event->cols < kMinColumns) event->cols = kMinColumns;
      if (event->rows < minRows) event->rows = minRows;
      keepVisible(app, event->rows, event->cols);
      return true;
    }
    case KitEvent::paintRequest:
      paint(window, event->firstRow, event->lastRow);
      return true;
    case KitEvent::keyPress:
      Browser::handleKey(window, event->key);
      if (event->key == keyEnter && !enterable(window)) return true;
      if (event->key == keyEsc || event->key == keyEnter) {
        window->endLoop(event->key);
        return true;
      }
      return false;
    case KitEvent::screenResized:
      // The view is laid out afresh for the new width: a horizontal scroll
      // made for a narrower screen would keep the tree's left part hidden
      // on a wider one. The size request below scrolls again when the bar
      // needs it.
      app->leftColumn = 0;
      window->move(0, 1);
      window->resize(event->cols, event->rows - 2);
      return true;
  }
  return false;
}

namespace {

// The host view: the same lines with the host names (tree/host_layout.h),
// cells as the window shows them, and the host path on the path line.
void paintHostView(KitWindow* window, HostLayout* layout, int first, int last) {
  auto* app = static_cast<AppState*>(window->data());
  DirTree* tree = app->tree;
  int cols = window->cols() < KitWindow::kMaxSide ? window->cols() : KitWindow::kMaxSide;
  TextCell cells[KitWindow::kMaxSide];
  int left = app->leftColumn, bar = static_cast<int16_t>(app->barColumn);
  for (int r = first; r <= last; ++r) {
    uint32_t line = app->topLine + static_cast<uint32_t>(r);
    layout->renderLine(tree, line, left, cols, cells);
    window->writeCells(r, 0, cells, cols, app->colorNormal);
    if (line == app->cursorLine) window->recolour(r, bar - left, app->barWidth, app->colorCursor);
  }
  char path[8192];
  layout->pathOf(tree, app->currentNode, path, sizeof path);
  window->setHostStatus(path);
}

}  // namespace

void TreeView::paint(KitWindow* window, int first, int last) {
  auto* app = static_cast<AppState*>(window->data());
  DirTree* tree = app->tree;
  if (app->hostView && tree)
    if (HostLayout* layout = app->currentHostLayout()) return paintHostView(window, layout, first, last);
  const int width = DirTree::kRenderBuffer - 1;  // the rendered line ends at text column 254
  int left = app->leftColumn, bar = static_cast<int16_t>(app->barColumn);
  for (int r = first; r <= last; ++r) {
    uint32_t line = app->topLine + static_cast<uint32_t>(r);
    const char* t = tree ? tree->renderLine(line, width) : "";
    int shown = tree && left < width ? width - left : 0;
    window->writeAt(r, 0, t + (shown ? left : 0), shown, app->colorNormal, window->cols());
    if (tree && line == app->cursorLine) {
      char text[DirTree::kRenderBuffer + 16];
      int n = app->barWidth < static_cast<int>(sizeof text) ? app->barWidth : static_cast<int>(sizeof text);
      for (int j = 0; j < n; ++j) {
        int c = bar + j;
        text[j] = c >= 0 && c < width ? t[c] : ' ';
      }
      window->writeAt(r, bar - left, text, n, app->colorCursor, n);
    }
  }
  window->setStatus(tree ? tree->pathOf(app->currentNode) : "");
}

void TreeView::updateTitle(KitWindow* window) {
  auto* app = static_cast<AppState*>(window->data());
  char title[] = "KIV V2.22g ( :)";
  title[12] = app->driveLetter ? app->driveLetter : ' ';
  window->setTitle(title);
}
