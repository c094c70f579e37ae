// Directories made and renamed by their host names (the browser's host
// view): the host takes the name as it is, the DOS name follows from the
// alias rule when the directory is next listed.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos_limits.h"
#include "platform/posix_platform_impl.h"

namespace posix_platform {

namespace {

// strnlen stops at 256, so a name of 256 bytes or more counts as 256 and is refused, while 255
// passes; null counts as empty.
bool validHostName(const char* name) {
  size_t n = name ? strnlen(name, 256) : 0;
  return n > 0 && n <= 255 && !std::memchr(name, '/', n);
}

}  // namespace

int PosixPlatform::makeHostDirectory(const char* dosDirectory, const char* hostName) {
  if (!validHostName(hostName)) return dosAccessDenied;
  DosPath path;
  if (int r = parse(dosDirectory, &path)) return r;
  const int d = path.drive;
  // The new directory is one level more, so a parent that already has kMaxDepth names is refused.
  if (path.names.size() + 1 > kMaxDepth) return dosPathNotFound;
  return retrying([&]() -> int {
    std::string dir;
    int r = resolveDirs(path, path.names.size(), &dir, nullptr);
    if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
    if (r) return dosPathNotFound;
    int fd;
    r = openTrail(d, path.names.size(), &fd);
    if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
    if (r) return r;
    if (mkdirat(fd, hostName, 0777) != 0)
      return errno == EEXIST ? dosAccessDenied : fail(d, errno, HostOp::create, areaDirectory);
    cache_.drop(dir);  // listed again, with the new entry's alias
    return dosOk;
  });
}

int PosixPlatform::renameToHostName(const char* dosPath, const char* hostName) {
  if (!validHostName(hostName)) return dosAccessDenied;
  DosPath from;
  if (int r = parse(dosPath, &from)) return r;
  const int d = from.drive;
  for (int k = 0; k < 26; ++k) {
    const std::vector<std::string>& cwd = cwd_[k].dos;
    // The drive's current directory and those above it keep their names: with A\B\C current,
    // renaming A\B is refused and A\B\D goes on. The root, with no names, matches as well.
    if (k == d && cwd.size() >= from.names.size() && std::equal(from.names.begin(), from.names.end(), cwd.begin()))
      return dosAccessDenied;
  }
  return retrying([&]() -> int {
    Target a;
    int r = lookUp(from, &a);
    if (r) return r;
    if (a.isRoot) return dosAccessDenied;
    if (a.index < 0) return dosFileNotFound;
    // Without this, RENAME_NOREPLACE would find the entry itself and answer EEXIST.
    if (a.hostName == hostName) return dosOk;
    if (renameat2(a.fd, a.hostName.c_str(), a.fd, hostName, RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return dosAccessDenied;
      // EINVAL or ENOSYS can mean that the flag is not supported, so the name is looked up first
      // and then renamed plainly; a link counts as taken even when its target is missing.
      if (errno != EINVAL && errno != ENOSYS) return fail(d, errno, HostOp::remove, areaDirectory);
      struct stat st;
      if (fstatat(a.fd, hostName, &st, AT_SYMLINK_NOFOLLOW) == 0) return dosAccessDenied;
      if (renameat(a.fd, a.hostName.c_str(), a.fd, hostName) != 0) return fail(d, errno, HostOp::remove, areaDirectory);
    }
    cache_.drop(a.dir);
    // Listings cached for a renamed directory and below it go by its old host path, so they are
    // dropped too.
    if (a.type == DT_DIR) cache_.dropTree(a.host);
    return dosOk;
  });
}

}  // namespace posix_platform
