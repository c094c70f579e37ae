/*
 * A display held in memory: a script of steps stands in for the keyboard, and the composed cells
 * are read back as UTF-8 text or single cells. The push functions append steps and termReadKey
 * consumes them in order, so a snapshot or resize takes effect only when reading reaches it. The
 * dump functions and cell compose the windows afresh, so they show changes not yet presented and
 * leave the count of presents alone.
 */
#include "kit/memkit_kit.h"

#include <cstring>

#include "platform/cp437.h"
#include "platform/host_text.h"

MemoryKit::MemoryKit(int cols, int rows) : cols_(cols), rows_(rows) {}

MemoryKit::~MemoryKit() = default;

void MemoryKit::pushKeys(std::initializer_list<uint16_t> keys) {
  for (uint16_t k : keys) script_.push_back({Step::typed, k, 0, 0, 0});
}

void MemoryKit::pushText(const char* text) {
  for (; *text; ++text) script_.push_back({Step::typed, static_cast<uint8_t>(*text), 0, 0, 0});
}

void MemoryKit::pushUtf8(const char* text) {
  for (size_t i = 0, n = strlen(text); i < n;) {
    char32_t c = 0;
    size_t len = decodeUtf8(text + i, n - i, &c);
    // A byte that starts no valid sequence is queued as it stands, so the loop still advances.
    if (len == 0 || c < 0x80) {
      script_.push_back({Step::typed, static_cast<uint8_t>(text[i]), 0, 0, 0});
      ++i;
      continue;
    }
    int b = unicodeToCp437(c);
    // Anything without a printable CP437 byte keeps its code point, because the text key setting
    // that decides its key is known only when it is read: § (15h) may come as 0x15 or as keyText.
    if (b >= 0x20)
      script_.push_back({Step::typed, static_cast<uint16_t>(b), 0, 0, 0});
    else
      script_.push_back({Step::character, 0, c, 0, 0});
    i += len;
  }
}

void MemoryKit::pushSnapshot() { script_.push_back({Step::snapshot, 0, 0, 0, 0}); }

void MemoryKit::pushResize(int cols, int rows) { script_.push_back({Step::resize, 0, 0, cols, rows}); }

size_t MemoryKit::keysLeft() const {
  size_t n = 0;
  for (size_t i = next_; i < script_.size(); ++i)
    n += script_[i].kind == Step::typed || script_[i].kind == Step::character;
  return n;
}

std::string MemoryKit::dump() { return dumpRows(0, rows() - 1); }

std::string MemoryKit::dumpRows(int first, int last) {
  int r, c;
  compose(&r, &c);
  std::string out;
  const KitCell* cells = screen();
  for (int row = first; cells && row <= last && row < rows(); ++row) {
    std::string line;
    for (int col = 0; col < cols(); ++col) {
      char buf[4];
      const KitCell& cell = cells[row * cols() + col];
      if (cell.wide == TextCell::kWideRest) continue;  // the wide character before takes it
      line.append(buf, appendUtf8(cell.wide ? cell.wide : cp437ToUnicode(cell.ch, true), buf));
      if (cell.mark) line.append(buf, appendUtf8(cell.mark, buf));
    }
    // On an all-blank line the search gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

KitCell MemoryKit::snapshotCell(size_t i, int row, int col) const {
  // Each snapshot keeps its own width, since a later resize changes cols(). Rows past the end are
  // caught by the index: in a 20x6 snapshot, row 6 starts at cell 120 of 120 and reads as blank.
  if (i >= snapshotCells_.size() || row < 0 || col < 0 || col >= snapshotCols_[i]) return {' ', 0x07};
  size_t at = static_cast<size_t>(row) * snapshotCols_[i] + col;
  return at < snapshotCells_[i].size() ? snapshotCells_[i][at] : KitCell{' ', 0x07};
}

KitCell MemoryKit::cell(int row, int col) {
  int r, c;
  compose(&r, &c);
  if (!screen() || row < 0 || col < 0 || row >= rows() || col >= cols()) return {' ', 0x07};
  return screen()[row * cols() + col];
}

void MemoryKit::hardwareCursor(int* row, int* col) const {
  *row = hwRow_;
  *col = hwCol_;
}

void MemoryKit::setHardwareCursor(int row, int col) {
  hwRow_ = row;
  hwCol_ = col;
}

bool MemoryKit::termOpen() { return true; }

void MemoryKit::termClose() {}

void MemoryKit::termSetLineMode(int lineMode) {
  static const int kRows[3] = {25, 43, 50};
  if (lineMode < 0 || lineMode > 2) return;
  switches_.push_back(kRows[lineMode]);
  rows_ = kRows[lineMode];
}

void MemoryKit::termSize(int* rows, int* cols) {
  *rows = rows_;
  *cols = cols_;
}

void MemoryKit::termPresent(const KitCell*, int, int, int cursorRow, int cursorCol, bool) {
  cursorRow_ = cursorRow;
  cursorCol_ = cursorCol;
  ++presents_;
}

int MemoryKit::termReadKey(bool wait) {
  // A scripted key counts as waiting; snapshots and resizes happen on the way.
  while (next_ < script_.size()) {
    const Step& s = script_[next_];
    if (s.kind == Step::snapshot) {
      ++next_;
      // dump composes the screen, so it must come before the cells are copied.
      snapshots_.push_back(dump());
      snapshotCells_.emplace_back(screen(), screen() + static_cast<size_t>(rows()) * cols());
      snapshotCols_.push_back(cols());
      continue;
    }
    if (s.kind == Step::resize) {
      ++next_;
      cols_ = s.cols;
      rows_ = s.rows;
      // The new size is stored first, so termSize already reports it when the caller handles
      // kResize.
      return kResize;
    }
    ++next_;
    if (s.kind == Step::character) {
      int key = textKey(s.code, unicodeToCp437(s.code));
      if (key < 0) continue;  // dropped, as the terminal's kit drops it
      return key;
    }
    return s.key;
  }
  // A waiting read past the end gives Esc, which ends a window loop that leaves it unhandled.
  return wait ? keyEsc : -1;
}
