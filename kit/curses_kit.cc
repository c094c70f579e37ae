#include "kit/curses_kit.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <panel.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/posix_terminal.h"
#include "platform/terminal_keys.h"

// term.h (for setupterm) names every capability as a macro; these two are
// plain words here.
#undef lines
#undef columns

// Key translation, curses_keys.cc.
void defineModifiedKeys();
int biosKeyOfCode(int code);
int biosKeyOfChar(wint_t c);

namespace {

class CursesKit;

// What the terminal owner's handlers need to give the screen back and take
// it again: plain globals, as a handler can reach nothing else.
volatile sig_atomic_t cursesActive = 0;  // curses is in charge of the terminal
volatile sig_atomic_t drawing = 0;       // the kit is inside curses calls
volatile sig_atomic_t repaintPending = 0;
CursesKit* liveKit = nullptr;  // the open kit
int ttyFd = -1;                // the terminal curses writes to
// Bracketed paste on and off (the terminal's own strings when terminfo has
// them), so that a paste arrives marked and types nothing.
char pasteOn[32] = "\033[?2004h", pasteOff[32] = "\033[?2004l";
bool atExitSet = false;

void send(const char* text) {
  size_t n = strlen(text);
  while (n > 0) {
    ssize_t w = write(ttyFd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

// A message of kiv's own on standard error, in the language its options chose.
const char* said(const char* german, const char* english) { return platform().englishMessages() ? english : german; }

// The stand-in for a CP437 character on a terminal whose locale has no
// UTF-8: letters lose their accents ("ü" is "u", so German texts stay
// readable), box lines and blocks come from the terminal's line drawing
// (double lines as single ones, half blocks as scan lines), which curses
// itself replaces by ASCII where the terminal has none. "?" for the rest.
chtype asciiFallback(uint8_t byte) {
  static const char kLetters[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?\?!<>";  // 80h-AFh
  static const char kLines[] = "haaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl0s00o";     // B0h-DFh: keys of acs_map
  static const char kSigns[] = "asGpSsutFTOd?fe?=+><?\?/~o..?n2# ";                    // E0h-FFh
  if (byte < 0x80) return byte >= 0x20 && byte < 0x7F ? byte : '?';
  if (byte < 0xB0) return static_cast<unsigned char>(kLetters[byte - 0x80]);
  if (byte < 0xE0) return NCURSES_ACS(kLines[byte - 0xB0]);
  return static_cast<unsigned char>(kSigns[byte - 0xE0]);
}

// Whether the terminal database has an entry for `type`. A failed newterm
// would keep memory that nothing frees; the entry read here is freed again.
bool knownTerminalType(const char* type, int fd) {
  int error = 0;
  TERMINAL* before = cur_term;
  if (setupterm(type, fd, &error) != OK) return false;
  del_curterm(set_curterm(before));
  return true;
}

// Whether the locale the environment names for characters (LC_ALL, else
// LC_CTYPE, else LANG) is a UTF-8 one, installed or not.
bool namesUtf8Locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value && *value) return strcasestr(value, "UTF-8") || strcasestr(value, "UTF8");
  }
  return false;
}

void leaveCurses() {
  if (!cursesActive) return;
  cursesActive = 0;
  send(pasteOff);
  endwin();
}

void enterCurses();
const TerminalLayer kScreenLayer = {leaveCurses, enterCurses};

// PC colour numbers to curses colour numbers.
const short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class CursesKit : public Kit {
 public:
  ~CursesKit() override { close(); }

  bool fewColours() const override { return colours_ < 16; }
  bool vga() const override { return true; }

 protected:
  bool termOpen() override;
  void termClose() override;
  void termSize(int* rows, int* cols) override;
  void termPresent(const KitCell* cells, int rows, int cols, int cursorRow, int cursorCol, bool anyShown) override;
  int termReadKey(bool wait) override;
  bool termPaced() const override { return true; }

 private:
  void drawCell(int row, int col, KitCell cell);
  int pairOf(int fg, int bg);
  int readSuspended(bool wait);
  int decodeEscape();

 public:
  // Curses takes the terminal again and the whole screen is drawn anew
  // (after a stop, or a terminal the shell changed meanwhile).
  void takeTerminal();
  bool wantsTerminal() const { return win_ && !suspended_; }

 private:
  FILE* tty_ = nullptr;
  SCREEN* screen_ = nullptr;
  WINDOW* win_ = nullptr;
  PANEL* panel_ = nullptr;
  bool utf8_ = false;
  bool suspended_ = false;
  int colours_ = 0;
  short pairs_[256] = {};  // curses pair per (fg, bg) of curses colours; 0 not made yet
  int nextPair_ = 1;
  KitCell* shownCells_ = nullptr;  // what the terminal shows, for drawing only changes
  int shownRows_ = 0, shownCols_ = 0;
  int drawnLines_ = 0, drawnColumns_ = 0;  // curses' screen size when the cells were drawn
  bool cursorVisible_ = false;
};

void enterCurses() {
  CursesKit* k = liveKit;
  if (!k || !k->wantsTerminal() || !terminalForeground(ttyFd)) return;
  if (drawing) {  // the kit is drawing: it takes the terminal when done
    repaintPending = 1;
    return;
  }
  k->takeTerminal();
}

void CursesKit::takeTerminal() {
  drawing = 1;
  repaintPending = 0;
  cursesActive = 1;
  reset_prog_mode();
  clearok(curscr, TRUE);
  update_panels();
  doupdate();
  keypad(win_, TRUE);
  curs_set(cursorVisible_ ? 1 : 0);
  send(pasteOn);
  drawing = 0;
}

bool CursesKit::termOpen() {
  // Opened before: curses resumes on the next update, unless this terminal
  // failed then.
  if (screen_) {
    if (!win_ || !panel_) return false;
    liveKit = this;
    setTerminalLayer(layerScreen, &kScreenLayer);
    cursesActive = 1;
    suspended_ = false;
    clearok(curscr, TRUE);
    send(pasteOn);
    free(shownCells_);
    shownCells_ = nullptr;
    return true;
  }
  FILE* in = stdin;
  FILE* out = stdout;
  if (!isatty(fileno(stdin)) || !isatty(fileno(stdout))) {
    tty_ = fopen("/dev/tty", "r+");
    if (!tty_) {
      fputs(said("kiv: die Baumansicht braucht ein Terminal\n", "kiv: the tree browser needs a terminal\n"), stderr);
      return false;
    }
    in = out = tty_;
  }
  setlocale(LC_CTYPE, "");
  utf8_ = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // A UTF-8 locale that is named but not installed (LANG=de_DE.UTF-8 on a
  // system without it) still says the terminal takes UTF-8, and only the
  // character set counts here: C.UTF-8 is always there.
  if (!utf8_ && namesUtf8Locale() && setlocale(LC_CTYPE, "C.UTF-8")) utf8_ = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  ttyFd = fileno(out);
  // The platform's keyboard, which scans poll while the browser runs, keeps
  // the terminal mode it finds when first used and puts it back at exit.
  // Using it before curses changes the mode makes that the shell's mode;
  // otherwise the shell would get curses' mode back (no echo).
  Platform* p = setPlatform(nullptr);
  setPlatform(p);
  if (p) p->keyWaiting();
  // The terminal owner's handlers come first: curses then leaves SIGINT,
  // SIGTERM and SIGTSTP alone (it only takes signals still at their default).
  setTerminalLayer(layerScreen, &kScreenLayer);
  if (!atExitSet) atexit(leaveCurses);  // before the kit's owner frees the screen
  atExitSet = true;
  // The terminal's own size, at the start and after each resize, not
  // COLUMNS and LINES from the environment, which a start-up file may have
  // exported for another window (curses would take them over the
  // terminal's and keep them through every resize).
  for (const char* variable : {"LINES", "COLUMNS"})
    if (getenv(variable)) unsetenv(variable);
  // A type named as a kind of xterm ("xterm-kitty") promises what xterm
  // does: where the database lacks it, as on a machine the terminal's own
  // entry was never installed on, xterm's entry serves.
  const char* type = getenv("TERM");
  const bool xtermKind = type && strncmp(type, "xterm", 5) == 0;
  screen_ = newterm(xtermKind && !knownTerminalType(type, fileno(out)) ? "xterm-256color" : nullptr, out, in);
  bool addressable = false;
  if (screen_) {
    cursesActive = 1;
    set_term(screen_);
    // A terminal that cannot place the cursor (TERM=dumb) would show
    // nothing while the browser waits for keys.
    char* cup = tigetstr(const_cast<char*>("cup"));
    addressable = cup && cup != reinterpret_cast<char*>(-1);
  }
  if (addressable) {
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    set_escdelay(50);  // Esc alone; a sequence split by a slow link still arrives whole
    curs_set(0);
    if (has_colors() && start_color() == OK) colours_ = COLORS;
    win_ = newwin(LINES, COLS, 0, 0);
    if (win_) panel_ = new_panel(win_);
  }
  if (!screen_ || !win_ || !panel_) {
    const char* value = getenv("TERM");
    const std::string term = escapeControls(value ? value : "", false);
    if (!value || !*value)
      fputs(said("kiv: TERM ist nicht gesetzt: die Baumansicht braucht den Typ des Terminals\n",
                 "kiv: TERM is not set: the browser needs the terminal's type\n"),
            stderr);
    else if (!screen_)
      fprintf(stderr,
              said("kiv: der Terminaltyp \"%s\" ist nicht verwendbar\n", "kiv: cannot use the terminal type \"%s\"\n"),
              term.c_str());
    else if (!addressable)
      fprintf(stderr,
              said("kiv: der Terminaltyp \"%s\" kann den Cursor nicht setzen\n",
                   "kiv: the terminal type \"%s\" cannot place the cursor\n"),
              term.c_str());
    leaveCurses();
    setTerminalLayer(layerScreen, nullptr);
    return false;  // a screen made stays for the next try
  }
  keypad(win_, TRUE);
  defineModifiedKeys();
  char* be = tigetstr(const_cast<char*>("BE"));
  char* bd = tigetstr(const_cast<char*>("BD"));
  if (be && be != reinterpret_cast<char*>(-1) && bd && bd != reinterpret_cast<char*>(-1) &&
      strlen(be) < sizeof pasteOn && strlen(bd) < sizeof pasteOff) {
    strcpy(pasteOn, be);
    strcpy(pasteOff, bd);
  }
  send(pasteOn);
  suspended_ = false;
  liveKit = this;
  return true;
}

// The curses screen, its window and panel stay for the rest of the process
// and serve the next open: the panel library cannot give all of its memory
// back once a screen is deleted.
void CursesKit::termClose() {
  if (suspended_) {  // endwin already ran when the last window was hidden
    cursesActive = 1;
    suspended_ = false;
  }
  leaveCurses();
  setTerminalLayer(layerScreen, nullptr);
  liveKit = nullptr;
  free(shownCells_);
  shownCells_ = nullptr;
  shownRows_ = shownCols_ = 0;
}

void CursesKit::termSize(int* rows, int* cols) { getmaxyx(stdscr, *rows, *cols); }

int CursesKit::pairOf(int fg, int bg) {
  short& p = pairs_[fg * 16 + bg];
  if (p == 0) {
    if (nextPair_ >= COLOR_PAIRS ||
        init_pair(static_cast<short>(nextPair_), static_cast<short>(fg), static_cast<short>(bg)) != OK)
      return 0;
    p = static_cast<short>(nextPair_++);
  }
  return p;
}

void CursesKit::drawCell(int row, int col, KitCell cell) {
  int fg = cell.attr & 0x0F, bg = cell.attr >> 4;
  attr_t attrs = A_NORMAL;
  int pair = 0;
  if (colours_ >= 16) {
    pair = pairOf(kCursesColour[fg & 7] + (fg & 8), kCursesColour[bg & 7] + (bg & 8));
  } else if (colours_ >= 8) {
    pair = pairOf(kCursesColour[fg & 7], kCursesColour[bg & 7]);
    if (fg & 8) attrs |= A_BOLD;
  } else {
    if (fg & 8) attrs |= A_BOLD;
    if ((bg & 7) > (fg & 7)) attrs |= A_REVERSE;
  }
  if (cell.wide == TextCell::kWideRest && utf8_) return;  // drawn with the character before
  if (cell.wide && utf8_) {
    wchar_t text[3] = {static_cast<wchar_t>(cell.wide), static_cast<wchar_t>(cell.mark), 0};
    cchar_t cc;
    setcchar(&cc, text, attrs, static_cast<short>(pair), nullptr);
    mvwadd_wch(win_, row, col, &cc);
    return;
  }
  char32_t u = cell.wide ? U'?' : cp437ToUnicode(cell.ch, true);
  if (utf8_ || u < 0x80) {
    wchar_t text[2] = {static_cast<wchar_t>(u < 0x20 ? ' ' : u), 0};
    cchar_t cc;
    setcchar(&cc, text, attrs, static_cast<short>(pair), nullptr);
    mvwadd_wch(win_, row, col, &cc);
    return;
  }
  // Without UTF-8 only ASCII and the line drawing of the terminal are at hand.
  mvwaddch(win_, row, col, asciiFallback(cell.ch) | attrs | COLOR_PAIR(pair));
}

void CursesKit::termPresent(const KitCell* cells, int rows, int cols, int cursorRow, int cursorCol, bool anyShown) {
  if (!anyShown) {
    if (!suspended_) {  // the shell's screen shows again
      leaveCurses();
      suspended_ = true;
    }
    return;
  }
  drawing = 1;
  bool full = false;
  if (suspended_) {
    suspended_ = false;
    cursesActive = 1;
    clearok(curscr, TRUE);
    send(pasteOn);
    full = true;
  }
  if (rows != shownRows_ || cols != shownCols_ || !shownCells_) {
    free(shownCells_);
    shownCells_ = static_cast<KitCell*>(malloc(static_cast<size_t>(rows) * cols * sizeof(KitCell)));
    shownRows_ = shownCells_ ? rows : 0;
    shownCols_ = shownCells_ ? cols : 0;
    full = true;
  }
  // Curses takes a new terminal size by itself during an update (a scan
  // draws, but reads no key that would tell the kit), and resizes the window
  // with it: a smaller terminal cuts the window's cells, a larger one gives
  // them back blank. The cells drawn before are then no longer the window's,
  // so all of them are drawn again, into a window of the kit's size.
  int lines, columns;
  getmaxyx(stdscr, lines, columns);
  if (lines != drawnLines_ || columns != drawnColumns_) full = true;
  drawnLines_ = lines;
  drawnColumns_ = columns;
  getmaxyx(win_, lines, columns);
  if (lines != rows || columns != cols) wresize(win_, rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      size_t i = static_cast<size_t>(r) * cols + c;
      if (!full && shownCells_ && shownCells_[i] == cells[i]) continue;
      drawCell(r, c, cells[i]);
      if (shownCells_) shownCells_[i] = cells[i];
    }
  cursorVisible_ = cursorRow >= 0;
  if (cursorVisible_) wmove(win_, cursorRow, cursorCol);
  curs_set(cursorVisible_ ? 1 : 0);
  update_panels();
  doupdate();
  drawing = 0;
  if (repaintPending) takeTerminal();  // continued while drawing
}

int CursesKit::readSuspended(bool wait) {
  // Curses is not in charge of the terminal now: read one key press from it
  // without echo, swallowing the rest of an escape sequence.
  int fd = tty_ ? fileno(tty_) : STDIN_FILENO;
  struct termios saved, raw;
  bool isTty = tcgetattr(fd, &saved) == 0;
  if (isTty) {
    raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = wait ? 1 : 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
  }
  unsigned char buf[32];
  ssize_t n = read(fd, buf, sizeof buf);
  if (isTty) tcsetattr(fd, TCSANOW, &saved);
  if (n <= 0) return wait ? keyEsc : -1;
  return buf[0] == 0x1B ? keyEsc : biosKeyOfChar(buf[0]);
}

// The units curses hands over after an Esc it could not match to a key of
// the terminal's description.
class CursesUnits : public KeySource {
 public:
  CursesUnits(WINDOW* win, bool* resized) : win_(win), resized_(resized) {}
  int next(int ms) override {
    wtimeout(win_, ms);
    wint_t ch = 0;
    int r = wget_wch(win_, &ch);
    if (r == ERR) return -1;
    if (r != KEY_CODE_YES) return static_cast<int>(ch);
    if (ch == KEY_RESIZE) *resized_ = true;
    return kKeyCode;  // a key of its own: no part of a sequence
  }
  static constexpr int kKeyCode = 0x200000;  // beyond every character

 private:
  WINDOW* win_;
  bool* resized_;
};

// A key, -1 for none, or kResize.
int CursesKit::decodeEscape() {
  bool resized = false;
  CursesUnits in(win_, &resized);
  EscapeResult r = readEscape(in);
  int key = -1;
  switch (r.kind) {
    case EscapeResult::escape:
      key = keyEsc;
      break;
    case EscapeResult::altKey:
      // Alt and a key arrive as Esc and that key at once; they do nothing.
      // Esc pressed twice quickly is two Escs.
      if (r.unit == 0x1B) {
        unget_wch(0x1B);
        key = keyEsc;
      }
      break;
    case EscapeResult::mapped:
      key = r.key;
      break;
    case EscapeResult::pasteStart:
      skipPaste(in);
      break;
    case EscapeResult::pasteEnd:
    case EscapeResult::none:
      break;
  }
  return resized ? kResize : key;
}

bool terminalHungUp() {
  struct pollfd p = {ttyFd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Waits until the terminal has input or a signal came. The wait is not
// curses' read: SIGCONT's handler takes the terminal again and curses then
// reads the terminal's size, which may have changed while the program was
// stopped; the resize it queues would wait behind a read restarted after
// the handler until the next key. The caller holds SIGCONT and SIGWINCH
// back from its look at curses' queue on, so that neither comes in between;
// `unblocked` is the mask to wait with.
void awaitInputOrSignal(int fd, const sigset_t& unblocked) {
  struct pollfd p = {fd, POLLIN, 0};
  ppoll(&p, 1, nullptr, &unblocked);
}

int CursesKit::termReadKey(bool wait) {
  if (suspended_) return readSuspended(wait);
  const int inFd = tty_ ? fileno(tty_) : STDIN_FILENO;
  for (;;) {
    // Waiting, curses is only asked for what it has at hand.
    sigset_t held, unblocked;
    if (wait) {
      sigemptyset(&held);
      sigaddset(&held, SIGCONT);
      sigaddset(&held, SIGWINCH);
      sigprocmask(SIG_BLOCK, &held, &unblocked);
    }
    wtimeout(win_, 0);
    wint_t ch = 0;
    int r = wget_wch(win_, &ch);
    if (wait && r == ERR) awaitInputOrSignal(inFd, unblocked);
    if (wait) sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    if (repaintPending) takeTerminal();
    if (r == ERR) {
      if (!wait) return -1;
      // A terminal that has hung up (closed with SIGHUP ignored, as under
      // nohup) sends no key ever again: Esc, as at the end of input, rather
      // than asking it again and again.
      if (terminalHungUp()) return keyEsc;
      // Curses takes a size that a signal brought (SIGWINCH) when it brings
      // the screen up to date, and queues the resize for the next look.
      drawing = 1;
      doupdate();
      drawing = 0;
      if (repaintPending) takeTerminal();
      continue;
    }
    int key;
    if (r == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) return kResize;
      if (ch == KEY_MOUSE) {  // a report curses knows the start of: its rest is no text
        bool resized = false;
        CursesUnits rest(win_, &resized);
        skipSequenceRest(rest);
        if (resized) return kResize;
      }
      key = biosKeyOfCode(static_cast<int>(ch));
    } else if (ch == 0x1B) {
      key = decodeEscape();
    } else {
      key = biosKeyOfChar(ch);
      if (ch >= 0x80 && key < 0x20) key = textKey(static_cast<char32_t>(ch), key);
    }
    if (key >= 0 || key == kResize) return key;
    if (!wait) return -1;
  }
}

}  // namespace

bool cursesTerminalAvailable() {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return true;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::unique_ptr<Kit> makeCursesKit() { return std::unique_ptr<Kit>(new (std::nothrow) CursesKit()); }
