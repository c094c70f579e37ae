// The shared part of every kit: the key queue, the loop around the back end's
// key reading, and the composition of the window stack into screen cells.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "kit/kit_window.h"

namespace {

// Not owned here: setKit hands the previous kit back and frees neither.
Kit* current = nullptr;

// CP437 single-line box characters.
enum : uint8_t {
  boxTopLeft = 0xDA,
  boxTopRight = 0xBF,
  boxBottomLeft = 0xC0,
  boxBottomRight = 0xD9,
  boxHorizontal = 0xC4,
  boxVertical = 0xB3,
};

}  // namespace

// Dereferences without a check, so setKit must have been given a kit first.
Kit& kit() { return *current; }

bool kitOpenFailed() { return current && current->openFailed(); }

Kit* setKit(Kit* k) {
  Kit* old = current;
  current = k;
  return old;
}

Kit::~Kit() { free(screen_); }

// openFailed_ is raised before the first step, so both failure returns leave it set and only a
// complete open clears it. open_ must be true before takeSize, because close() does nothing on a
// kit that is not open and termClose would be skipped.
bool Kit::open() {
  if (open_) return true;
  openFailed_ = true;
  if (!termOpen()) return false;
  open_ = true;
  changed_ = true;
  if (!takeSize()) {
    close();
    return false;
  }
  openFailed_ = false;
  return true;
}

// Keys pushed back but not yet read are dropped. The cell buffer and the window stack stay for the
// next open.
void Kit::close() {
  if (!open_) return;
  termClose();
  open_ = false;
  pushedCount_ = 0;
}

void Kit::setLineMode(int lineMode) {
  if (!open_) return;
  termSetLineMode(lineMode);
  screenChanged();
}

int Kit::lineMode() const { return rows_ == 43 ? 1 : rows_ == 50 ? 2 : 0; }

void Kit::hardwareCursor(int* row, int* col) const { *row = *col = 0; }
void Kit::setHardwareCursor(int, int) {}

// The new buffer is allocated before the old one is freed, so screen_, rows_ and cols_ still match
// each other when memory runs out. A size below 1 counts as 1.
bool Kit::takeSize() {
  int rows = 0, cols = 0;
  termSize(&rows, &cols);
  if (rows < 1) rows = 1;
  if (cols < 1) cols = 1;
  if (screen_ && rows == rows_ && cols == cols_) return true;
  auto* cells = static_cast<KitCell*>(malloc(static_cast<size_t>(rows) * cols * sizeof(KitCell)));
  if (!cells) return false;  // keeps composing into the old size, clipped
  free(screen_);
  screen_ = cells;
  rows_ = rows;
  cols_ = cols;
  return true;
}

// If takeSize fails, the windows are told the old size, which is the one compose goes on using. A
// handler must not destroy its window here: above_ is read after send returns.
void Kit::screenChanged() {
  takeSize();
  changed_ = true;
  for (KitWindow* w = bottom_; w; w = w->above_) {
    KitEvent e{};
    e.kind = KitEvent::screenResized;
    e.rows = rows_;
    e.cols = cols_;
    w->send(&e);
  }
}

// kResize never reaches the callers: the windows are told, the screen is drawn, and the read
// starts again. Without wait, a negative result means no key.
int Kit::nextKey(bool wait) {
  for (;;) {
    int k = termReadKey(wait);
    if (k != kResize) return k;
    screenChanged();
    refresh();
  }
}

// Pushed-back keys come first, the latest first, even on a closed kit. Taking a keyText entry also
// puts its character back into text_. A closed kit or a failed read gives keyEsc, so a loop
// waiting for a key can end.
uint16_t Kit::readKey() {
  if (pushedCount_ > 0) {
    --pushedCount_;
    if (pushed_[pushedCount_] == keyText) text_ = pushedText_[pushedCount_];
    return pushed_[pushedCount_];
  }
  if (!open_) return keyEsc;
  refresh();
  int k = nextKey(true);
  return k < 0 ? static_cast<uint16_t>(keyEsc) : static_cast<uint16_t>(k);
}

