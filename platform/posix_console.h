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
// keyWaiting asks the descriptor at most every kPollNanos (by a monotonic
// clock, which costs no system call): work that polls after every step
// (a scan, a listing) then makes a system call for a poll only that often.
// A key already read is seen at once.
//
// PosixConsole buffers CP437 text and writes it as UTF-8 (flushed when the
// buffer fills, on flush, on destruction and at exit). flushSoon flushes only
// where a person watches: when the output is a terminal and the last flush
// is kFlushNanos ago, so progress shows while output to files and pipes goes
// in full blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PosixKeyboard {
 public:
  explicit PosixKeyboard(int fd) : fd_(fd) {}
  ~PosixKeyboard();
  static constexpr int64_t kPollNanos = 20000000;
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
  int64_t lastPoll_ = 0;  // monotonic nanoseconds of the last empty poll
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
  static constexpr int64_t kFlushNanos = 50000000;
  void write(const char* text, size_t size);
  void flush();
  void flushSoon();

 private:
  int fd_;
  int terminal_ = -1;      // isatty(fd_), asked at the first flushSoon
  int64_t lastFlush_ = 0;  // monotonic nanoseconds
  std::string buffer_;
};
