/*
 * Keeps each window's cells, texts and place in the kit's stack, and carries events to the
 * window's callback. Writing changes only the window's own cells and marks the kit as changed; the
 * terminal sees it when the kit next composes the stack in refresh. The stack is a doubly linked
 * list whose ends the kit holds: create links a window in, show raises it and destroy takes it
 * out. Callbacks run synchronously inside show, resize and run, and run takes its keys from the
 * kit, which refreshes before it waits for one.
 */
#include "kit/kit_window.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/cp437.h"

namespace {

// Sides are at least 1, so a last row and column always exist; newLine and paintAll count on that.
int clampSide(int n) { return n < 1 ? 1 : n > KitWindow::kMaxSide ? KitWindow::kMaxSide : n; }

// Cuts to room - 1 bytes and always ends with a zero; room must be at least 1, or the subtraction
// wraps. Null counts as empty text.
void copyText(char* out, size_t room, const char* text) {
  if (!text) text = "";
  size_t n = strlen(text);
  if (n >= room) n = room - 1;
  memcpy(out, text, n);
  out[n] = 0;
}

KitCell* blankCells(int cols, int rows, uint8_t attr) {
  size_t n = static_cast<size_t>(cols) * rows;
  auto* cells = static_cast<KitCell*>(malloc(n * sizeof(KitCell)));
  if (cells)
    for (size_t i = 0; i < n; ++i) cells[i] = {' ', attr};
  return cells;
}

}  // namespace

// Gives null without a kit or memory. The window is linked only after its cells exist, so the
// failure path can delete it without touching the stack. No event is sent; the first paint request
// comes from show.
KitWindow* KitWindow::create(Kit* kit, int col, int row, int cols, int rows, KitEventFn fn, void* data,
                             const char* name) {
  if (!kit) return nullptr;
  auto* w = new (std::nothrow) KitWindow();
  if (!w) return nullptr;
  w->kit_ = kit;
  w->fn_ = fn;
  w->data_ = data;
  w->col_ = col;
  w->row_ = row;
  w->cols_ = clampSide(cols);
  w->rows_ = clampSide(rows);
  w->cells_ = blankCells(w->cols_, w->rows_, 0x07);
  if (!w->cells_) {
    delete w;
    return nullptr;
  }
  copyText(w->name_, sizeof w->name_, name);
  // New windows enter the stack at the top, hidden.
  w->below_ = kit->top_;
  if (kit->top_)
    kit->top_->above_ = w;
  else
    kit->bottom_ = w;
  kit->top_ = w;
  kit->changed_ = true;
  return w;
}

// Unlinks the window from both neighbours, or from the kit's ends, before freeing it. The callback
// gets no notice.
void KitWindow::destroy(KitWindow* w) {
  if (!w) return;
  Kit* k = w->kit_;
  k->changed_ = true;
  if (w->below_)
    w->below_->above_ = w->above_;
  else
    k->bottom_ = w->above_;
  if (w->above_)
    w->above_->below_ = w->below_;
  else
    k->top_ = w->below_;
  free(w->cells_);
  delete w;
}

// A negative length means up to the terminating zero, a negative width means the length. "abc"
// with width 5 gets two blanks after it, with width 2 only "ab" is written. Columns left of the
// window are skipped together with their characters.
void KitWindow::writeAt(int row, int col, const char* text, int length, uint8_t attr, int width) {
  if (!text) text = "";
  if (length < 0) length = static_cast<int>(strlen(text));
  if (width < 0) width = length;
  if (row < 0 || row >= rows_) return;
  changed();
  for (int i = 0; i < width; ++i) {
    int c = col + i;
    if (c >= cols_) break;
    if (c < 0) continue;
    *at(row, c) = {i < length ? static_cast<uint8_t>(text[i]) : static_cast<uint8_t>(' '), attr};
  }
}

// Needs the whole run and an index, because a cell's meaning depends on its neighbours: a
// kWideRest after its character is a second half, one without it becomes a blank.
KitCell hostCell(const TextCell* cells, int k, int count, uint8_t attr) {
  const TextCell& t = cells[k];
  bool lead = k + 1 < count && cells[k + 1].code == TextCell::kWideRest;
  if (t.code == TextCell::kWideRest) {
    if (k > 0 && cells[k - 1].code != TextCell::kWideRest) return {'?', attr, false, TextCell::kWideRest, 0};
    return {' ', attr};
  }
  // Only a narrow character without a mark can become a plain CP437 byte. The others keep their
  // code in the cell, with '?' as the byte.
  int b = t.mark || lead || t.code < 0x20 ? -1 : unicodeToCp437(t.code);
  if (b >= 0) return {static_cast<uint8_t>(b), attr};
  return {'?', attr, lead, t.code, t.mark};
}

