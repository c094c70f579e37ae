// The text-mode window kit: a screen of character cells, windows on it in a
// stack, and the keyboard, as the browser uses them.
//
// A `Kit` is one display. Its windows are `KitWindow`s, each an inner area of
// cells (the rectangle a window is given) with an optional single-line border
// drawn just outside it, a title in the top border line and a status text in
// the bottom one. Windows come in two kinds:
//   - application-painted: the kit calls the window's event function with
//     paint requests (the whole inner area, whenever the window is shown,
//     repainted or resized), size requests and keys; the function draws with
//     `writeAt`;
//   - text buffers (no event function): they keep whatever was written to
//     them, including teletype output with scrolling. A text buffer may
//     still have an event function that handles only screenResized (a
//     dialog placing itself again); it leaves paint requests unhandled and
//     keeps its cells.
// Both kinds keep their cells; the kit composes the shown windows, bottom to
// top, into the screen, clipping everything to it (a window may lie partly or
// wholly outside the screen). Where no window covers the screen the
// background shows: blanks on the memory kit, the terminal's own screen on
// the curses kit once no window is shown at all.
//
// Drawing reaches the display when the kit next waits for or polls a key, or
// on `Kit::refresh`; when no window changed since the last time, nothing is
// composed or sent (a walk polls the keyboard once per entry). A terminal resize is handled inside the key functions:
// the screen takes the new size and every application-painted window gets a
// `screenResized` event (the browser's main window then fills the new screen).
//
// Characters are CP437 bytes, attributes PC text attributes (background in the
// high nibble, foreground in the low one), keys 16-bit BIOS codes (scan code
// high, character low). Coordinates are (row, column) or (column, row) as each
// function says, from 0, relative to the screen or the inner area.
//
// Ownership: a window belongs to whoever created it and must be destroyed
// before its kit is closed. Texts handed to the kit are copied. The process's
// kit is installed with `setKit` (the curses one by the program, a memory one
// by tests); everything above platform/ calls `kit()`.
//
// Single-threaded. Nothing here throws; allocation failures return nullptr or
// false and leave the previous state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_text.h"

// BIOS key codes the kit produces.
enum : uint16_t {
  keyEsc = 0x011B,
  keyEnter = 0x1C0D,
  keyTab = 0x0F09,
  keyShiftTab = 0x0F00,
  keyBackspace = 0x0E08,
  keyF1 = 0x3B00,
  keyF2 = 0x3C00,
  keyF3 = 0x3D00,
  keyF4 = 0x3E00,
  keyF5 = 0x3F00,
  keyF6 = 0x4000,
  keyF7 = 0x4100,
  keyF8 = 0x4200,
  keyF9 = 0x4300,
  keyF10 = 0x4400,
  keyShiftF2 = 0x5500,
  keyHome = 0x4700,
  keyUp = 0x4800,
  keyPgUp = 0x4900,
  keyLeft = 0x4B00,
  keyRight = 0x4D00,
  keyEnd = 0x4F00,
  keyDown = 0x5000,
  keyPgDn = 0x5100,
  keyIns = 0x5200,
  keyDel = 0x5300,
  keyCtrlLeft = 0x7300,
  keyCtrlRight = 0x7400,
  keyCtrlEnd = 0x7500,
  keyCtrlPgDn = 0x7600,
  keyCtrlHome = 0x7700,
  keyCtrlPgUp = 0x8400,
  keyCtrlUp = 0x8D00,
  keyCtrlDown = 0x9100,
  keyCtrlIns = 0x9200,
  keyCtrlDel = 0x9300,
  keyCtrlN = 0x310E,
  // A typed character that has no CP437 key (see Kit::setTextKeys); its
  // character byte is 0, so every key table passes it by.
  keyText = 0xFF00,
};

