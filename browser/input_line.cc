/*
 * Runs a one-line text box: the start text goes into an EditField, a loop feeds it keys and
 * redraws it, then Enter copies the text to a shared buffer while Esc gives null. The reset call,
 * which has to come first, fixes the field's mode: bytes of one cell each, or UTF-8, where a
 * character can take several bytes and cells. Positions are byte offsets in both modes, so the
 * UTF-8 side converts them to cells for scrolling and drawing. A separate function turns a typed
 * name into DOS form in place.
 */
#include "browser/input_line.h"

#include <cstring>

#include "browser/dialog_place.h"
#include "kit/kit_window.h"
#include "platform/cp437.h"
#include "platform/host_text.h"

// Start text is cut to capacity - 1 bytes, which leaves room for the terminator; null gives an
// empty field.
void EditField::reset(const char* initial) {
  capacity = kCapacity;
  length = 0;
  if (initial)
    while (length < capacity - 1 && initial[length]) {
      text[length] = initial[length];
      ++length;
    }
  text[length] = 0;
  cursor = scroll = 0;
  overwrite = false;
  host = false;
  width = kWidth;
}

// The bytes are copied first, then length advances by whole characters while the terminator still
// fits, so text that is too long is cut between two characters.
void EditField::resetHost(const char* initial) {
  capacity = kHostCapacity;
  host = true;
  width = kHostWidth;
  overwrite = false;
  cursor = scroll = length = 0;
  size_t n = initial ? strnlen(initial, kHostCapacity) : 0;
  memcpy(text, initial ? initial : "", n);
  for (length = 0; length < static_cast<int>(n);) {
    int next = length + static_cast<int>(hostTextStep(text, n, static_cast<size_t>(length)));
    if (next > kHostCapacity - 1) break;
    length = next;
  }
  text[length] = 0;
}

int EditField::cellsTo(int position) const {
  return host ? hostTextCells(text, static_cast<size_t>(position), nullptr, 0) : position;
}

int EditField::stepAt(int position) const {
  return static_cast<int>(hostTextStep(text, static_cast<size_t>(length), static_cast<size_t>(position)));
}

// Walks forward from the start and keeps the last character start below position; position 0 gives
// 0.
int EditField::stepBefore(int position) const {
  int at = 0;
  for (int p = 0; p < position; p += stepAt(p)) at = p;
  return at;
}

void EditField::follow() {
  // An edit can join a combining character to the one before it: both
  // positions go to where a character starts.
  int p = 0;
  while (p < cursor) p += stepAt(p);
  // The cursor goes forward to the next character start, the scroll position below goes back to
  // one.
  cursor = p;
  for (p = 0; p < scroll && p + stepAt(p) <= scroll;) p += stepAt(p);
  scroll = p;
  if (cursor < scroll) scroll = cursor;
  // Width counts cells, not bytes: whole characters leave on the left until the cursor is at most
  // width cells in.
  const int cursorCells = cellsTo(cursor);
  while (cursorCells - cellsTo(scroll) > width) scroll += stepAt(scroll);
}

// True means the text has to be redrawn. A cursor that moves without scrolling gives false.
bool EditField::handleHostKey(uint16_t key, char32_t typed) {
  const int oldScroll = scroll, limit = capacity - 1;
  bool changed = false;
  switch (key) {
    case keyBackspace:
      if (cursor > 0) {
        int from = stepBefore(cursor);
        // The + 1 takes the terminator along.
        memmove(text + from, text + cursor, length - cursor + 1);
        length -= cursor - from;
        cursor = from;
        changed = true;
      }
      break;
    case keyDel:
      if (cursor < length) {
        int n = stepAt(cursor);
        memmove(text + cursor, text + cursor + n, length - cursor - n + 1);
        length -= n;
        changed = true;
      }
      break;
    case keyLeft:
      if (cursor > 0) cursor = stepBefore(cursor);
      break;
    case keyRight:
      if (cursor < length) cursor += stepAt(cursor);
      break;
    case keyHome:
      cursor = scroll = 0;
      break;
    case keyEnd:
      cursor = length;
      break;
    case keyIns:
      overwrite = !overwrite;
      break;
    default: {
      char32_t c = key == keyText ? typed : cp437ToUnicode(Kit::charOf(key));
      if (key != keyText && Kit::charOf(key) < 32) break;
      if (c == 0) break;
      char bytes[4];
      int n = static_cast<int>(appendUtf8(c, bytes));
      // The old and new characters can differ in length: typing 日 (3 bytes) over ř (2 bytes) makes
      // the text one byte longer, so the tail has to move even in overwrite mode.
      int replaced = overwrite && cursor < length ? stepAt(cursor) : 0;
      if (length - replaced + n > limit) break;  // full: refused
      memmove(text + cursor + n, text + cursor + replaced, length - cursor - replaced + 1);
      memcpy(text + cursor, bytes, n);
      length += n - replaced;
      cursor += n;
      changed = true;
    }
  }
  follow();
  return changed || scroll != oldScroll;
}