void KitWindow::writeCells(int row, int col, const TextCell* cells, int count, uint8_t attr) {
  if (row < 0 || row >= rows_ || !cells) return;
  changed();
  for (int i = 0; i < count; ++i) {
    int c = col + i;
    if (c >= cols_) break;
    if (c < 0) continue;
    *at(row, c) = hostCell(cells, i, count, attr);
  }
}

// Changes attributes only, the characters stay. With col -2 and width 5, columns 0 to 2 are
// recoloured.
void KitWindow::recolour(int row, int col, int width, uint8_t attr) {
  if (row < 0 || row >= rows_) return;
  changed();
  for (int c = col < 0 ? 0 : col; c < col + width && c < cols_; ++c) at(row, c)->attr = attr;
}

// The attribute is kept for later write, writeHost and newLine calls, and the write position
// returns to the top left.
void KitWindow::fill(uint8_t attr) {
  changed();
  fillAttr_ = attr;
  size_t n = static_cast<size_t>(cols_) * rows_;
  for (size_t i = 0; i < n; ++i) cells_[i] = {' ', attr};
  ttyRow_ = ttyCol_ = 0;
}

void KitWindow::newLine() {
  ttyCol_ = 0;
  if (++ttyRow_ < rows_) return;
  ttyRow_ = rows_ - 1;
  // On the last row the contents move up one line and the top row is lost. Source and target
  // overlap, hence memmove.
  memmove(cells_, at(1, 0), static_cast<size_t>(rows_ - 1) * cols_ * sizeof(KitCell));
  for (int c = 0; c < cols_; ++c) *at(rows_ - 1, c) = {' ', fillAttr_};
}

void KitWindow::writeHost(const char* text) {
  changed();
  const size_t length = text ? strlen(text) : 0;
  for (size_t i = 0; i < length;) {
    // One character at a time: a step holds at most two characters of four
    // bytes, each shown in at most 16 cells.
    size_t step = hostTextStep(text, length, i);
    TextCell cells[32];
    int n = hostTextCells(text + i, step, cells, 32);
    i += step;
    for (int k = 0; k < n && k < 32; ++k) {
      bool wide = k + 1 < n && cells[k + 1].code == TextCell::kWideRest;
      // A wide character is never split over two lines: in 80 columns at column 79 it needs 81, so
      // it starts on the next line, while a narrow one still fits.
      if (ttyCol_ + (wide ? 2 : 1) > cols_) newLine();
      if (wide && ttyCol_ + 2 > cols_) break;  // a window of one column
      *at(ttyRow_, ttyCol_) = hostCell(cells, k, n, fillAttr_);
      ++ttyCol_;
      if (wide) {
        *at(ttyRow_, ttyCol_) = hostCell(cells, ++k, n, fillAttr_);
        ++ttyCol_;
      }
    }
  }
}

// A full line wraps only when the next printable character comes, so a text of exactly cols_
// characters followed by a newline moves down one line, not two.
void KitWindow::write(const char* text) {
  changed();
  for (; text && *text; ++text) {
    uint8_t ch = static_cast<uint8_t>(*text);
    if (ch == '\n') {
      newLine();
    } else if (ch == '\r') {
      ttyCol_ = 0;
    } else if (ch == '\b') {
      if (ttyCol_ > 0) --ttyCol_;
    } else if (ch == '\t') {
      // Moves on four columns rather than to a tab stop: from column 3 to 7. The cells passed over
      // keep what they held.
      ttyCol_ += 4;
      if (ttyCol_ >= cols_) newLine();
    } else {
      if (ttyCol_ >= cols_) newLine();
      *at(ttyRow_, ttyCol_++) = {ch, fillAttr_};
    }
  }
}

KitCell KitWindow::cellAt(int row, int col) const {
  if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return {' ', 0x07};
  return *at(row, col);
}

void KitWindow::setBorder(uint8_t attr, int feature) {
  changed();
  border_ = true;
  borderAttr_ = attr;
  feature_ = feature;
}