struct KitCell {
  uint8_t ch;    // CP437 ("?" in a cell of host text that `wide` holds)
  uint8_t attr;  // PC attribute
  // A character of host text (platform/host_text.h) that CP437 lacks: it
  // takes this cell and, with `twoCells`, the next, whose `wide` is then
  // TextCell::kWideRest. 0 in every other cell.
  bool twoCells = false;
  char32_t wide = 0;
  char32_t mark = 0;  // a combining character drawn with `wide`

  bool operator==(const KitCell&) const = default;
};

class Kit;
class KitWindow;

// The screen cell of cells[k] of host text (`count` cells), as writeCells
// makes it.
KitCell hostCell(const TextCell* cells, int k, int count, uint8_t attr);

// What the kit asks of an application-painted window.
struct KitEvent {
  enum Kind : uint8_t {
    paintRequest,   // draw rows firstRow..lastRow, columns firstCol..lastCol
    sizeRequest,    // proposed cols x rows; the function may enlarge them
    keyPress,       // `key` was read by KitWindow::run
    screenResized,  // the screen now has `rows` x `cols` cells
  };
  Kind kind;
  int firstRow, lastRow, firstCol, lastCol;
  int cols, rows;
  uint16_t key;
};

// Returns true when the event was handled; false leaves it to the kit's
// default handling (which ends a window's loop on Esc and ignores the rest).
using KitEventFn = bool (*)(KitWindow* window, KitEvent* event);

class KitWindow {
 public:
  static constexpr int kMaxSide = 2048;  // inner sizes are clamped to 1..kMaxSide
  static constexpr int kTextMax = 259;   // title and status keep this many bytes

  // A window whose inner area starts at (col, row) and has
  // cols x rows cells, blank in attribute 0x07, hidden, without border. With
  // `fn` it is application-painted. `data` is the caller's (not owned);
  // `name` (may be nullptr) is copied. nullptr when memory runs out.
  static KitWindow* create(Kit* kit, int col, int row, int cols, int rows, KitEventFn fn, void* data,
                           const char* name = nullptr);
  // Hides and frees the window; nullptr is ignored.
  static void destroy(KitWindow* window);

  Kit* kit() const { return kit_; }
  void* data() const { return data_; }
  const char* name() const { return name_; }

  // --- Cells (paint handlers use writeAt too) --------------------------------
  // Writes `width` cells at (row, col): the first bytes of `text` (up to
  // `length`, or its NUL when `length` is negative), then blanks. A negative
  // `width` writes the text's own length. Cut at the window's edges.
  void writeAt(int row, int col, const char* text, int length, uint8_t attr, int width);
  // Writes `count` cells of host text at (row, col), cut at the window's
  // edges: a character CP437 has as its CP437 cell, any other as a cell of
  // its own (KitCell::wide); a wide character whose other half is not among
  // the cells shows as a blank.
  void writeCells(int row, int col, const TextCell* cells, int count, uint8_t attr);
  // The attribute of `width` cells from (row, col) on, cut at the edges.
  void recolour(int row, int col, int width, uint8_t attr);
  // Every cell blank in `attr`; also the attribute of teletype output.
  void fill(uint8_t attr);
  // Teletype output in the fill attribute: "\n" next line at column 0, "\r"
  // column 0, "\b" one column back, "\t" 4 columns on; the text wraps at the
  // right edge and the window scrolls up at the bottom.
  void write(const char* text);
  // Teletype output of host text (platform/host_text.h) in the fill
  // attribute, wrapping and scrolling as `write`; no byte of it moves the
  // cursor (control bytes show escaped), and a wide character that does not
  // fit the line goes whole to the next.
  void writeHost(const char* text);
  KitCell cellAt(int row, int col) const;  // blank 0x07 outside the window

