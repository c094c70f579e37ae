#include "platform/posix_console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"

namespace {

// The terminal's mode before raw mode; restored from atexit and from signal
// handlers, so it lives outside any object.
struct termios savedMode;
int savedFd = -1;

// The console whose buffer an exit() outside main's return must still flush.
PosixConsole* liveConsole = nullptr;
void flushLiveConsole() {
  if (liveConsole) liveConsole->flush();
}

void restoreTerminal() {
  if (savedFd >= 0) tcsetattr(savedFd, TCSAFLUSH, &savedMode);
}

void restoreAndReraise(int sig) {
  restoreTerminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

enum Key { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kKeys };
// Scan codes plain, with Ctrl, with Alt (Shift gives the plain code).
const uint8_t kCursor[kKeys][3] = {{0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
                                   {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F}, {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
                                   {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3}};

int cursorScan(int key, int modifier) {
  int m = modifier - 1;
  return kCursor[key][(m & 4) ? 1 : (m & 2) ? 2 : 0];
}

// Function key 1-12 with an xterm modifier.
int functionScan(int fn, int modifier) {
  int m = modifier - 1;
  int row = (m & 4) ? 2 : (m & 2) ? 3 : (m & 1) ? 1 : 0;  // plain, shift, ctrl, alt
  if (fn <= 10) return (row == 0 ? 0x3B : row == 1 ? 0x54 : row == 2 ? 0x5E : 0x68) + fn - 1;
  return 0x85 + row * 2 + (fn - 11);
}

}  // namespace

int scanCodeOfSequence(char introducer, int code, int modifier, char final) {
  if (modifier < 1) modifier = 1;
  if (introducer == '[' && final == '~') {
    switch (code) {
      case 1:
      case 7:
        return cursorScan(kHome, modifier);
      case 2:
        return cursorScan(kIns, modifier);
      case 3:
        return cursorScan(kDel, modifier);
      case 4:
      case 8:
        return cursorScan(kEnd, modifier);
      case 5:
        return cursorScan(kPgUp, modifier);
      case 6:
        return cursorScan(kPgDn, modifier);
      case 11:
      case 12:
      case 13:
      case 14:
      case 15:
        return functionScan(code - 10, modifier);
      case 17:
      case 18:
      case 19:
      case 20:
      case 21:
        return functionScan(code - 11, modifier);
      case 23:
      case 24:
        return functionScan(code - 12, modifier);
      default:
        return 0;
    }
  }
  if (introducer == '\x01') {  // Linux console: ESC [ [ A..E
    return final >= 'A' && final <= 'E' ? functionScan(final - 'A' + 1, 1) : 0;
  }
  switch (final) {
    case 'A':
      return cursorScan(kUp, modifier);
    case 'B':
      return cursorScan(kDown, modifier);
    case 'C':
      return cursorScan(kRight, modifier);
    case 'D':
      return cursorScan(kLeft, modifier);
    case 'H':
      return cursorScan(kHome, modifier);
    case 'F':
      return cursorScan(kEnd, modifier);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionScan(final - 'P' + 1, modifier);
    case 'Z':
      return introducer == '[' ? 0x0F : 0;  // Shift-Tab
    default:
      return 0;
  }
}

PosixKeyboard::~PosixKeyboard() {
  if (savedFd == fd_) {
    restoreTerminal();
    savedFd = -1;
  }
}

void PosixKeyboard::startRaw() {
  started_ = true;
  if (!isatty(fd_) || savedFd >= 0) return;
  struct termios mode;
  if (tcgetattr(fd_, &mode) != 0) return;
  savedMode = mode;
  savedFd = fd_;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(restoreTerminal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action = {};
      action.sa_handler = restoreAndReraise;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, nullptr);
    }
  }
  mode.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  mode.c_iflag &= ~(IXON | ICRNL);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSAFLUSH, &mode);
}

void PosixKeyboard::push(int a, int b) {
  queue_[tail_++ % 16] = static_cast<unsigned char>(a);
  if (b >= 0) queue_[tail_++ % 16] = static_cast<unsigned char>(b);
}

int PosixKeyboard::byteSoon() {
  struct pollfd p = {fd_, POLLIN, 0};
  if (poll(&p, 1, 40) <= 0) return -1;
  unsigned char c;
  ssize_t n;
  do n = read(fd_, &c, 1);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return -1;
  return c;
}

void PosixKeyboard::decodeEscape() {
  int c = byteSoon();
  if (c < 0) {
    push(27);
    return;
  }
  if (c != '[' && c != 'O') {
    push(27);  // Esc followed by an ordinary key (Alt-key): both as they are
    push(c);
    return;
  }
  char introducer = static_cast<char>(c);
  int params[2] = {0, 0};
  int count = 0;
  int final = byteSoon();
  if (introducer == '[' && final == '[') {
    introducer = '\x01';
    final = byteSoon();
  }
  while (final >= 0 && ((final >= '0' && final <= '9') || final == ';')) {
    if (final == ';') {
      if (++count > 1) count = 1;
    } else {
      params[count] = params[count] * 10 + (final - '0');
    }
    final = byteSoon();
  }
  if (final < 0) return;  // a broken sequence is dropped
  if (introducer != '[' || final != '~') {
    // "ESC [ 1 ; 5 A": the code is 1, the modifier second.
    if (count == 0) params[1] = params[0] ? params[0] : 1;
  }
  int scan = scanCodeOfSequence(introducer, params[0], params[1] ? params[1] : 1, static_cast<char>(final));
  if (scan) push(0, scan);
}

bool PosixKeyboard::fetch(bool wait) {
  if (!started_) startRaw();
  if (ended_) return false;
  if (!wait) {
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
  }
  unsigned char c;
  ssize_t n;
  do n = read(fd_, &c, 1);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  if (c == 27) {
    decodeEscape();
  } else if (c >= 0xC0 && c < 0xF8) {
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t u = c & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
      int b = byteSoon();
      if (b < 0 || (b & 0xC0) != 0x80) return true;  // broken UTF-8 is dropped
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
  return true;
}

namespace {

int64_t monotonicNanos() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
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
  while (head_ == tail_)
    if (!fetch(true)) return 27;
  return queue_[head_++ % 16];
}

PosixConsole::PosixConsole(int fd) : fd_(fd) {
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

void PosixConsole::flushSoon() {
  if (buffer_.empty()) return;
  if (terminal_ < 0) terminal_ = isatty(fd_) ? 1 : 0;
  if (!terminal_) return;
  int64_t now = monotonicNanos();
  if (now - lastFlush_ < kFlushNanos) return;
  flush();
}

void PosixConsole::flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // output gone (closed pipe): nothing else to do with it
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
  lastFlush_ = monotonicNanos();
}