void KitWindow::setTitle(const char* text) {
  changed();
  copyText(title_, sizeof title_, text);
}

void KitWindow::setStatus(const char* text) {
  changed();
  copyText(status_, sizeof status_, text);
  // compose then shows the status byte by byte as CP437, instead of decoding it with
  // hostTextCells.
  hostStatus_ = false;
}

void KitWindow::setHostStatus(const char* text) {
  changed();
  copyText(status_, sizeof status_, text);
  size_t n = strlen(status_);
  if (text && n < strlen(text))  // cut: not inside a character
    while (n > 0 && (static_cast<uint8_t>(status_[n]) & 0xC0) == 0x80) status_[--n] = 0;
  hostStatus_ = true;
}

void KitWindow::show() {
  Kit* k = kit_;
  // A window that is not on top has one above it, so above_ needs no null check below, and top_ is
  // still another window after the unlinking.
  if (k->top_ != this) {  // unlink, then put on top
    if (below_)
      below_->above_ = above_;
    else
      k->bottom_ = above_;
    above_->below_ = below_;
    below_ = k->top_;
    above_ = nullptr;
    k->top_->above_ = this;
    k->top_ = this;
  }
  shown_ = true;
  changed();
  paintAll();
}

// The window keeps its cells and its place in the stack.
void KitWindow::hide() {
  shown_ = false;
  changed();
}

void KitWindow::repaint() { paintAll(); }

void KitWindow::paintAll() {
  KitEvent e{};
  e.kind = KitEvent::paintRequest;
  e.firstRow = 0;
  e.lastRow = rows_ - 1;
  e.firstCol = 0;
  e.lastCol = cols_ - 1;
  send(&e);
}

void KitWindow::move(int col, int row) {
  changed();
  col_ = col;
  row_ = row;
}

// The callback may change the wanted size in the event before it is clamped. If memory runs out,
// the old cells and size stay and no paint request is sent; an unchanged size still gets one.
bool KitWindow::resize(int cols, int rows) {
  KitEvent e{};
  e.kind = KitEvent::sizeRequest;
  e.cols = cols;
  e.rows = rows;
  send(&e);
  int newCols = clampSide(e.cols), newRows = clampSide(e.rows);
  if (newCols != cols_ || newRows != rows_) {
    KitCell* cells = blankCells(newCols, newRows, fillAttr_);
    if (!cells) return false;
    for (int r = 0; r < newRows && r < rows_; ++r)
      memcpy(cells + static_cast<size_t>(r) * newCols, at(r, 0),
             static_cast<size_t>(newCols < cols_ ? newCols : cols_) * sizeof(KitCell));
    free(cells_);
    cells_ = cells;
    cols_ = newCols;
    rows_ = newRows;
    // Only the row needs pulling in: write and writeHost start a new line before storing at a
    // column beyond the new width.
    if (ttyRow_ >= rows_) ttyRow_ = rows_ - 1;
    changed();
  }
  paintAll();
  return true;
}

// The callback must end the loop with endLoop and leave destroying the window until run has
// returned, as looping_ is read after each event.
uint16_t KitWindow::run() {
  looping_ = true;
  while (looping_) {
    // Text keys are on if this window wants them or they were on already. The old setting returns
    // before the callback runs, so it does not leak into what the callback does.
    bool before = kit_->setTextKeys(textKeys_ || kit_->textKeys());
    uint16_t key = kit_->readKey();
    kit_->setTextKeys(before);
    KitEvent e{};
    e.kind = KitEvent::keyPress;
    e.key = key;
    bool handled = send(&e);
    if (!looping_) break;
    // Esc nobody handled ends the loop; other unhandled keys are dropped.
    if (!handled && key == keyEsc) endLoop(keyEsc);
  }
  return endKey_;
}

void KitWindow::endLoop(uint16_t key) {
  endKey_ = key;
  looping_ = false;
}

// Relative to the window and not checked here; compose shows no cursor for a position outside the
// cells.
void KitWindow::placeCursor(int row, int col) {
  changed();
  cursorRow_ = row;
  cursorCol_ = col;
}

void KitWindow::cursorOn(bool on) {
  changed();
  cursorOn_ = on;
}

// Without a callback the event counts as not handled, so Esc still ends run.
bool KitWindow::send(KitEvent* event) { return fn_ ? fn_(this, event) : false; }

void KitWindow::changed() { kit_->changed_ = true; }