  // --- Border and title ------------------------------------------------------
  // Single-line box in `attr`; `feature` is kept (3 main window, 1 dialogs).
  void setBorder(uint8_t attr, int feature);
  bool hasBorder() const { return border_; }
  int borderFeature() const { return feature_; }
  // Title centred in the top line, status at the left end of the bottom line,
  // each cut to the inner width. Copied; nullptr clears.
  void setTitle(const char* text);
  void setStatus(const char* text);
  // The status as host text (a host path), drawn as writeCells draws; cut
  // to kTextMax bytes at a character's start.
  void setHostStatus(const char* text);
  bool hostStatus() const { return hostStatus_; }
  const char* title() const { return title_; }
  const char* status() const { return status_; }

  // --- Stack: show, hide, order ----------------------------------------------
  void show();  // on top of all others; paints an application window
  void hide();
  bool shown() const { return shown_; }
  void repaint();  // a paint request for the whole inner area

  // --- Geometry: move and resize ---------------------------------------------
  void move(int col, int row);
  // Passes (cols, rows) through the size request, then takes the result and
  // repaints. False (size unchanged) when the cells cannot be allocated.
  bool resize(int cols, int rows);
  int col() const { return col_; }
  int row() const { return row_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }

  // --- Event loop ------------------------------------------------------------
  // Reads keys and hands each to the event function until it calls endLoop,
  // or a key it leaves unhandled is Esc; returns the key that ended the loop.
  uint16_t run();
  void endLoop(uint16_t key);
  // Whether run() reads its keys with the kit's text keys on
  // (Kit::setTextKeys), so that a typed character CP437 lacks reaches the
  // event function as keyText; off as a window starts. Only run()'s own
  // reads take it: what the event function reads follows the kit's setting.
  void setTextKeys(bool on) { textKeys_ = on; }
  bool textKeys() const { return textKeys_; }

  // --- Text cursor -----------------------------------------------------------
  void placeCursor(int row, int col);
  void cursorOn(bool on);
  bool cursorShown() const { return cursorOn_; }
  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }

  // Sends `event` to the event function; false without one.
  bool send(KitEvent* event);

 private:
  friend class Kit;
  KitWindow() = default;
  void paintAll();
  void changed();  // the kit's screen must be composed again
  void newLine();  // teletype output: next line, scrolling at the bottom
  KitCell* at(int row, int col) const { return cells_ + static_cast<size_t>(row) * cols_ + col; }

  Kit* kit_ = nullptr;
  KitWindow* below_ = nullptr;  // the kit's stack, bottom to top
  KitWindow* above_ = nullptr;
  KitEventFn fn_ = nullptr;
  void* data_ = nullptr;
  KitCell* cells_ = nullptr;
  int col_ = 0, row_ = 0, cols_ = 0, rows_ = 0;
  int ttyRow_ = 0, ttyCol_ = 0;
  int cursorRow_ = 0, cursorCol_ = 0;
  uint8_t fillAttr_ = 0x07;
  uint8_t borderAttr_ = 0x07;
  int feature_ = 0;
  bool border_ = false;
  bool hostStatus_ = false;
  bool shown_ = false;
  bool cursorOn_ = false;
  bool looping_ = false;
  bool textKeys_ = false;
  uint16_t endKey_ = 0;
  char name_[16] = {};
  char title_[kTextMax + 1] = {};
  char status_[kTextMax + 1] = {};
};

class Kit {
 public:
  virtual ~Kit();

  // --- Display: open, size, refresh ------------------------------------------
  // Opens the display with the line count it has (the mode found). False
  // when there is no usable display.
  bool open();
  // Restores the screen as found. Windows must be destroyed before.
  void close();
  bool isOpen() const { return open_; }
  // Whether the last open() failed (no usable display).
  bool openFailed() const { return openFailed_; }
  // Switches to 0 = 25, 1 = 43 or 2 = 50 lines (a terminal keeps its size);
  // windows get a screenResized event.
  void setLineMode(int lineMode);
  // 1 for 43 lines, 2 for 50, 0 otherwise.
  int lineMode() const;
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  virtual bool fewColours() const = 0;  // fewer than 16 colours
  virtual bool vga() const = 0;
  // The hardware cursor, kept across the browser's run (a terminal may
  // ignore both).
  virtual void hardwareCursor(int* row, int* col) const;
  virtual void setHardwareCursor(int row, int col);

