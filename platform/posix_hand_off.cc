#include "platform/posix_hand_off.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_errors.h"
#include "platform/posix_terminal.h"

namespace {

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void complain(const char* why) { std::fprintf(stderr, "kiv: KIV_CWD_FILE: %s\n", why); }

const char* notRegular(bool english) {
  return english ? "not a regular file (a link, FIFO, device or directory), not written"
                 : "keine gew\xC3\xB6hnliche Datei (Verkn\xC3\xBCpfung, FIFO, Ger\xC3\xA4t oder Verzeichnis), nicht "
                   "beschrieben";
}

// Standard input is a terminal that has hung up: it answers every request
// but one with EIO, where what is no terminal says ENOTTY.
bool inputTerminalHungUp() { return !isatty(0) && errno == EIO; }

}  // namespace

void removeHandOffFileOnSignal() {
  const char* file = getenv("KIV_CWD_FILE");
  if (file && *file) removeOnSignal(removalHandOff, file, true);
}

bool dropHandOffAfterHangUp(const char* file) {
  if (!inputTerminalHungUp()) return false;
  struct stat st;
  if (lstat(file, &st) == 0 && S_ISREG(st.st_mode)) unlink(file);
  return true;
}

bool writeHandOffFile(const char* file, const std::string& dir, bool english) {
  // O_NONBLOCK: opening a FIFO without a reader fails at once (ENXIO)
  // instead of waiting for one; with a reader it opens and is refused below.
  // No O_TRUNC before the file is known to be a regular one.
  int fd = open(file, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    int e = errno;
    if (e == ELOOP || e == ENXIO || e == EISDIR)
      complain(notRegular(english));
    else
      complain(hostErrorText(e, english));
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    complain(notRegular(english));
    return false;
  }
  std::string data = dir;
  if (!data.empty()) data += '\0';
  bool ok = ftruncate(fd, 0) == 0 && writeAll(fd, data.data(), data.size());
  if (!ok) {
    int e = errno;
    if (ftruncate(fd, 0) != 0) e = errno;  // the message says the hand-off failed either way
    close(fd);
    complain(hostErrorText(e, english));
    return false;
  }
  if (close(fd) != 0) {
    complain(hostErrorText(errno, english));
    return false;
  }
  // Written: the shell takes it from here, so a signal from now on leaves it.
  removeOnSignal(removalHandOff, nullptr);
  return true;
}

std::string shellFunctionHint(const char* shellPath, bool english) {
  const char* base = shellPath ? std::strrchr(shellPath, '/') : nullptr;
  base = base ? base + 1 : (shellPath ? shellPath : "");
  std::string line;
  if (std::strcmp(base, "fish") == 0)
    line = "echo 'kiv --init fish | source' >> ~/.config/fish/config.fish";
  else if (std::strcmp(base, "zsh") == 0)
    line = "echo 'eval \"$(kiv --init zsh)\"' >> ~/.zshrc";
  else
    line = "echo 'eval \"$(kiv --init bash)\"' >> ~/.bashrc";
  if (english)
    return "kiv: the shell changes its directory only with the shell function kiv; set it up with: " + line + "\n";
  return "kiv: Die Shell wechselt das Verzeichnis nur mit der Shell-Funktion kiv; einrichten mit: " + line + "\n";
}
