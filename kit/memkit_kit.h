// MemoryKit: a window kit that draws into a grid of cells, for tests.
//
// The screen has a fixed size (80 x 25 unless given), keys come from a script,
// and at the end of the script a read returns Esc and no key is waiting, so no
// dialog hangs. Line-mode switches change the number of rows as a PC does
// (25, 43 or 50); a resize can be scripted between keys. A test reads the
// composed screen as UTF-8 text (box characters as their Unicode forms) or
// attribute by attribute, now or as snapshots taken at chosen points of the
// key script.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kit/kit_window.h"

class MemoryKit : public Kit {
 public:
  explicit MemoryKit(int cols = 80, int rows = 25);
  ~MemoryKit() override;

  // --- Script ----------------------------------------------------------------
  void pushKeys(std::initializer_list<uint16_t> keys);
  void pushText(const char* text);  // each byte as a key with scan code 0
  // UTF-8 text as a terminal types it: ASCII bytes as pushText, a character
  // CP437 has (20h and up) as its CP437 key, any other one as the curses
  // kit reads it (a text key while text keys are on, else dropped or its
  // CP437 control byte).
  void pushUtf8(const char* text);
  // When the script reaches this point the screen is dumped into snapshots().
  void pushSnapshot();
  // When the script reaches this point the screen becomes cols x rows.
  void pushResize(int cols, int rows);
  size_t keysLeft() const;
  const std::vector<std::string>& snapshots() const { return snapshots_; }
  // The cell at (row, col) of snapshot i (blank 0x07 outside it).
  KitCell snapshotCell(size_t i, int row, int col) const;

  // --- Display properties ----------------------------------------------------
  void setFewColours(bool few) { fewColours_ = few; }
  void setVga(bool vga) { vga_ = vga; }
  // The line counts the display was switched to, in order.
  const std::vector<int>& lineSwitches() const { return switches_; }

  // --- Inspection ------------------------------------------------------------
  // The composed screen, one line per row, trailing blanks cut, each line
  // ending in "\n".
  std::string dump();
  // Rows first..last of the dump.
  std::string dumpRows(int first, int last);
  KitCell cell(int row, int col);
  // The text cursor at the last read or refresh; -1 when hidden.
  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }
  int presents() const { return presents_; }

  bool fewColours() const override { return fewColours_; }
  bool vga() const override { return vga_; }
  void hardwareCursor(int* row, int* col) const override;
  void setHardwareCursor(int row, int col) override;

 protected:
  bool termOpen() override;
  void termClose() override;
  void termSetLineMode(int lineMode) override;
  void termSize(int* rows, int* cols) override;
  void termPresent(const KitCell* cells, int rows, int cols, int cursorRow, int cursorCol, bool anyShown) override;
  int termReadKey(bool wait) override;

 private:
  struct Step {
    enum Kind : uint8_t { typed, character, snapshot, resize } kind;
    uint16_t key;
    char32_t code;  // a character's
    int cols, rows;
  };
  std::vector<Step> script_;
  size_t next_ = 0;
  std::vector<std::string> snapshots_;
  std::vector<std::vector<KitCell>> snapshotCells_;
  std::vector<int> snapshotCols_;
  std::vector<int> switches_;
  int cols_, rows_;
  int cursorRow_ = -1, cursorCol_ = -1;
  int hwRow_ = 0, hwCol_ = 0;
  int presents_ = 0;
  bool fewColours_ = false;
  bool vga_ = true;
};
