// Display set-up around the browser's run.
#include "browser/browser.h"

namespace {

struct ScreenMode {
  int found;      // 0 = 25, 1 = 43, 2 = 50 lines
  int requested;  // the same, after "keep" was resolved
  int cursorRow, cursorCol;
} screenMode;

}  // namespace

bool openScreen(int requested) {
  Kit& k = kit();
  int row = 0, col = 0;
  k.hardwareCursor(&row, &col);
  if (!k.open()) return false;
  int found = k.lineMode();
  if (requested < 0 || requested > 2) requested = found;
  screenMode = {found, requested, row, col};
  if (requested != found) k.setLineMode(requested);
  return true;
}

void closeScreen() {
  Kit& k = kit();
  if (screenMode.requested != screenMode.found) {
    // Some VGA BIOSes leave 43 lines for 25 only by way of 50.
    if (screenMode.found == 0 && screenMode.requested == 1 && k.vga()) k.setLineMode(2);
    k.setLineMode(screenMode.found);
  }
  k.close();
  k.setHardwareCursor(screenMode.cursorRow, screenMode.cursorCol);
}
