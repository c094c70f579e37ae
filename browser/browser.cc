#include "browser/browser.h"
#include "browser/rescan.h"

#include "app/app_state.h"
#include "browser/message_box.h"
#include "browser/tree_view.h"
#include "foundation/critical_error.h"

void chooseColours(AppState* app, bool fewColours) {
  bool mono = (app->viewFlags & viewMonochrome) || fewColours;
  app->colorNormal = mono ? 0x07 : 0x17;
  app->colorCursor = mono ? 0x70 : 0x0F;
  app->colorFrame = mono ? 0x07 : 0x70;
}

int failRetryPrompt(const char* message, int mode) {
  if (mode != 1) return 0;
  return messageBox(message, " FAIL | RETRY ", 1, 0x07, 0x07, 0x70, 2) + 1;
}

namespace {

// The main window: inner area on every screen column from row 1 to the row
// above the last, so that its border's top and bottom lines are the title
// and path lines and its side lines fall outside the screen.
KitWindow* createMainWindow(AppState* app, int32_t startNode) {
  Kit& k = kit();
  KitWindow* w = KitWindow::create(&k, 0, 1, k.cols(), k.rows() - 2, TreeView::onEvent, app, "dtwin");
  if (!w) return nullptr;
  if (!TreeView::setCurrent(app, startNode)) TreeView::setCurrent(app, 0);
  TreeView::center(app, w->rows());
  // The host view's columns are as wide as its longest names, so a start
  // directory a few levels down often lies right of the screen: the view
  // scrolls to it at once. The DOS view keeps the tree's left end in view
  // until the first cursor key or size change.
  if (app->hostView) TreeView::keepVisible(app, w->rows(), w->cols());
  if (app->tree) {
    app->tree->progress = scanProgressFor(app->english, app->hostView);
    app->tree->progressOn = 1;
  }
  // The host view's type-ahead takes every character the terminal types.
  w->setTextKeys(app->hostView);
  w->fill(app->colorNormal);
  w->setBorder(app->colorFrame, 3);
  TreeView::updateTitle(w);
  return w;
}

}  // namespace

bool Browser::run(AppState* app, int32_t startNode) {
  if (!openScreen((app->viewFlags & viewScreenModeMask) >> viewScreenModeShift)) return false;
  setErrorPrompt(failRetryPrompt);
  chooseColours(app, kit().fewColours());
  uint16_t result = keyEsc;
  if (KitWindow* w = createMainWindow(app, startNode)) {
    w->show();
    if (app->tree && app->tree->incomplete) showIncomplete(app->english);
    result = w->run();
    KitWindow::destroy(w);
  }
  clearErrorPrompt();
  closeScreen();
  return result != keyEsc;
}