// Byte mode: one byte is one character and one cell. The result has the same meaning as in
// handleHostKey.
bool EditField::handleKey(uint16_t key, char32_t typed) {
  if (host) return handleHostKey(key, typed);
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
      // The cursor may stand one cell behind the last visible character, hence kWidth and not
      // kWidth - 1.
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
        // Overwriting at the end appends: with length 3 the terminator goes to index 4 and the
        // character to index 3, where the old terminator was.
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

// Both input functions return a pointer to this buffer, so an answer lasts only until the next
// call. inputLine also puts its start text here, even if Esc follows.
char result[EditField::kHostCapacity];
constexpr size_t kResult = 64;  // the result's bytes for a field of 12 characters

// On a screen too small for the box its field and prompt stay on it.
const DialogPlace kInputPlace = {[](KitWindow* box, int cols, int rows) {
  // On 80 by 25 this gives left 27 and top 10.
  int left = (cols - 24) / 2 - 1, top = (rows - 3) / 2 - 1;
  box->move(left < 1 ? 1 : left, top < 1 ? 1 : top);
}};

const DialogPlace kHostInputPlace = {[](KitWindow* box, int cols, int rows) {
  int left = (cols - box->cols()) / 2 - 1, top = (rows - 3) / 2 - 1;
  box->move(left < 1 ? 1 : left, top < 1 ? 1 : top);
}};

void drawField(KitWindow* box, const EditField& field, uint8_t attr) {
  if (!field.host) {
    box->writeAt(2, 1, field.text + field.scroll, field.length - field.scroll, attr, EditField::kWidth);
    return;
  }
  TextCell cells[EditField::kHostCapacity * 4];
  int n = hostTextCells(field.text, static_cast<size_t>(field.length), cells, EditField::kHostCapacity * 4);
  // The scroll position becomes a cell index here, since cells is indexed by cell and not by byte.
  int from = field.cellsTo(field.scroll), shown = n - from < field.width ? n - from : field.width;
  box->writeCells(2, 1, cells + from, shown, attr);
  // Covers the cells right of the text, where a deletion would otherwise leave old characters.
  box->writeAt(2, 1 + shown, "", 0, attr, field.width - shown);
}

void placeCursor(KitWindow* box, const EditField& field) {
  // With scroll 0 and the cursor after 日本, at byte 6, the cursor is 4 cells in, at column 5.
  box->placeCursor(2, 1 + field.cellsTo(field.cursor) - field.cellsTo(field.scroll));
}

// The box and its loop; `field` holds the initial text. The result text is
// the field's after Enter.
const char* runInputLine(const DialogPlace* place, const char* prompt, EditField& field, uint8_t attr) {
  Kit& k = kit();
  // Without a box the caller gets null, the same as after Esc.
  KitWindow* box = placedDialog(place, field.width + 11, 3);
  if (!box) return nullptr;
  box->setBorder(attr, 1);
  box->fill(attr);
  box->writeAt(0, 1, prompt, -1, attr, -1);
  drawField(box, field, attr);
  box->show();
  box->cursorOn(true);
  if (field.cursor > field.length) field.cursor = field.length;
  if (field.cursor > EditField::kWidth) field.scroll = field.cursor - EditField::kWidth;
  placeCursor(box, field);
  uint16_t key;
  do {
    key = k.readKey();
    if (field.handleKey(key, key == keyText ? k.textOfKey() : 0)) drawField(box, field, attr);
    placeCursor(box, field);
  } while (key != keyEnter && key != keyEsc);
  box->hide();
  KitWindow::destroy(box);
  if (key == keyEsc) return nullptr;
  // The field is a local of the calling function, so its text has to be copied out before that
  // returns.
  memcpy(result, field.text, field.length + 1);
  return result;
}

}  // namespace

// Enter on an empty field returns an empty string, not null; callers can tell it from Esc.
const char* inputLine(const char* prompt, const char* initialText, uint8_t attr) {
  size_t n = initialText ? strnlen(initialText, kResult - 1) : 0;
  memcpy(result, initialText ? initialText : "", n);
  result[n] = 0;
  EditField field;
  field.reset(result);
  return runInputLine(&kInputPlace, prompt, field, attr);
}

const char* hostInputLine(const char* prompt, const char* initialText, uint8_t attr) {
  EditField field;
  field.resetHost(initialText);
  // A screen narrower than the box keeps all of the field on it.
  int room = kit().cols() - 15;
  // The box is 11 columns wider than the field, and 15 leaves four more free: on 60 columns a
  // field of 45 makes a box of 56. The field doesn't go below kWidth.
  field.width = room < EditField::kWidth ? EditField::kWidth : room < field.width ? room : field.width;
  // The key loop needs text keys for characters beyond CP437. The former mode comes back after
  // Enter and Esc alike.
  bool before = kit().setTextKeys(true);
  const char* typed = runInputLine(&kHostInputPlace, prompt, field, attr);
  kit().setTextKeys(before);
  return typed;
}

// Works in place and never lengthens the name. " .my file.tar.gz" loses its first two characters,
// becomes "my_file.tar_gz" in the loop and ends as "my_file.tar".
void normalizeName(char* name) {
  char* s = name;
  // Blanks and dots in any order at the start: a name of only these ends
  // up empty.
  while (*s == ' ' || *s == '.') ++s;
  size_t n = strlen(s);
  // Source and target overlap, hence memmove. Trailing blanks have to go before the loop, which
  // would turn them into underscores.
  memmove(name, s, n + 1);
  while (n > 0 && name[n - 1] == ' ') name[--n] = 0;
  bool dot = false;
  for (size_t i = 0; i < n; ++i) {
    // As signed values, bytes from 128 up are negative and so fall below '!': they become
    // underscores, as blanks and control characters do.
    auto c = static_cast<signed char>(name[i]);
    if (c < '!' || c == '*' || c == '?' || c == '\\' || c == '[' || c == ']') {
      name[i] = '_';
    } else if (c == '.') {
      // Only the first dot stays, so the strchr below finds the one that starts the extension.
      if (dot) name[i] = '_';
      dot = true;
    }
  }
  if (char* d = strchr(name, '.')) {
    // Keeps the dot and three characters: "readme.html" becomes "readme.htm". A dot with nothing
    // after it is dropped below.
    if (strlen(d) > 4) d[4] = 0;
    n = strlen(name);
    if (n > 0 && name[n - 1] == '.') name[n - 1] = 0;
  }
}
