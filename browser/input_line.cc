#include "browser/input_line.h"

#include <cstring>

#include "browser/dialog_place.h"
#include "kit/kit_window.h"

void EditField::reset(const char* initial, int size) {
  capacity = size < 2 ? 2 : size > kHostCapacity ? kHostCapacity : size;
  length = 0;
  if (initial)
    while (length < capacity - 1 && initial[length]) {
      text[length] = initial[length];
      ++length;
    }
  text[length] = 0;
  cursor = scroll = 0;
  overwrite = false;
}

bool EditField::handleKey(uint16_t key) {
  const int oldScroll = scroll;
  const int limit = capacity - 1;  // characters the field holds
  bool changed = false;
  switch (key) {
    case keyBackspace:
      if (cursor > 0) {
        memmove(text + cursor - 1, text + cursor, length - cursor + 1);
        --length;
        --cursor;
        changed = true;
        if (cursor < scroll) scroll = cursor;
      }
      break;
    case keyDel:
      if (cursor < length) {
        memmove(text + cursor, text + cursor + 1, length - cursor);
        --length;
        changed = true;
      }
      break;
    case keyLeft:
      if (cursor > 0) --cursor;
      if (cursor < scroll) scroll = cursor;
      break;
    case keyRight:
      if (cursor < length && cursor < limit) ++cursor;
      if (cursor > scroll + kWidth) scroll = cursor - kWidth;
      break;
    case keyHome:
      cursor = scroll = 0;
      break;
    case keyEnd:
      cursor = length;
      if (length > kWidth) scroll = length - kWidth;
      break;
    case keyIns:
      overwrite = !overwrite;
      break;
    default: {
      uint8_t ch = static_cast<uint8_t>(key & 0xFF);
      if (ch < 32 || cursor >= limit) break;
      if (!overwrite) {
        if (length >= limit) break;  // full: refused
        memmove(text + cursor + 1, text + cursor, length - cursor + 1);
        ++length;
      } else if (cursor == length) {
        text[++length] = 0;
      }
      text[cursor++] = static_cast<char>(ch);
      changed = true;
      if (cursor > scroll + kWidth) scroll = cursor - kWidth;
    }
  }
  return changed || scroll != oldScroll;
}

namespace {

char result[EditField::kHostCapacity];
constexpr size_t kResult = 64;  // the result's bytes for a field of 12 characters

// On a screen too small for the box its field and prompt stay on it.
const DialogPlace kInputPlace = {[](KitWindow* box, int cols, int rows) {
  int left = (cols - 24) / 2 - 1, top = (rows - 3) / 2 - 1;
  box->move(left < 1 ? 1 : left, top < 1 ? 1 : top);
}};

void drawField(KitWindow* box, const EditField& field, uint8_t attr) {
  box->writeAt(2, 1, field.text + field.scroll, field.length - field.scroll, attr, EditField::kWidth);
}

}  // namespace

const char* inputLine(const char* prompt, const char* initialText, uint8_t attr, int capacity) {
  size_t room = static_cast<size_t>(capacity) > kResult ? static_cast<size_t>(capacity) : kResult;
  if (room > sizeof result) room = sizeof result;
  size_t n = initialText ? strnlen(initialText, room - 1) : 0;
  memcpy(result, initialText ? initialText : "", n);
  result[n] = 0;

  Kit& k = kit();
  KitWindow* box = placedDialog(&kInputPlace, 24, 3);
  if (!box) return nullptr;
  box->setBorder(attr, 1);
  box->fill(attr);
  EditField field;
  field.reset(result, capacity);
  box->writeAt(0, 1, prompt, -1, attr, -1);
  drawField(box, field, attr);
  box->show();
  box->cursorOn(true);
  if (field.cursor > field.length) field.cursor = field.length;
  if (field.cursor > EditField::kWidth) field.scroll = field.cursor - EditField::kWidth;
  box->placeCursor(2, 1 + field.cursor - field.scroll);
  uint16_t key;
  do {
    key = k.readKey();
    if (field.handleKey(key)) drawField(box, field, attr);
    box->placeCursor(2, 1 + field.cursor - field.scroll);
  } while (key != keyEnter && key != keyEsc);
  box->hide();
  KitWindow::destroy(box);
  if (key == keyEsc) return nullptr;
  memcpy(result, field.text, field.length + 1);
  return result;
}

void normalizeName(char* name) {
  char* s = name;
  // Blanks and dots in any order at the start: a name of only these ends
  // up empty.
  while (*s == ' ' || *s == '.') ++s;
  size_t n = strlen(s);
  memmove(name, s, n + 1);
  while (n > 0 && name[n - 1] == ' ') name[--n] = 0;
  bool dot = false;
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<signed char>(name[i]);
    if (c < '!' || c == '*' || c == '?' || c == '\\' || c == '[' || c == ']') {
      name[i] = '_';
    } else if (c == '.') {
      if (dot) name[i] = '_';
      dot = true;
    }
  }
  if (char* d = strchr(name, '.')) {
    if (strlen(d) > 4) d[4] = 0;
    n = strlen(name);
    if (n > 0 && name[n - 1] == '.') name[n - 1] = 0;
  }
}
