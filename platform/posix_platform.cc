#include "platform/posix_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_limits.h"
#include "platform/posix_drive_map.h"
#include "platform/posix_hand_off.h"
#include "platform/posix_platform_impl.h"

namespace posix_platform {

int PosixPlatform::fail(int d, int err, HostOp op, int area) {
  failure_ = err;
  HostError h = hostError(err, op);
  int code = h.criticalCode;
  if (code < 0 && (err == ENOENT || err == ENOTDIR || err == EACCES) && !rootReady(d)) code = 2;
  if (code < 0) return h.dosError;
  bool write = op == HostOp::create || op == HostOp::remove || op == HostOp::write;
  if (raiseCriticalError(d + 1, write, area, code)) {
    cache_.clear();  // the disk may have been changed meanwhile
    return kRetry;
  }
  return dosCriticalFail;
}

void PosixPlatform::showPrompt(const char* text) {
  if ((!text && promptShown_ == 0) || outputIsConsole() || isatty(2) != 1) return;
  // The prompt ends in "\r", so whatever standard error shows next
  // overwrites it; taking it away blanks what it showed.
  std::string shown;
  if (text) {
    shown = cp437ToUtf8(text);
    promptShown_ = std::strlen(text);  // one column per CP437 character
  } else {
    shown.assign(promptShown_ + 2, ' ');
    shown.front() = shown.back() = '\r';
    promptShown_ = 0;
  }
  for (size_t at = 0; at < shown.size();) {
    ssize_t n = ::write(2, shown.data() + at, shown.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
}

bool PosixPlatform::enterable(int d, const std::vector<std::string>& hostNames) const {
  if (d < 0 || d >= 26 || !map_.mapped[d]) return false;
  OwnedFd at;
  at.fd = open(map_.root[d].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; at.fd >= 0 && i < hostNames.size(); ++i) {
    int fd = openat(at.fd, hostNames[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(at.fd);
    at.fd = fd;
  }
  if (at.fd < 0) return false;
  int self = openat(at.fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (self < 0) return false;
  close(self);
  return true;
}

namespace {

// The shell's own path of `dir`: $PWD when it names that very directory, so
// that a shell that came through a symbolic link stays on the link's path
// (`cd ..` and the prompt as before) where kiv leaves it where it was. A
// $PWD that is not absolute or holds "." or ".." names are no shell's.
std::string shellPathOf(const std::string& dir) {
  const char* pwd = getenv("PWD");
  if (dir.empty() || !pwd || pwd[0] != '/' || strstr(pwd, "/./") || strstr(pwd, "/../")) return dir;
  size_t n = strlen(pwd);
  if ((n >= 2 && strcmp(pwd + n - 2, "/.") == 0) || (n >= 3 && strcmp(pwd + n - 3, "/..") == 0)) return dir;
  struct stat a, b;
  if (stat(pwd, &a) != 0 || stat(dir.c_str(), &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) return dir;
  return pwd;
}

}  // namespace

bool PosixPlatform::publishStartDirectory() {
  console_.flush();
  const char* file = getenv("KIV_CWD_FILE");
  if (!file || !*file || dropHandOffAfterHangUp(file)) return true;
  bool there = !startDir_.empty() && faccessat(AT_FDCWD, startDir_.c_str(), X_OK, AT_EACCESS) == 0;
  return writeHandOffFile(file, there ? shellPathOf(startDir_) : std::string(), englishMessages());
}

bool PosixPlatform::publishCurrentDirectory() {
  console_.flush();
  std::string dir = hostOf(current_, cwd_[current_].host);
  if (!enterable(current_, cwd_[current_].host)) dir.clear();
  const char* file = getenv("KIV_CWD_FILE");
  if (!file || !*file) {
    char* real = realpath(dir.c_str(), nullptr);
    bool moved = !real || startDir_ != real;
    free(real);
    if (moved && isatty(2)) fputs(shellFunctionHint(getenv("SHELL"), englishMessages()).c_str(), stderr);
    return true;
  }
  return writeHandOffFile(file, shellPathOf(dir), englishMessages());
}

void PosixPlatform::setUp(const DriveMap& map) {
  ++moves_;
  map_ = map;
  current_ = -1;
  for (int d = 0; d < 26 && current_ < 0; ++d)
    if (map_.mapped[d]) current_ = d;
  char* wd = getcwd(nullptr, 0);
  if (!wd) return;
  startDir_ = wd;
  free(wd);
  int best = -1;
  Cwd names;
  if (!locate(startDir_, &best, &names)) return;
  current_ = best;
  cwd_[best].dos = std::move(names.dos);
  cwd_[best].host = std::move(names.host);
}

bool PosixPlatform::locate(const std::string& real, int* drive, Cwd* names) {
  int best = -1;
  size_t bestLength = 0;
  for (int d = 0; d < 26; ++d) {
    if (!map_.mapped[d]) continue;
    char* root = realpath(map_.root[d].c_str(), nullptr);
    if (!root) continue;
    std::string r = root;
    free(root);
    bool inside =
        real == r || r == "/" || (real.compare(0, r.size(), r) == 0 && real.size() > r.size() && real[r.size()] == '/');
    if (inside && (best < 0 || r.size() > bestLength)) {
      best = d;
      bestLength = r.size();
    }
  }
  if (best < 0) return false;
  *drive = best;
  std::string rest = bestLength == 1 ? real.substr(1) : real.substr(bestLength);
  names->dos = dosNamesBelow(best, rest, DirCache::Check::trust, &names->host);
  size_t depth = 0;
  for (size_t at = 0; at < rest.size(); ++at)
    if (rest[at] != '/' && (at == 0 || rest[at - 1] == '/')) ++depth;
  names->cut = names->host.size() < depth;
  return true;
}

std::string PosixPlatform::realDirectory(const char* text) const {
  std::string path = text ? text : "";
  if (path == "~" || path.rfind("~/", 0) == 0) {
    const char* home = getenv("HOME");
    if (!home || !*home) return {};
    path = home + path.substr(1);
  }
  if (path.empty()) return {};
  if (path[0] != '/') {
    if (startDir_.empty()) return {};
    path = startDir_ + "/" + path;
  }
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string r = real;
  free(real);
  struct stat st;
  if (stat(r.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return r;
}

int PosixPlatform::locateHostDirectory(const char* text, char* out) {
  std::string real = realDirectory(text);
  if (real.empty()) return 0;
  int d = -1;
  Cwd names;
  if (!locate(real, &d, &names)) return 2;
  // The names stop early where the DOS view holds no more, or at a
  // directory on the way that cannot be listed.
  if (names.cut) return listing(d, hostOf(d, names.host), DirCache::Check::trust) ? 3 : 4;
  std::string dos = dosText(d, names.dos);
  if (dos.size() > kMaxPath) return 0;
  std::memcpy(out, dos.c_str(), dos.size() + 1);
  return 1;
}

int PosixPlatform::hostPathOf(const char* dosPath, char* out, size_t size) {
  DosPath path;
  if (int r = parse(dosPath, &path)) return r;
  std::string host;
  int r = resolveDirs(path, path.names.size(), &host, nullptr);
  if (r == kHostFailure || r) return dosPathNotFound;
  if (host.size() >= size) return dosOutOfMemory;
  std::memcpy(out, host.c_str(), host.size() + 1);
  return dosOk;
}

bool PosixPlatform::publishHostDirectory(const char* text) {
  console_.flush();
  std::string real = realDirectory(text);
  if (!real.empty() && faccessat(AT_FDCWD, real.c_str(), X_OK, AT_EACCESS) != 0) real.clear();
  const char* file = getenv("KIV_CWD_FILE");
  if (!file || !*file) {
    if (isatty(2)) fputs(shellFunctionHint(getenv("SHELL"), englishMessages()).c_str(), stderr);
    return true;
  }
  return writeHandOffFile(file, real, englishMessages());
}

const char* PosixPlatform::treeFileHome(char letter) {
  const char* root = Platform::treeFileHome(letter);
  if (!map_.homeOnly || root[0] != 'C') return root;
  // $XDG_STATE_HOME/kiv, or ~/.local/state/kiv; it must lie inside drive C
  // (the home directory) to have a DOS path.
  const char* xdg = getenv("XDG_STATE_HOME");
  const char* home = getenv("HOME");
  std::string dir;
  if (xdg && xdg[0] == '/')
    dir = xdg;
  else if (home && home[0] == '/')
    dir = std::string(home) + "/.local/state";
  else
    return root;
  dir = withoutEmptyNames(dir + "/kiv");  // as the drive's root is
  const std::string& top = map_.root[2];
  size_t skip = top == "/" ? 1 : top.size() + 1;
  if (top != "/" && (dir.compare(0, top.size(), top) != 0 || dir.size() <= top.size() || dir[top.size()] != '/'))
    return root;
  // Made as the state directories are meant to be: private to the user.
  for (size_t at = skip; at <= dir.size(); ++at)
    if (at == dir.size() || dir[at] == '/')
      if (mkdir(dir.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return root;
  std::string rest = dir.substr(skip);
  std::vector<std::string> hostNames;
  std::vector<std::string> dos = dosNamesBelow(2, rest, DirCache::Check::now, &hostNames);
  size_t parts = 1;
  for (char c : rest) parts += c == '/';
  if (dos.size() != parts) return root;  // not reachable by DOS names, or too long
  static char text[kMaxPath + 1];
  std::string path = "C:\\";
  for (const std::string& name : dos) path += name + "\\";
  if (path.size() > kMaxPath) return root;
  std::memcpy(text, path.c_str(), path.size() + 1);
  return text;
}

}  // namespace posix_platform

std::unique_ptr<Platform> makePosixPlatformFrom(const DriveMap& map) {
  std::unique_ptr<posix_platform::PosixPlatform> p(new (std::nothrow) posix_platform::PosixPlatform());
  if (!p) return p;
  p->setUp(map);
  // DOSTHREADS: how many threads read directories ahead of a scan, also
  // where the disk's directories are in memory; 0 none, at most 8. Unset:
  // Prefetch's default (8, none on one processor), where reads wait for the
  // disk. A value that is no number 0 or more is named on standard error
  // and counts as unset.
  if (const char* threads = getenv("DOSTHREADS"); threads && *threads) {
    char* end = nullptr;
    errno = 0;
    long n = strtol(threads, &end, 10);
    if (errno == ERANGE && n == LONG_MAX) errno = 0;  // a count past every limit is 8 as well
    if (*end == 0 && n >= 0 && errno == 0)
      p->setReadAhead(n == 0 ? -1 : static_cast<int>(std::min(n, 8L)), true);
    else
      fprintf(stderr, "%s: DOSTHREADS: ignored \"%s\": not a number 0 or more\n", program_invocation_short_name,
              escapeControls(threads, false).c_str());
  }
  return p;
}

std::unique_ptr<Platform> makePosixPlatform() {
  std::vector<std::string> complaints;
  DriveMap map = parseDriveMap(getenv("DOSDRIVES"), getenv("DOSLABELS"), getenv("HOME"), &complaints);
  for (const std::string& line : complaints) fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
  return makePosixPlatformFrom(map);
}
