// The window kit on a terminal: ncurses (wide-character build) with its panel
// library.
//
// CP437 cells are drawn as their Unicode forms (box characters through the
// terminal's line drawing when the locale is not UTF-8), PC attributes as
// colour pairs: a terminal with fewer than 16 colours reports fewColours, and
// with 8 colours bright foregrounds are drawn bold; without colours bright
// becomes bold and a light background reverse video. Terminal keys arrive as
// BIOS codes: F1-F12, the cursor keys, Home/End/PgUp/PgDn/Ins/Del and their
// Ctrl forms, Tab, Shift-Tab, Enter, Esc, Backspace and printable characters
// (UTF-8 input converted to CP437; characters CP437 lacks are dropped, or
// come as text keys while Kit::setTextKeys has them on). Keys a
// terminal cannot send are unavailable. Line-mode switches keep the
// terminal's size; a terminal resize gives the screen the new size.
//
// When no window is shown the terminal's own screen (the shell's) is shown:
// curses mode is left until a window is shown again, and a key read meanwhile
// comes straight from the terminal.
//
// Escape sequences the terminal's description does not name are decoded by
// terminal_keys.h; bracketed paste is on while the screen shows, and a paste
// types nothing.
//
// The screen is a layer of the terminal's signal owner (posix_terminal.h):
// given back on close, at exit and on SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE and the fatal signals, before a stop (SIGTSTP), and taken again and
// repainted on SIGCONT in the foreground. Opening fails, with one line on standard error, when there is
// no terminal, its type is unknown or it cannot place the cursor. The curses
// screen made at the first open lives until the process ends and serves later
// opens.
#pragma once

#include <memory>

#include "kit/kit_window.h"

std::unique_ptr<Kit> makeCursesKit();

// Whether the process has a terminal to open the kit on: standard input and
// output are terminals, or the controlling terminal (/dev/tty) can be opened.
// Touches nothing; the terminal's type is checked only when the kit opens.
bool cursesTerminalAvailable();
