#include "platform/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/posix_terminal.h"
#include "platform/terminal_keys.h"

namespace {

// The terminal's mode before raw mode, and raw mode itself; the terminal
// owner's handlers reach them through the layer below, so they live outside
// any object.
struct {
  int fd = -1;  // the terminal whose mode is recorded; -1 none
  struct termios found;
  struct termios raw;
  volatile sig_atomic_t wanted = 0;     // raw mode is to be on
  volatile sig_atomic_t on = 0;         // raw mode is on
  volatile sig_atomic_t continues = 0;  // times the terminal owner took it again
} terminalMode;

void leaveRawMode() {
  if (!terminalMode.on) return;
  terminalMode.on = 0;
  tcsetattr(terminalMode.fd, TCSAFLUSH, &terminalMode.found);
}

// Also after a stop: a shell may have set its own mode meanwhile.
void enterRawMode() {
  if (!terminalMode.wanted || terminalMode.fd < 0 || !terminalForeground(terminalMode.fd)) return;
  if (tcsetattr(terminalMode.fd, TCSAFLUSH, &terminalMode.raw) == 0) terminalMode.on = 1;
}

void continueRawMode() {
  terminalMode.continues = terminalMode.continues + 1;
  enterRawMode();
}

const TerminalLayer kRawModeLayer = {leaveRawMode, continueRawMode};

// The console whose buffer an exit() outside main's return must still flush.
PosixConsole* liveConsole = nullptr;
void flushLiveConsole() {
  if (liveConsole) liveConsole->flush();
}

// The keyboard's bytes for the escape decoder.
class ByteSource : public KeySource {
 public:
  explicit ByteSource(PosixKeyboard* k, int (PosixKeyboard::*byteWithin)(int)) : k_(k), byteWithin_(byteWithin) {}
  int next(int ms) override { return (k_->*byteWithin_)(ms); }

 private:
  PosixKeyboard* k_;
  int (PosixKeyboard::*byteWithin_)(int);
};

}  // namespace

PosixKeyboard::~PosixKeyboard() {
  if (terminalMode.fd == fd_) {
    leaveRawMode();
    setTerminalLayer(layerModes, nullptr);
    terminalMode.wanted = 0;
    terminalMode.fd = -1;
  }
}

void PosixKeyboard::start() {
  started_ = true;
  terminal_ = isatty(fd_);
  if (!terminal_ || keepModes_ || terminalMode.fd >= 0) return;
  // The mode is recorded at once, also in the background, so that it is the
  // shell's and not one that curses sets up later.
  struct termios mode;
  if (tcgetattr(fd_, &mode) != 0) return;
  terminalMode.found = mode;
  mode.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  mode.c_iflag &= ~(IXON | ICRNL);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  terminalMode.raw = mode;
  terminalMode.fd = fd_;
  terminalMode.wanted = 1;
  setTerminalLayer(layerModes, &kRawModeLayer);
}

void PosixKeyboard::keepModes() {
  keepModes_ = true;
  if (terminalMode.fd == fd_) {
    terminalMode.wanted = 0;
    leaveRawMode();
  }
}

void PosixKeyboard::push(int a, int b) {
  queue_[tail_++ % 16] = static_cast<unsigned char>(a);
  if (b >= 0) queue_[tail_++ % 16] = static_cast<unsigned char>(b);
}

int PosixKeyboard::byteWithin(int ms) {
  struct pollfd p = {fd_, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return -1;
  unsigned char c;
  ssize_t n;
  do n = read(fd_, &c, 1);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return -1;
  return c;
}

void PosixKeyboard::decodeEscape() {
  ByteSource in(this, &PosixKeyboard::byteWithin);
  for (;;) {
    EscapeResult r = readEscape(in);
    switch (r.kind) {
      case EscapeResult::escape:
        push(27);
        return;
      case EscapeResult::altKey:  // Esc followed by an ordinary key: both as they are
        push(27);
        if (r.unit == 27) continue;  // the second Esc may start a sequence
        takeByte(r.unit);
        return;
      case EscapeResult::mapped:
        if (r.key & 0xFF)
          push(r.key & 0xFF);
        else
          push(0, r.key >> 8);
        return;
      case EscapeResult::pasteStart:
        skipPaste(in);
        return;
      case EscapeResult::pasteEnd:
      case EscapeResult::none:
        return;
    }
  }
}

void PosixKeyboard::takeByte(int c) {
  if (c >= 0xC0 && c < 0xF8) {
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t u = c & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
      int b = byteWithin(40);
      if (b < 0 || (b & 0xC0) != 0x80) return;  // broken UTF-8 is dropped
      u = (u << 6) | (b & 0x3F);
    }
    int byte = unicodeToCp437(u);
    if (byte >= 0) push(byte);
  } else if (c == '\n') {
    push('\r');  // Enter as the BIOS reports it
  } else if (c == 0x7F) {
    push(8);  // Backspace
  } else if (c < 0x80) {
    push(c);
  }
}