bool Kit::keyWaiting() {
  if (pushedCount_ > 0) return true;
  if (!open_) return false;
  refresh();
  return readAhead();
}

// A key read ahead is pushed back; the character of the last key read
// stays what it was.
bool Kit::readAhead() {
  // Reading may overwrite text_ through textKey. pushBack has by then stored the new character
  // beside its key, so the old one can be put back until readKey takes that key.
  char32_t last = text_;
  int k = nextKey(false);
  if (k < 0) return false;
  pushBack(static_cast<uint16_t>(k));
  text_ = last;
  return true;
}

namespace {

int64_t monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Meant for frequent calls during long work: between two looks at least kPaceNanos apart it
// answers false without asking the terminal, even if a key has arrived.
bool Kit::keyWaitingPaced() {
  if (pushedCount_ > 0 || !termPaced()) return keyWaiting();
  if (!open_) return false;
  int64_t now = monotonicNow();
  if (now - lastPoll_ < kPaceNanos) return false;
  lastPoll_ = now;
  refreshPaced();
  return readAhead();
}

// When it is too early, changed_ stays set, so a later refresh still draws the change.
void Kit::refreshPaced() {
  if (!open_ || !changed_) return;
  if (termPaced() && monotonicNow() - lastPresent_ < kPaceNanos) return;
  refresh();
}

bool Kit::setTextKeys(bool on) {
  bool before = textKeys_;
  textKeys_ = on;
  return before;
}

int Kit::textKey(char32_t c, int asToday) {
  if (!textKeys_) return asToday;
  text_ = c;
  return keyText;
}

// A true keyWaiting guarantees at least one pushed key, as a key it reads is pushed back, so the
// count cannot drop below zero.
void Kit::discardKey() {
  if (keyWaiting()) --pushedCount_;
}

void Kit::pushBack(uint16_t key) {
  if (pushedCount_ == kPushMax) {  // the oldest push-back gives way
    memmove(pushed_, pushed_ + 1, (kPushMax - 1) * sizeof pushed_[0]);
    memmove(pushedText_, pushedText_ + 1, (kPushMax - 1) * sizeof pushedText_[0]);
    --pushedCount_;
  }
  // The character travels with the key, as another read may change text_ before this entry is
  // taken.
  pushedText_[pushedCount_] = key == keyText ? text_ : 0;
  pushed_[pushedCount_++] = key;
}

// The back end is called even when no window is shown; anyShown tells it so. The time is taken
// after drawing, so a slow terminal still gets the full pause.
void Kit::refresh() {
  if (!open_ || !changed_) return;
  changed_ = false;
  int cursorRow, cursorCol;
  compose(&cursorRow, &cursorCol);
  bool anyShown = false;
  for (KitWindow* w = bottom_; w; w = w->above_) anyShown |= w->shown_;
  termPresent(screen_, rows_, cols_, cursorRow, cursorCol, anyShown);
  if (termPaced()) lastPresent_ = monotonicNow();
}

// Paints the windows from bottom to top, so higher ones cover lower ones, then repairs cut wide
// characters, then looks for the cursor. A cursor row of -1 means none.
void Kit::compose(int* cursorRow, int* cursorCol) {
  *cursorRow = *cursorCol = -1;
  if (!screen_) return;
  size_t n = static_cast<size_t>(rows_) * cols_;
  for (size_t i = 0; i < n; ++i) screen_[i] = {' ', 0x07};
  auto put = [this](int r, int c, uint8_t ch, uint8_t attr) {
    if (r >= 0 && c >= 0 && r < rows_ && c < cols_) screen_[static_cast<size_t>(r) * cols_ + c] = {ch, attr};
  };
  for (KitWindow* w = bottom_; w; w = w->above_) {
    if (!w->shown_) continue;
    int top = w->row_, left = w->col_, rows = w->rows_, cols = w->cols_;
    // The border lies outside the window's own cells: a window at row 5, column 10 with 3 rows and
    // 20 columns has it on rows 4 and 8 and columns 9 and 30.
    if (w->border_) {
      uint8_t a = w->borderAttr_;
      put(top - 1, left - 1, boxTopLeft, a);
      put(top - 1, left + cols, boxTopRight, a);
      put(top + rows, left - 1, boxBottomLeft, a);
      put(top + rows, left + cols, boxBottomRight, a);
      for (int c = 0; c < cols; ++c) {
        put(top - 1, left + c, boxHorizontal, a);
        put(top + rows, left + c, boxHorizontal, a);
      }
      for (int r = 0; r < rows; ++r) {
        put(top + r, left - 1, boxVertical, a);
        put(top + r, left + cols, boxVertical, a);
      }
      int len = static_cast<int>(strlen(w->title_));
      if (len > cols) len = cols;
      int start = left + (cols - len) / 2;
      for (int i = 0; i < len; ++i) put(top - 1, start + i, static_cast<uint8_t>(w->title_[i]), a);
      len = static_cast<int>(strlen(w->status_));
      if (w->hostStatus_) {
        TextCell cells[KitWindow::kTextMax * 4];
        int n = hostTextCells(w->status_, static_cast<size_t>(len), cells, cols);
        for (int i = 0; i < n && i < cols; ++i) {
          int r = top + rows, c = left + i;
          if (r >= 0 && c >= 0 && r < rows_ && c < cols_)
            screen_[static_cast<size_t>(r) * cols_ + c] = hostCell(cells, i, n < cols ? n : cols, a);
        }
      } else {
        if (len > cols) len = cols;
        for (int i = 0; i < len; ++i) put(top + rows, left + i, static_cast<uint8_t>(w->status_[i]), a);
      }
    }
    // Only the part of the window on the screen is copied.
    int r0 = top < 0 ? -top : 0, c0 = left < 0 ? -left : 0;
    // With left -3 and cols 10, c0 is 3 and c1 is 10, so seven cells land from screen column 0 on.
    // A window wholly off one side gets c0 >= c1 and copies nothing.
    int r1 = rows_ - top < rows ? rows_ - top : rows, c1 = cols_ - left < cols ? cols_ - left : cols;
    for (int r = r0; r < r1; ++r)
      if (c0 < c1)
        memcpy(screen_ + static_cast<size_t>(top + r) * cols_ + left + c0, w->at(r, c0),
               static_cast<size_t>(c1 - c0) * sizeof(KitCell));
  }
  // A wide character shows only with both of its halves: windows and
  // edges can cover or cut one.
  for (int r = 0; r < rows_; ++r) {
    KitCell* row = screen_ + static_cast<size_t>(r) * cols_;
    for (int c = 0; c < cols_; ++c) {
      if (row[c].twoCells && c + 1 < cols_ && row[c + 1].wide == TextCell::kWideRest) {
        // Steps over the second half too, or the next pass would take it for a lone one and blank
        // it.
        ++c;
      } else if (row[c].twoCells || row[c].wide == TextCell::kWideRest) {
        row[c] = {' ', row[c].attr};
      }
    }
  }
  // The topmost shown window alone decides: if its cursor is off or outside its cells, no lower
  // window's cursor shows instead.
  for (KitWindow* w = top_; w; w = w->below_) {
    if (!w->shown_) continue;
    if (w->cursorOn_ && w->cursorRow_ >= 0 && w->cursorRow_ < w->rows_ && w->cursorCol_ >= 0 &&
        w->cursorCol_ < w->cols_) {
      int r = w->row_ + w->cursorRow_, c = w->col_ + w->cursorCol_;
      if (r >= 0 && c >= 0 && r < rows_ && c < cols_) {
        *cursorRow = r;
        *cursorCol = c;
      }
    }
    break;  // the cursor belongs to the top window
  }
}