  // --- Keyboard --------------------------------------------------------------
  uint16_t readKey();  // waits
  bool keyWaiting();
  void discardKey();  // the waiting key, if any
  // The next read returns `key` (several keys come back last pushed first).
  void pushBack(uint16_t key);
  static uint8_t charOf(uint16_t key) { return static_cast<uint8_t>(key & 0xFF); }
  // Text keys, for an input line that takes any text: while they are on, a
  // typed character that CP437 lacks, or whose CP437 byte is below 20h,
  // comes as keyText, and textOfKey() is that character (Unicode) from the
  // read that returned it until the next read. Off (as the kit starts),
  // such a character is dropped, or read as its CP437 control byte, as
  // keys have always come. Returns the setting before.
  bool setTextKeys(bool on);
  bool textKeys() const { return textKeys_; }
  char32_t textOfKey() const { return text_; }

  // Brings the display up to date with the windows, if any changed.
  void refresh();

  // For loops that poll and show progress while they work (scans). On a
  // terminal (termPaced) the screen is drawn at most every kPaceNanos and
  // the keyboard asked as often, by a monotonic clock; in between a poll
  // sees no key and costs no system call, and changes wait for the next
  // draw. readKey and refresh always draw, so the final state is shown.
  static constexpr int64_t kPaceNanos = 40000000;  // 25 times a second
  bool keyWaitingPaced();
  void refreshPaced();

  // The composed screen (rows() x cols() cells), as of the last compose.
  const KitCell* screen() const { return screen_; }
  // Composes the shown windows into screen(); returns the text cursor's
  // screen position in *row/*col (-1 when hidden).
  void compose(int* cursorRow, int* cursorCol);
  KitWindow* top() const { return top_; }

 protected:
  static constexpr int kResize = -2;  // termReadKey: the terminal changed size

  // The back end's part.
  virtual bool termOpen() = 0;
  virtual void termClose() = 0;
  virtual void termSetLineMode(int lineMode) { (void)lineMode; }
  virtual void termSize(int* rows, int* cols) = 0;
  // Shows the composed cells; `anyShown` false means no window is shown.
  virtual void termPresent(const KitCell* cells, int rows, int cols, int cursorRow, int cursorCol, bool anyShown) = 0;
  // A key code, -1 when `wait` is false and none is waiting, or kResize.
  virtual int termReadKey(bool wait) = 0;
  // True when drawing and polling cost system calls worth pacing.
  virtual bool termPaced() const { return false; }
  // What termReadKey returns for a typed character `c` (at or above 80h) that
  // has no CP437 key: keyText carrying it while text keys are on, else
  // `asToday` (the key it has always been read as, -1 for none).
  int textKey(char32_t c, int asToday);

 private:
  friend class KitWindow;
  bool takeSize();
  void screenChanged();
  int nextKey(bool wait);
  bool readAhead();

  bool open_ = false;
  bool openFailed_ = false;
  int rows_ = 0, cols_ = 0;
  KitCell* screen_ = nullptr;
  KitWindow* bottom_ = nullptr;
  KitWindow* top_ = nullptr;
  bool changed_ = true;  // a window changed since the last refresh
  static constexpr int kPushMax = 8;
  uint16_t pushed_[kPushMax] = {};
  char32_t pushedText_[kPushMax] = {};  // the character of each pushed keyText
  int pushedCount_ = 0;
  bool textKeys_ = false;
  char32_t text_ = 0;
  int64_t lastPresent_ = 0, lastPoll_ = 0;  // monotonic nanoseconds
};

// The process's kit. Requires: setKit was called.
Kit& kit();
// Whether a kit is installed and its last open() failed.
bool kitOpenFailed();
// Installs `k` (not owned) and returns the previous one.
Kit* setKit(Kit* k);
