#include "browser/message_box.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/kit_window.h"

namespace {

constexpr int kMaxButtons = 30;

struct Piece {
  const char* text;
  int length;
};

bool isSeparator(char c) { return c == '|' || c == '\n'; }

// Splits `text` into pieces (at most `room`); returns how many there are
// (all of them, also beyond `room`).
int split(const char* text, Piece* out, int room) {
  int n = 0;
  for (const char* s = text; s && *s;) {
    while (isSeparator(*s)) ++s;
    if (!*s) break;
    const char* start = s;
    while (*s && !isSeparator(*s)) ++s;
    if (n < room) out[n] = {start, static_cast<int>(s - start)};
    ++n;
  }
  return n;
}

uint8_t upperAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

struct Bar {
  Piece buttons[kMaxButtons];
  int count = 0;
  int width = 0;   // sum of the lengths + count + 1
  int row = 0;     // row of the bar in the box
  int start = 0;   // column of the first button in an uncut box
  int offset = 0;  // columns the bar is shifted left to show the selection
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
  if (from - bar->offset < 0) bar->offset = from;
  if (to - bar->offset > visible) bar->offset = to - visible;
  if (bar->offset) box->writeAt(bar->row, 0, "", 0, frameAttr, visible);
  for (int i = 0; i < bar->count; ++i)
    box->writeAt(bar->row, bar->columnOf(i) - bar->offset, bar->buttons[i].text, bar->buttons[i].length,
                 i == selected ? selectedAttr : buttonAttr, bar->buttons[i].length);
}

}  // namespace

int messageBox(const char* message, const char* buttons, int defaultButton, uint8_t frameAttr, uint8_t buttonAttr,
               uint8_t selectedAttr, int hotMode) {
  Kit& k = kit();
  int lineCount = split(message, nullptr, 0);
  auto* lines = static_cast<Piece*>(malloc(sizeof(Piece) * (lineCount ? lineCount : 1)));
  auto* bar = new (std::nothrow) Bar();
  if (!lines || !bar) {
    free(lines);
    delete bar;
    return -1;
  }
  split(message, lines, lineCount);
  int longest = 0;
  for (int i = 0; i < lineCount; ++i)
    if (lines[i].length > longest) longest = lines[i].length;
  bar->count = split(buttons, bar->buttons, kMaxButtons);
  if (bar->count > kMaxButtons) bar->count = kMaxButtons;
  bar->width = bar->count + 1;
  for (int i = 0; i < bar->count; ++i) bar->width += bar->buttons[i].length;

  int width = bar->width;
  if (lineCount && longest + 2 > width) width = longest + 2;
  int height = (lineCount ? lineCount + 2 : 0) + (bar->count ? 2 : 0);
  // The bar sits under the text and a blank row; without text it takes the
  // first row (below it there would be no room).
  bar->row = lineCount ? lineCount + 2 : 0;
  bar->start = (width - bar->width + 2) / 2;
  if (height < 1) height = 1;

  // Cut to the screen, border included, so that the buttons stay on it.
  int shownWidth = width, shownHeight = height;
  if (shownWidth > k.cols() - 2) shownWidth = k.cols() - 2 < 1 ? 1 : k.cols() - 2;
  if (shownHeight > k.rows() - 2) shownHeight = k.rows() - 2 < 1 ? 1 : k.rows() - 2;
  if (shownWidth < width) bar->start = 1;
  if (bar->count && bar->row >= shownHeight) bar->row = shownHeight >= 2 ? shownHeight - 2 : 0;
  int left = (k.cols() - shownWidth) >> 1, top = (k.rows() - shownHeight) >> 1;

  int result = -1;
  KitWindow* box = KitWindow::create(&k, left, top, shownWidth, shownHeight, nullptr, nullptr);
  if (box) {
    box->setBorder(frameAttr, 1);
    box->fill(frameAttr);
    for (int i = 0; i < lineCount && (!bar->count || i + 1 < bar->row); ++i)
      box->writeAt(i + 1, 1, lines[i].text, lines[i].length, frameAttr, lines[i].length);
    int selected = defaultButton < 0 ? 0 : defaultButton;
    if (selected >= bar->count) selected = bar->count ? bar->count - 1 : 0;
    box->show();
    drawBar(box, bar, selected, frameAttr, buttonAttr, selectedAttr);
    for (;;) {
      uint16_t key = k.readKey();
      uint8_t ch = Kit::charOf(key);
      bool hot = ch > 32 && hotMode != hotNone && bar->count;
      if (hot) {
        for (int i = 0; i < bar->count; ++i) {
          const Piece& b = bar->buttons[i];
          int j = 0;
          while (j < b.length && b.text[j] == ' ') ++j;
          if (j < b.length && upperAscii(static_cast<uint8_t>(b.text[j])) == upperAscii(ch)) {
            selected = i;
            if (hotMode == hotConfirm) key = keyEnter;
            break;
          }
        }
      }
      if (bar->count && key == keyLeft) selected = selected == 0 ? bar->count - 1 : selected - 1;
      if (bar->count && key == keyRight) selected = selected == bar->count - 1 ? 0 : selected + 1;
      if (key == keyLeft || key == keyRight || hot) drawBar(box, bar, selected, frameAttr, buttonAttr, selectedAttr);
      if (key == keyEnter) {
        result = selected;
        break;
      }
      if (key == keyEsc) break;
    }
    box->hide();
    KitWindow::destroy(box);
  }
  free(lines);
  delete bar;
  return result;
}
