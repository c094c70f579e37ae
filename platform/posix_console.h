// Standard input as a BIOS keyboard and standard output as the DOS console.
//
// PosixKeyboard reads keys from a file descriptor (standard input). When it
// is a terminal, its first use records the terminal's mode and puts it in
// raw mode (no echo, no line buffering, signals kept), but only while the
// process is in the terminal's foreground: a background job neither switches
// modes nor reads (it would be stopped), and a key waiting counts only in the
// foreground. The mode found is put back on every way out through the
// terminal's signal owner (posix_terminal.h): exit, SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE and the fatal signals; SIGTSTP gives it back before the
// process stops and SIGCONT takes raw mode again. After keepModes the
// terminal's modes are never touched (keys then arrive a line at a time).
//
// Escape sequences are decoded whole (terminal_keys.h): cursor and function
// keys become DOS's extended keys (0, then the scan code), sequences for no
// key and bracketed pastes give nothing; UTF-8 characters become their CP437
// byte. At the end of input no key is waiting and a read returns 27 (Esc).
//
// keyWaiting asks the descriptor at most every kPollNanos (by a monotonic
// clock, which costs no system call): work that polls after every step
// (a scan, a listing) then makes a system call for a poll only that often.
// A key already read is seen at once.
//
// A wait for a key can also watch an output descriptor (watchOutput): a
// prompt written into a pipe whose reader has gone, or to a terminal that
// hung up, has nobody to answer it, so the wait ends there (readKey gives
// 27 and outputGone tells why) instead of lasting until a key comes.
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
  // From now on the terminal's modes stay as they are (raw mode, if on, is
  // left at once).
  void keepModes();
  // `fn(context)` runs when the process was continued in the foreground
  // while readKey waited on a terminal (the prompt can be shown again).
  void onContinue(void (*fn)(void*), void* context) {
    continued_ = fn;
    context_ = context;
  }
  // Waits for a key also end when `fd` reports an error or a hang-up (a
  // pipe without reader, a closed terminal); -1 watches nothing.
  void watchOutput(int fd) { outputFd_ = fd; }
  // The last readKey ended because the watched output was gone (and gave
  // 27 for it). Cleared by the next readKey.
  bool outputGone() const { return outputGone_; }

 private:
  // Reads one key's bytes into the queue; with `wait` it blocks for the first
  // byte. False when nothing was read (no input yet, the end of input, or
  // the watched output gone while waiting).
  bool fetch(bool wait);
  // Blocks until input is readable (or a poll fails). False when the
  // watched output has gone meanwhile.
  bool waitForInput();
  // The next byte within `ms` milliseconds; -1 when none came or the input
  // ended.
  int byteWithin(int ms);
  void takeByte(int c);
  void decodeEscape();
  void push(int a, int b = -1);
  void start();

  int fd_;
  bool started_ = false;
  bool terminal_ = false;  // fd_ is a terminal
  bool keepModes_ = false;
  bool ended_ = false;
  int outputFd_ = -1;
  bool outputGone_ = false;
  unsigned char queue_[16];
  int head_ = 0, tail_ = 0;
  int64_t lastPoll_ = 0;  // monotonic nanoseconds of the last empty poll
  void (*continued_)(void*) = nullptr;
  void* context_ = nullptr;
};

class PosixConsole {
 public:
  // The newest console is also flushed at exit() (atexit), so text written
  // just before an early exit is not lost.
  explicit PosixConsole(int fd);
  ~PosixConsole();
  static constexpr int64_t kFlushNanos = 50000000;
  void write(const char* text, size_t size);
  // Bytes that are host text already (UTF-8): passed as they are.
  void writeRaw(const char* text, size_t size);
  void flush();
  void flushSoon();
  // Text that the next such text replaces: on a terminal written (and
  // flushed) only when the last flush is kFlushNanos ago, else dropped;
  // elsewhere written and flushed.
  void writeProgress(const char* text, size_t size);
  // Flushes, then closes the descriptor unless it is a terminal (a close
  // can report a write that failed late, as on NFS) and puts /dev/null in
  // its place, so that nothing opened later takes it. The error number of
  // the first failed write or of the close, or 0. A descriptor that was
  // closed when the console was made is never written, closed or replaced
  // (a file opened since may have its number): output to it fails with
  // EBADF, and finish reports that only when there was output.
  int finish();
  // A write has failed: what is written now is dropped.
  bool failed() const { return error_ != 0; }
  // The descriptor was closed when the console was made.
  bool closed() const { return closed_; }
  // Writes the current line (what followed the last line end) once more
  // from its start, and flushes.
  void showLineAgain();

 private:
  int fd_;
  bool closed_ = false;    // fd_ was closed when the console was made
  int error_ = 0;          // errno of the first write that failed
  int terminal_ = -1;      // isatty(fd_), asked at the first flushSoon
  int64_t lastFlush_ = 0;  // monotonic nanoseconds
  std::string buffer_;
  std::string line_;  // CP437 text after the last line end (at most kLineMax bytes)
  static constexpr size_t kLineMax = 256;
};
