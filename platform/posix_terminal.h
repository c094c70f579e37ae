// The one owner of the terminal's signals.
//
// Whatever changes the terminal registers as a layer: the keyboard's raw
// mode (layerModes) and the curses screen (layerScreen, which curses sets up
// on top of that mode). Giving the terminal back leaves the layers from the
// top down, the screen first (alternate screen off, cursor shown, keypad
// mode and paste brackets off, curses' own terminal mode undone) and then
// the keyboard's mode (the mode found at its first use); taking it again
// enters them from the bottom up. Each layer's functions do nothing when
// their part is not in use, so leaving twice is harmless.
//
// The handlers, installed by the first registration (a signal ignored then
// stays ignored, so `nohup` and background jobs keep their choice):
//   SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE: give the terminal back, then
//     the signal's default action ends the process (exit status 128 + N);
//   SIGABRT, SIGSEGV, SIGBUS, SIGFPE: give it back, then the handler that
//     was there before (a sanitizer's) or the default action;
//   SIGTSTP (Ctrl-Z): give it back, then stop;
//   SIGCONT: take it again and repaint, but only when the process is in the
//     terminal's foreground (after `bg` it waits until `fg`).
// At exit the terminal is given back as well. Leaving runs with SIGTTOU
// blocked, so that a background process can still restore the terminal
// instead of being stopped by the attempt.
//
// Files to remove on the way out by a signal: what exists only while a run
// is under way (a save's temporary file) and what a run cut short must not
// leave (the shell's hand-off file: a run that ends by a signal hands
// nothing over). The end signals and the fatal ones remove them before
// their action; a stop does not.
//
// The layer functions run inside signal handlers: they may use only what is
// safe there (tcsetattr, write) and the curses calls curses itself makes in
// its handlers.
#pragma once

enum TerminalLayerLevel { layerModes = 0, layerScreen = 1, kTerminalLayers = 2 };

struct TerminalLayer {
  void (*leave)();  // gives the terminal back
  void (*enter)();  // takes it again; nothing when not in the foreground
};

// Installs `layer` (static, not owned) at `level`, replacing what was there;
// nullptr removes it. Installs the handlers on first use.
void setTerminalLayer(TerminalLayerLevel level, const TerminalLayer* layer);

// Gives the terminal back now: every layer from the top down.
void leaveTerminal();

// Whether the process belongs to the foreground process group of the
// terminal `fd` (true when `fd` is no terminal: nothing to wait for).
bool terminalForeground(int fd);

// The slots of removeOnSignal, one file each.
enum RemovalSlot { removalHandOff = 0, removalTemporary = 1, kRemovalSlots = 2 };

// From now on a signal that ends the process removes host file `path`
// (absolute, or relative to the working directory, which the platform
// never changes; copied, at most 4095 bytes), replacing what `slot` held;
// nullptr removes nothing there. With `onlyThisFile` the file is removed
// only while it is still the regular file that `path` names now (a file
// put there later stays). Installs the handlers on first use.
void removeOnSignal(RemovalSlot slot, const char* path, bool onlyThisFile = false);