// Waiting in the foreground (or on input that is no terminal): a continue
// after Ctrl-Z ends the poll, so the prompt can be shown again. In the
// background the read that follows stops the process until `fg`; SIGCONT
// then switches raw mode on before it goes on.
bool PosixKeyboard::waitForInput() {
  for (;;) {
    if (terminal_ && !terminalForeground(fd_)) return true;
    sig_atomic_t seen = terminalMode.continues;
    struct pollfd p[2] = {{fd_, POLLIN, 0}, {outputFd_, 0, 0}};
    int n = poll(p, outputFd_ >= 0 ? 2 : 1, -1);
    if (n > 0 && outputFd_ >= 0 && p[1].revents && !p[0].revents) {
      if (p[1].revents & (POLLERR | POLLHUP)) return false;
      outputFd_ = -1;  // POLLNVAL: no output to watch
      continue;
    }
    if (n >= 0 || errno != EINTR) return true;
    if (terminal_ && terminalMode.continues != seen && continued_) continued_(context_);
  }
}

bool PosixKeyboard::fetch(bool wait) {
  if (!started_) start();
  if (ended_) return false;
  if (terminalMode.wanted && !terminalMode.on && terminalMode.fd == fd_) enterRawMode();
  if (!wait) {
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    // In the background a read would stop the process: the key is the
    // foreground's.
    if (terminal_ && !terminalForeground(fd_)) return false;
  }
  if (wait && !waitForInput()) return false;
  unsigned char c;
  ssize_t n;
  do n = read(fd_, &c, 1);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  if (c == 27)
    decodeEscape();
  else
    takeByte(c);
  return true;
}

namespace {

// The coarse clock: its tick (a few milliseconds) is fine enough for the
// paces of polls and flushes, and reading it costs less than the fine one,
// which a scan that polls after every directory would pay every time.
int64_t monotonicNanos() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

bool PosixKeyboard::keyWaiting() {
  if (head_ != tail_) return true;
  int64_t now = monotonicNanos();
  if (now - lastPoll_ < kPollNanos) return false;
  while (head_ == tail_)
    if (!fetch(false)) {
      lastPoll_ = now;
      return false;
    }
  return true;
}

int PosixKeyboard::readKey() {
  outputGone_ = false;
  while (head_ == tail_)
    if (!fetch(true)) {
      outputGone_ = !ended_;
      return 27;
    }
  return queue_[head_++ % 16];
}

PosixConsole::PosixConsole(int fd) : fd_(fd) {
  if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {  // closed: the number is not ours
    closed_ = true;
    terminal_ = 0;
  }
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(flushLiveConsole);
  }
  liveConsole = this;
}

PosixConsole::~PosixConsole() {
  flush();
  if (liveConsole == this) liveConsole = nullptr;
}

void PosixConsole::write(const char* text, size_t size) {
  const char* end = text + size;
  const char* lineStart = text;
  for (const char* t = text; t < end; ++t)
    if (*t == '\n') lineStart = t + 1;
  if (lineStart != text) line_.clear();
  line_.append(lineStart, static_cast<size_t>(end - lineStart));
  if (line_.size() > kLineMax) line_.erase(0, line_.size() - kLineMax);
  char utf8[4];
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      buffer_ += static_cast<char>(c);
    } else {
      buffer_.append(utf8, appendUtf8(cp437ToUnicode(c), utf8));
    }
  }
  if (buffer_.size() >= 8192) flush();
}

void PosixConsole::writeRaw(const char* text, size_t size) {
  line_.clear();  // not CP437: nothing to write again
  buffer_.append(text, size);
  if (buffer_.size() >= 8192) flush();
}

void PosixConsole::showLineAgain() {
  std::string again = "\r" + line_;
  write(again.data(), again.size());
  line_ = again.substr(1);
  flush();
}

void PosixConsole::flushSoon() {
  if (buffer_.empty()) return;
  if (terminal_ < 0) terminal_ = isatty(fd_) ? 1 : 0;
  if (!terminal_) return;
  int64_t now = monotonicNanos();
  if (now - lastFlush_ < kFlushNanos) return;
  flush();
}

void PosixConsole::writeProgress(const char* text, size_t size) {
  if (terminal_ < 0) terminal_ = isatty(fd_) ? 1 : 0;
  if (terminal_ && monotonicNanos() - lastFlush_ < kFlushNanos) return;
  write(text, size);
  flush();
}

void PosixConsole::flush() {
  if (fd_ < 0 || closed_) {  // finished, or never open: what is written is lost
    if (closed_ && !buffer_.empty() && !error_) error_ = EBADF;
    buffer_.clear();
    return;
  }
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // output gone (full disk, closed pipe): remembered, the rest dropped
      if (!error_) error_ = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
  lastFlush_ = monotonicNanos();
}

int PosixConsole::finish() {
  flush();
  if (fd_ < 0 || closed_ || isatty(fd_)) return error_;
  if (::close(fd_) != 0 && !error_) error_ = errno;
  int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0 && null != fd_) {
    ::dup2(null, fd_);
    ::close(null);
  }
  fd_ = -1;
  return error_;
}
