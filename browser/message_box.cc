/*
 * Shows a message with a row of buttons and waits until Enter or Esc, returning the chosen
 * button's index or -1. The text is split into pieces that point into the caller's strings,
 * measured, laid out and handed to a window as a Box on the stack. The key loop and the window's
 * event handler share that Box, so it has to outlive the window. The two functions at the end
 * prepare host text for such a box by appending to a buffer that already holds a terminated
 * string.
 */
#include "browser/message_box.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "kit/kit_window.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/host_text.h"

namespace {

constexpr int kMaxButtons = 30;

// Borrows its text and is not terminated, so `length` must go along with it. Bytes and cells
// differ for host text: "…" takes three bytes but one cell.
struct Piece {
  const char* text;
  int length;
  int cells;  // its width on the screen
};

// Host text is split at line feeds alone: "|" may be part of a name.
bool isSeparator(char c, bool host) { return c == '\n' || (c == '|' && !host); }

// Splits `text` into pieces (at most `room`); returns how many there are
// (all of them, also beyond `room`).
int split(const char* text, Piece* out, int room, bool host = false) {
  // Runs of separators give no empty pieces: "a||b" makes two lines, and a blank line needs at
  // least a space. Null text gives 0.
  int n = 0;
  for (const char* s = text; s && *s;) {
    while (isSeparator(*s, host)) ++s;
    if (!*s) break;
    const char* start = s;
    while (*s && !isSeparator(*s, host)) ++s;
    int length = static_cast<int>(s - start);
    int cells = host ? hostTextCells(start, static_cast<size_t>(length), nullptr, 0) : length;
    if (n < room) out[n] = {start, length, cells};
    ++n;
  }
  return n;
}

struct Bar {
  Piece buttons[kMaxButtons];
  int count = 0;
  int width = 0;   // sum of the lengths + count + 1
  int row = 0;     // row of the bar in the box
  int start = 0;   // column of the first button in an uncut box
  int offset = 0;  // columns the bar is shifted left to show the selection
  // One blank column follows each button: with start 1 and lengths 4 and 8 they begin at columns 1
  // and 6.
  int columnOf(int i) const {
    int c = start;
    for (int j = 0; j < i; ++j) c += buttons[j].length + 1;
    return c;
  }
};

void drawBar(KitWindow* box, Bar* bar, int selected, uint8_t frameAttr, uint8_t buttonAttr, uint8_t selectedAttr) {
  if (bar->count == 0) return;
  int visible = box->cols();
  int from = bar->columnOf(selected), to = from + bar->buttons[selected].length;
  // Scrolls only as far as the selected button needs. With 20 columns visible, a button at 18 to
  // 24 gives offset 4.
  if (from - bar->offset < 0) bar->offset = from;
  if (to - bar->offset > visible) bar->offset = to - visible;
  // Shifted buttons would leave remains of their old places. Testing for nonzero is enough: a bar
  // that scrolls starts at column 1, so going back to the first button gives offset 1, not 0.
  if (bar->offset) box->writeAt(bar->row, 0, "", 0, frameAttr, visible);
  for (int i = 0; i < bar->count; ++i)
    box->writeAt(bar->row, bar->columnOf(i) - bar->offset, bar->buttons[i].text, bar->buttons[i].length,
                 i == selected ? selectedAttr : buttonAttr, bar->buttons[i].length);
}

// Everything the box needs to lay itself out and paint, now and after the
// screen changed size.
struct Box {
  Piece* lines;
  int lineCount;
  int longest;
  Bar* bar;
  int width, height;  // uncut, border excluded
  int selected;
  uint8_t frameAttr, buttonAttr, selectedAttr;
  bool host;  // the lines are host text
};

void drawLine(KitWindow* window, const Box* b, int i) {
  const Piece& line = b->lines[i];
  if (!b->host) {
    window->writeAt(i + 1, 1, line.text, line.length, b->frameAttr, line.length);
    return;
  }
  TextCell cells[KitWindow::kMaxSide];
  int room = window->cols() - 1 < KitWindow::kMaxSide ? window->cols() - 1 : KitWindow::kMaxSide;
  if (room <= 0) return;
  // Returns the full width even when `cells` is too small for it, hence the cut to `room` below.
  int n = hostTextCells(line.text, static_cast<size_t>(line.length), cells, room);
  window->writeCells(i + 1, 1, cells, n < room ? n : room, b->frameAttr);
}

// Cut to the screen, border included, so that the buttons stay on it.
void layOut(Box* b, Kit& k, int* left, int* top, int* shownWidth, int* shownHeight) {
  Bar* bar = b->bar;
  // Three lines fill rows 1 to 3, row 4 stays blank and the bar is in row 5 of a box 7 high.
  bar->row = b->lineCount ? b->lineCount + 2 : 0;
  bar->start = (b->width - bar->width + 2) / 2;
  bar->offset = 0;
  int w = b->width, h = b->height;
  // The border takes a column on both sides: 80 columns leave 78.
  if (w > k.cols() - 2) w = k.cols() - 2 < 1 ? 1 : k.cols() - 2;
  if (h > k.rows() - 2) h = k.rows() - 2 < 1 ? 1 : k.rows() - 2;
  if (w < b->width) bar->start = 1;
  if (bar->count && bar->row >= h) bar->row = h >= 2 ? h - 2 : 0;
  *left = (k.cols() - w) >> 1;
  *top = (k.rows() - h) >> 1;
  *shownWidth = w;
  *shownHeight = h;
}

bool onBoxEvent(KitWindow* window, KitEvent* event) {
  auto* b = static_cast<Box*>(window->data());
  switch (event->kind) {
    case KitEvent::paintRequest: {
      Bar* bar = b->bar;
      window->fill(b->frameAttr);
      // In a box cut in height the bar has moved up, so lines that would reach its row are left
      // out.
      for (int i = 0; i < b->lineCount && (!bar->count || i + 1 < bar->row); ++i) drawLine(window, b, i);
      drawBar(window, bar, b->selected, b->frameAttr, b->buttonAttr, b->selectedAttr);
      return true;
    }
    case KitEvent::screenResized: {  // laid out again, as when it opened
      int left, top, w, h;
      layOut(b, *window->kit(), &left, &top, &w, &h);
      window->move(left, top);
      window->resize(w, h);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

namespace {

int showBox(const char* message, bool host, const char* buttons, int defaultButton, uint8_t frameAttr,
            uint8_t buttonAttr, uint8_t selectedAttr, int hotMode) {
  Kit& k = kit();
  int lineCount = split(message, nullptr, 0, host);
  // Room for at least one piece, since malloc(0) may return null and would pass for a failure.
  auto* lines = static_cast<Piece*>(malloc(sizeof(Piece) * (lineCount ? lineCount : 1)));
  auto* bar = new (std::nothrow) Bar();
  if (!lines || !bar) {
    free(lines);
    delete bar;
    return -1;
  }
  split(message, lines, lineCount, host);
  Box b{lines, lineCount, 0, bar, 0, 0, 0, frameAttr, buttonAttr, selectedAttr, host};
  for (int i = 0; i < lineCount; ++i)
    if (lines[i].cells > b.longest) b.longest = lines[i].cells;
  bar->count = split(buttons, bar->buttons, kMaxButtons);
  // split() also counts buttons beyond the array, so the count is cut before it serves as an index
  // limit.
  if (bar->count > kMaxButtons) bar->count = kMaxButtons;
  bar->width = bar->count + 1;
  for (int i = 0; i < bar->count; ++i) bar->width += bar->buttons[i].length;

  b.width = bar->width;
  if (lineCount && b.longest + 2 > b.width) b.width = b.longest + 2;
  // The bar sits under the text and a blank row; without text it takes the
  // first row (below it there would be no room).
  b.height = (lineCount ? lineCount + 2 : 0) + (bar->count ? 2 : 0);
  if (b.height < 1) b.height = 1;
  b.selected = defaultButton < 0 ? 0 : defaultButton;
  if (b.selected >= bar->count) b.selected = bar->count ? bar->count - 1 : 0;

  int left, top, shownWidth, shownHeight;
  layOut(&b, k, &left, &top, &shownWidth, &shownHeight);
  int result = -1;
  KitWindow* box = KitWindow::create(&k, left, top, shownWidth, shownHeight, onBoxEvent, &b);
  if (box) {
    box->setBorder(frameAttr, 1);
    box->show();
    for (;;) {
      uint16_t key = k.readKey();
      uint8_t ch = Kit::charOf(key);
      bool hot = ch > 32 && hotMode != hotNone && bar->count;
      if (hot) {
        // The first button with the letter wins; leading blanks are skipped, so " ok " answers to
        // o.
        for (int i = 0; i < bar->count; ++i) {
          const Piece& p = bar->buttons[i];
          int j = 0;
          while (j < p.length && p.text[j] == ' ') ++j;
          if (j < p.length && dosUpper(p.text[j]) == dosUpper(static_cast<char>(ch))) {
            b.selected = i;
            // Falls through to the Enter branch below. In other modes the letter merely moves the
            // selection.
            if (hotMode == hotConfirm) key = keyEnter;
            break;
          }
        }
      }
      if (bar->count && key == keyLeft) b.selected = b.selected == 0 ? bar->count - 1 : b.selected - 1;
      if (bar->count && key == keyRight) b.selected = b.selected == bar->count - 1 ? 0 : b.selected + 1;
      if (key == keyLeft || key == keyRight || hot) drawBar(box, bar, b.selected, frameAttr, buttonAttr, selectedAttr);
      if (key == keyEnter) {
        result = b.selected;
        break;
      }
      // Leaves `result` at -1, the same value as when memory or the window could not be had.
      if (key == keyEsc) break;
    }
    box->hide();
    KitWindow::destroy(box);
  }
  free(lines);
  delete bar;
  return result;
}

}  // namespace

int messageBox(const char* message, const char* buttons, int defaultButton, uint8_t frameAttr, uint8_t buttonAttr,
               uint8_t selectedAttr, int hotMode) {
  return showBox(message, false, buttons, defaultButton, frameAttr, buttonAttr, selectedAttr, hotMode);
}

// Only the message is host text; the button labels are still split at "|" and measured by bytes.
int hostMessageBox(const char* message, const char* buttons, int defaultButton, uint8_t frameAttr, uint8_t buttonAttr,
                   uint8_t selectedAttr, int hotMode) {
  return showBox(message, true, buttons, defaultButton, frameAttr, buttonAttr, selectedAttr, hotMode);
}

bool hostMessageText(const char* cp437, char* out, size_t size) {
  if (size == 0) return false;
  size_t used = strnlen(out, size - 1);
  for (const char* s = cp437 ? cp437 : ""; *s; ++s) {
    char bytes[4];
    size_t n = *s == '|' ? (bytes[0] = '\n', 1) : appendUtf8(cp437ToUnicode(static_cast<uint8_t>(*s)), bytes);
    // A character goes in whole or not at all, with a byte kept for the terminator. What fitted so
    // far stays in `out`.
    if (used + n >= size) {
      out[used] = 0;
      return false;
    }
    memcpy(out + used, bytes, n);
    used += n;
  }
  out[used] = 0;
  return true;
}

bool appendHostName(char* out, size_t size, const char* name, int cells) {
  if (size == 0) return false;
  size_t used = strnlen(out, size - 1);
  const size_t length = strlen(name);
  size_t from = 0;
  int total = hostTextCells(name, length, nullptr, 0);
  bool cut = total > cells;
  if (cut) {
    // The end of the name after "…": from the first character on where the
    // rest fits.
    int before = 0;
    // One cell is reserved for the "…". A name of 12 cells with 8 allowed loses its first 5 and
    // shows as "…" and the last 7.
    while (from < length && total - before > cells - 1) {
      size_t step = hostTextStep(name, length, from);
      before += hostTextCells(name + from, step, nullptr, 0);
      from += step;
    }
  }
  auto put = [&](const char* bytes, size_t n) {
    if (used + n >= size) return false;
    memcpy(out + used, bytes, n);
    used += n;
    return true;
  };
  bool fits = !cut || put("\xE2\x80\xA6", 3);
  // A line feed in a name would break the line in the box, so it is written out as \x0A. The
  // result tells whether the buffer was large enough; a name shortened to `cells` still counts as
  // success.
  for (size_t i = from; fits && i < length; ++i) fits = name[i] == '\n' ? put("\\x0A", 4) : put(name + i, 1);
  out[used] = 0;
  return fits;
}
