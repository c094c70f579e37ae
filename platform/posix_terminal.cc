/*
 * Hands the terminal back and removes registered files when a signal ends the process, and gives
 * up and retakes the terminal around a stop. Registering a layer or a file installs the handlers
 * once and fills a slot in a global table, which the handlers read. An end or fatal signal unlinks
 * the armed files, leaves the layers, then raises itself again under the default or earlier
 * disposition. A stop and a continue touch only the layers.
 */
#include "platform/posix_terminal.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Signal handlers reach only globals: the layers, and the dispositions the
// handlers replaced.
const TerminalLayer* volatile layers[kTerminalLayers] = {};

const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
const int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
struct sigaction previousFatal[sizeof kFatalSignals / sizeof kFatalSignals[0]];
bool installed = false;

// A file to remove. `armed` is cleared while the path changes, so that a
// handler never reads half a path.
struct Removal {
  volatile sig_atomic_t armed;
  bool checked;  // only the file of `device` and `inode`
  dev_t device;
  ino_t inode;
  char path[4096];
};
Removal removals[kRemovalSlots];

// Signal-safe: lstat and unlink only.
void removeFiles() {
  int saved = errno;
  for (Removal& r : removals) {
    if (!r.armed) continue;
    struct stat st;
    // Device and inode are compared at signal time, so a file since renamed over the path is kept.
    if (r.checked && (lstat(r.path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != r.device || st.st_ino != r.inode))
      continue;
    unlink(r.path);
  }
  errno = saved;
}

void leaveLayers() {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  for (int i = kTerminalLayers - 1; i >= 0; --i)
    if (const TerminalLayer* l = layers[i]) l->leave();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void enterLayers() {
  for (int i = 0; i < kTerminalLayers; ++i)
    if (const TerminalLayer* l = layers[i]) l->enter();
}

// Makes `sig` act as `action` on the next raise, unblocked.
void passOn(int sig, const struct sigaction* action) {
  // The disposition must change before the unblocking: a signal is blocked while its own handler
  // runs, so the raise would otherwise stay pending, and unblocking first could enter the old
  // handler again.
  sigaction(sig, action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void onEndSignal(int sig) {
  removeFiles();
  leaveLayers();
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  passOn(sig, &byDefault);
}

void onFatalSignal(int sig) {
  removeFiles();
  leaveLayers();
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
    if (kFatalSignals[i] == sig) passOn(sig, &previousFatal[i]);
}

void onContinue(int) {
  int saved = errno;
  enterLayers();
  errno = saved;
}

void onStop(int sig) {
  int saved = errno;
  leaveLayers();
  struct sigaction ours, byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(sig, &byDefault, &ours);
  passOn(sig, &byDefault);  // stops here; SIGCONT's handler takes the terminal again
  // Reached once the process continues; without it the next Ctrl-Z would stop the process with the
  // layers still entered.
  sigaction(sig, &ours, nullptr);
  errno = saved;
}

// Installs `handler` for `sig` unless the signal is ignored; `old` receives
// the disposition found.
void catchSignal(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction found;
  sigaction(sig, nullptr, &found);
  // Recorded even for an ignored signal.
  if (old) *old = found;
  if (found.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // System calls that can be restarted resume after a stop and continue instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

void install() {
  // A second pass would store onFatalSignal as its own predecessor, and a fatal signal would then
  // be passed back to it endlessly.
  if (installed) return;
  installed = true;
  for (int sig : kEndSignals) catchSignal(sig, onEndSignal, nullptr);
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
    catchSignal(kFatalSignals[i], onFatalSignal, &previousFatal[i]);
  catchSignal(SIGTSTP, onStop, nullptr);
  catchSignal(SIGCONT, onContinue, nullptr);
  std::atexit(leaveLayers);
}

}  // namespace

void setTerminalLayer(TerminalLayerLevel level, const TerminalLayer* layer) {
  install();
  layers[level] = layer;
}

void leaveTerminal() { leaveLayers(); }

bool terminalForeground(int fd) {
  pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

void removeOnSignal(RemovalSlot slot, const char* path, bool onlyThisFile) {
  install();
  Removal& r = removals[slot];
  r.armed = 0;
  // Keeps the compiler from moving the writes below ahead of the disarming, as a handler may
  // interrupt between any two of them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // Returning here leaves the slot disarmed, its former file forgotten. A path of 4095 bytes fits
  // with its terminator; one of 4096 is refused.
  if (!path || std::strlen(path) >= sizeof r.path) return;
  r.checked = onlyThisFile;
  if (onlyThisFile) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return;
    r.device = st.st_dev;
    r.inode = st.st_ino;
  }
  std::memcpy(r.path, path, std::strlen(path) + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  r.armed = 1;
}
