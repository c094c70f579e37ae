// Standard input as a BIOS keyboard and standard output as the DOS console.
//
// PosixKeyboard reads keys from a file descriptor (standard input). When it
// is a terminal, the first use puts it in raw mode (no echo, no line
// buffering, signals kept) and the original mode is restored on every way
// out: normal exit (atexit) and SIGINT, SIGTERM and SIGHUP (the handler
// restores the terminal and re-raises the signal). Terminal escape sequences
// of cursor and function keys become DOS's extended keys (0, then the scan
// code); UTF-8 characters become their CP437 byte. At the end of input no key
// is waiting and a read returns 27 (Esc).
//
// PosixConsole buffers CP437 text and writes it as UTF-8 (flushed when the
// buffer fills, on flush, on destruction and at exit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PosixKeyboard {
 public:
  explicit PosixKeyboard(int fd) : fd_(fd) {}
  ~PosixKeyboard();
  bool keyWaiting();
  int readKey();

 private:
  // Reads one key's bytes into the queue; with `wait` it blocks for the first
  // byte. False when nothing was read (no input yet, or the end of input).
  bool fetch(bool wait);
  // The next byte within a short time (the tail of an escape sequence); -1.
  int byteSoon();
  void decodeEscape();
  void push(int a, int b = -1);
  void startRaw();

  int fd_;
  bool started_ = false;
  bool ended_ = false;
  unsigned char queue_[16];
  int head_ = 0, tail_ = 0;
};

// The scan code of an escape sequence: its final byte and its numeric
// parameters (`code` the first, `modifier` the xterm modifier, 1 = none);
// 0 when the sequence stands for no key DOS knows.
int scanCodeOfSequence(char introducer, int code, int modifier, char final);

class PosixConsole {
 public:
  // The newest console is also flushed at exit() (atexit), so text written
  // just before an early exit is not lost.
  explicit PosixConsole(int fd);
  ~PosixConsole();
  void write(const char* text, size_t size);
  void flush();

 private:
  int fd_;
  std::string buffer_;
};
