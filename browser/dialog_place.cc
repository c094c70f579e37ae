/*
 * Hands the rule to the window as its data pointer, so creation and later screenResized events run
 * the same place function.
 */
#include "browser/dialog_place.h"

namespace {

bool placeAgain(KitWindow* window, KitEvent* event) {
  if (event->kind != KitEvent::screenResized) return false;  // paints nothing: a text buffer
  static_cast<const DialogPlace*>(window->data())->place(window, event->cols, event->rows);
  return true;
}

}  // namespace

KitWindow* placedDialog(const DialogPlace* rule, int cols, int rows, const char* name) {
  Kit& k = kit();
  // The cast only fits the parameter's type: placeAgain reads the rule back as const.
  KitWindow* w = KitWindow::create(&k, 0, 0, cols, rows, placeAgain, const_cast<DialogPlace*>(rule), name);
  if (w) rule->place(w, k.cols(), k.rows());
  return w;
}
