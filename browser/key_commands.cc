// The key table of the tree window. The cursor keys are here; the commands
// of the other keys join this dispatcher.
#include "app/app_state.h"
#include "browser/browser.h"
#include "browser/tree_view.h"

void Browser::handleKey(KitWindow* window, uint16_t key) {
  auto* app = static_cast<AppState*>(window->data());
  int rows = window->rows(), cols = window->cols();
  bool repaint = false;
  switch (key) {
    case keyUp:
      repaint = TreeView::up(app, rows, cols);
      break;
    case keyDown:
      repaint = TreeView::down(app, rows, cols);
      break;
    case keyLeft:
      repaint = TreeView::left(app, rows, cols);
      break;
    case keyRight:
      repaint = TreeView::right(app, rows, cols);
      break;
    case keyHome:
      repaint = TreeView::home(app, rows, cols);
      break;
    case keyEnd:
      repaint = TreeView::center(app, rows);
      break;
    case keyPgUp:
      repaint = TreeView::pageUp(app, rows, cols);
      break;
    case keyPgDn:
      repaint = TreeView::pageDown(app, rows, cols);
      break;
    default:
      break;
  }
  if (repaint) window->repaint();
}
