// Directories, entries and disks of the POSIX platform: changing, making
// and removing directories, deleting, renaming and replacing entries, their
// attributes and stamps, and the free space of a drive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_limits.h"
#include "platform/dos_names.h"
#include "platform/posix_platform_impl.h"
#include "platform/posix_terminal.h"

namespace posix_platform {

namespace {

// The replaced file's mode, and its owner as far as the process may give it
// (root: owner and group; others: the group, when they belong to it), carry
// over to the file that takes its place. Best effort: a file that cannot be
// changed keeps what it was created with.
void keepOwnership(int newDir, const char* newName, int oldDir, const char* oldName) {
  struct stat old;
  if (fstatat(oldDir, oldName, &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) return;
  int fd = openat(newDir, newName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  bool root = geteuid() == 0;
  if (fchown(fd, root ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) != 0) {
    // not permitted: the new file keeps the process's owner and group
  }
  if (fchmod(fd, old.st_mode & 07777) != 0) {
    // as above
  }
  close(fd);
}

// Puts file `name` of directory `fromDir` in the place of the file that the
// symbolic link `link` (a host path) leads to, following a chain of links; a
// dangling link gets its target created. The new file goes to the target's
// directory first (renamed when it is on the same file system, else copied),
// so that the final rename there is atomic. 0, or the errno of the step that
// failed; the new file is gone either way.
int replaceThroughLink(int fromDir, const std::string& name, const std::string& link) {
  std::string path = link;
  for (int hops = 0;; ++hops) {
    if (hops == 40) return unlinkat(fromDir, name.c_str(), 0), ELOOP;
    std::vector<char> buf(4096);
    ShortPath at;
    ssize_t n = shortenPath(path, &at) ? readlinkat(at.fd, at.rest, buf.data(), buf.size()) : -1;
    if (n < 0 && (errno == EINVAL || errno == ENOENT)) break;  // the target itself, or a dangling link's
    if (n < 0 || static_cast<size_t>(n) == buf.size()) {
      int err = n < 0 ? errno : ENAMETOOLONG;
      unlinkat(fromDir, name.c_str(), 0);
      return err;
    }
    std::string next(buf.data(), static_cast<size_t>(n));
    path = next[0] == '/' ? next : path.substr(0, path.rfind('/') + 1) + next;
  }
  size_t slash = path.rfind('/');
  std::string dir = slash == 0 ? "/" : path.substr(0, slash), base = path.substr(slash + 1);
  OwnedFd toDir;
  ShortPath at;
  if (shortenPath(dir, &at)) toDir.fd = openat(at.fd, at.rest, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (toDir.fd < 0 || base.empty()) {
    int err = toDir.fd < 0 ? errno : EISDIR;
    unlinkat(fromDir, name.c_str(), 0);
    return err;
  }
  if (renameat2(fromDir, name.c_str(), toDir.fd, name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EXDEV) {
      int err = errno;
      unlinkat(fromDir, name.c_str(), 0);
      return err;
    }
    // Another file system: a copy beside the target, then the rename.
    OwnedFd in, out;
    in.fd = openat(fromDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    out.fd =
        in.fd < 0 ? -1 : openat(toDir.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    int err = in.fd < 0 || out.fd < 0 ? errno : 0;
    char chunk[8192];
    for (ssize_t got; !err && (got = read(in.fd, chunk, sizeof chunk)) != 0;) {
      if (got < 0) {
        if (errno != EINTR) err = errno;
        continue;
      }
      for (ssize_t done = 0; !err && done < got;) {
        ssize_t put = write(out.fd, chunk + done, static_cast<size_t>(got - done));
        if (put > 0)
          done += put;
        else if (errno != EINTR)
          err = put < 0 ? errno : ENOSPC;
      }
    }
    bool created = out.fd >= 0;
    if (out.fd >= 0 && close(out.fd) != 0 && !err) err = errno;
    out.fd = -1;
    unlinkat(fromDir, name.c_str(), 0);
    if (err) {
      if (created) unlinkat(toDir.fd, name.c_str(), 0);
      return err;
    }
  }
  keepOwnership(toDir.fd, name.c_str(), toDir.fd, base.c_str());
  if (renameat(toDir.fd, name.c_str(), toDir.fd, base.c_str()) != 0) {
    int err = errno;
    unlinkat(toDir.fd, name.c_str(), 0);
    return err;
  }
  return 0;
}

}  // namespace

int PosixPlatform::changeDirectory(const char* text) {
  ++moves_;
  if (text && changeOnTrail(text)) return dosOk;
  DosPath path;
  if (int r = parse(text, &path)) return r;
  const int d = path.drive;
  return retrying([&]() -> int {
    std::string host;
    std::vector<std::string> hostNames;
    int64_t vouched = 0;
    int r = resolveDirs(path, path.names.size(), &host, &hostNames, &vouched);
    if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
    if (r) return dosPathNotFound;
    if (path.names.size() > kMaxDepth || dosLength(path.names) > kMaxPath) return dosPathNotFound;
    bool root = path.names.empty();
    if (root) {
      if (cache_.peek(host)) {
        // Revalidates at most once per trust span.
        if (std::shared_ptr<DirListing> l = listing(d, host, DirCache::Check::trust)) vouched = l->checkedAt;
      }
    } else if (path.names.size() < trail_[d].levels.size() && trail_[d].levels[path.names.size()].listing) {
      vouched = std::min(vouched, trail_[d].levels[path.names.size()].listing->checkedAt);  // its own listing
    }
    if (vouched && monotonicNanos() - vouched < DirCache::kTrustNanos) {
      // Listings checked within the trust span vouch for the directory, so
      // walking down from the root costs no system call per name.
      cwd_[d].dos.swap(path.names);  // the attempt succeeded: `path` is not needed again
      cwd_[d].host.swap(hostNames);
      cwd_[d].trailVersion = trail_[d].version;
      return dosOk;
    }
    // Entered one name at a time, never through a link that took a name.
    int fd;
    r = openTrail(d, path.names.size(), &fd);
    if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
    if (r) return r;
    if (root && access(host.c_str(), R_OK | X_OK) != 0) return fail(d, errno, HostOp::lookup, areaDirectory);
    cwd_[d].dos = path.names;
    cwd_[d].host = std::move(hostNames);
    cwd_[d].trailVersion = trail_[d].version;
    return dosOk;
  });
}

int PosixPlatform::makeDirectory(const char* text) {
  DosPath path;
  if (int r = parse(text, &path)) return r;
  const int d = path.drive;
  return retrying([&]() -> int {
    Target t;
    int r = resolveTarget(path, &t);
    if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
    if (r) return dosPathNotFound;
    if (t.isRoot || t.index >= 0) return dosAccessDenied;
    if (path.names.size() > kMaxDepth || dosLength(path.names) > kMaxPath) return dosPathNotFound;
    if (mkdirat(t.fd, t.dos, 0777) != 0) return fail(d, errno, HostOp::create, areaDirectory);
    noteAdded(t.dir, t.dos, DT_DIR);
    return dosOk;
  });
}

int PosixPlatform::removeDirectory(const char* text) {
  DosPath path;
  if (int r = parse(text, &path)) return r;
  const int d = path.drive;
  return retrying([&]() -> int {
    Target t;
    int r = resolveTarget(path, &t);
    if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
    if (r) return dosPathNotFound;
    if (t.isRoot) return dosAccessDenied;
    if (t.index < 0 || t.type != DT_DIR) return dosPathNotFound;
    const std::vector<std::string>& cwd = cwd_[d].dos;
    if (cwd.size() >= path.names.size() && std::equal(path.names.begin(), path.names.end(), cwd.begin()))
      return dosCurrentDirectory;
    // The kernel lets go of a removed directory where its last descriptor
    // is closed, and on a disk that can take longer than the removal:
    // while that is so, a directory the trail holds no descriptor of (one
    // a deletion removes unentered) is held over its removal, so that the
    // closer's threads wait for it instead (posix_closer.h).
    const Trail& tr = trail_[d];
    const size_t level = path.names.size();
    bool onTrail = trailHolds(d, level - 1, t.dir, cache_.epoch()) && level < tr.levels.size() &&
                   tr.levels[level].fd >= 0 && tr.levels[level].host == t.hostName;
    int held = !onTrail && closer_.wantsHeld()
                   ? openat(t.fd, t.hostName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                   : -1;
    if (unlinkat(t.fd, t.hostName.c_str(), AT_REMOVEDIR) != 0) {
      const int err = errno;
      if (held >= 0) close(held);
      if (err == ENOTDIR) return dosPathNotFound;  // a link took its name: it stays
      return fail(d, err, HostOp::remove, areaDirectory);
    }
    if (held >= 0) closer_.closeSoon(held);
    const uint64_t before = cache_.epoch();
    noteRemoved(t.dir, t.index);
    cache_.dropTree(t.host);
    keepTrail(d, path.names.size() - 1, t, before);
    return dosOk;
  });
}

bool PosixPlatform::fullPath(const char* text, char* out) {
  if (!text || !*text) return false;
  int d = current_;
  if (text[1] == ':') {
    char c = dosUpper(text[0]);
    if (c < 'A' || c > 'Z' || !map_.mapped[c - 'A']) return false;
    d = c - 'A';
    text += 2;
  }
  return composeFullPath(static_cast<char>('A' + d), cwd_[d].dos, text, out);
}

// --- Files and entries ----------------------------------------------------------

int PosixPlatform::deleteFile(const char* text) {
  DosPath path;
  if (int r = parse(text, &path)) return r;
  const int d = path.drive;
  return retrying([&]() -> int {
    Target t;
    int r = lookUp(path, &t);
    if (r) return r;
    if (t.isRoot || t.type == DT_DIR) return dosAccessDenied;
    if (t.index < 0) return dosFileNotFound;
    struct stat st;
    if (fstatat(t.fd, t.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(d, errno, HostOp::remove, areaDirectory);
    if (S_ISDIR(st.st_mode)) return dosAccessDenied;
    if (readOnlyHere(st)) return dosAccessDenied;
    if (unlinkat(t.fd, t.hostName.c_str(), 0) != 0) return fail(d, errno, HostOp::remove, areaDirectory);
    noteRemoved(t.dir, t.index);
    return dosOk;
  });
}

int PosixPlatform::getAttributes(const char* text, uint8_t* attributes) {
  DosPath path;
  if (int r = parse(text, &path)) return r;
  const int d = path.drive;
  return retrying([&]() -> int {
    Target t;
    int r = lookUp(path, &t);
    if (r) return r;
    if (t.isRoot) {
      *attributes = attrDirectory;
      return dosOk;
    }
    if (t.index < 0) return dosFileNotFound;
    struct stat st;
    if (fstatat(t.fd, t.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(d, errno, HostOp::openFile, areaDirectory);
    uint8_t a = attributesOf(t.type, t.hostName);
    if (readOnlyHere(st)) a |= attrReadOnly;
    *attributes = a;
    return dosOk;
  });
}

int PosixPlatform::setAttributes(const char* text, uint8_t attributes) {
  if (attributes & ~(attrReadOnly | attrHidden | attrSystem | attrArchive)) return dosAccessDenied;
  DosPath path;
  if (int r = parse(text, &path)) return r;
  const int d = path.drive;
  return retrying([&]() -> int {
    Target t;
    int r = lookUp(path, &t);
    if (r) return r;
    if (t.isRoot) return dosAccessDenied;
    if (t.index < 0) return dosFileNotFound;
    struct stat st;
    if (fstatat(t.fd, t.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(d, errno, HostOp::openFile, areaDirectory);
    // Hidden comes from the name and system from the entry's kind; only the
    // write permission can follow the request. A link's target is not touched.
    if (S_ISLNK(st.st_mode) || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return dosOk;
    mode_t mode = st.st_mode & 07777;
    if (attributes & attrReadOnly) {
      cleared_.files.erase({st.st_dev, st.st_ino});
      if (!uidWritable(st, identity_)) return dosOk;  // read-only already
      mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (!uidWritable(st, identity_)) {
      if (identity_.uid != 0 && st.st_uid != identity_.uid) {
        // Not the owner: its permissions stay, the DOS view clears the bit.
        if (S_ISREG(st.st_mode)) cleared_.files.insert({st.st_dev, st.st_ino});
        return S_ISREG(st.st_mode) ? dosOk : dosAccessDenied;
      }
      mode |= S_IWUSR;
    }
    // AT_SYMLINK_NOFOLLOW: an entry swapped for a link since the status
    // above is refused (EOPNOTSUPP) rather than followed.
    if (mode != (st.st_mode & 07777) && fchmodat(t.fd, t.hostName.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == EOPNOTSUPP ? dosOk : fail(d, errno, HostOp::create, areaDirectory);
    return dosOk;
  });
}

int PosixPlatform::renameEntry(const char* fromText, const char* toText) {
  ++moves_;  // current directories inside a renamed one follow it
  DosPath from, to;
  if (int r = parse(fromText, &from)) return r;
  if (int r = parse(toText, &to)) return r;
  if (from.drive != to.drive) return dosNotSameDevice;
  const int d = from.drive;
  return retrying([&]() -> int {
    Target a, b;
    int r = lookUp(from, &a);
    if (r) return r;
    if (a.isRoot) return dosAccessDenied;
    if (a.index < 0) return dosFileNotFound;
    OwnedFd fromDir;  // resolving the new name may move the trail
    fromDir.fd = fcntl(a.fd, F_DUPFD_CLOEXEC, 0);
    if (fromDir.fd < 0) return fail(d, errno, HostOp::lookup, areaDirectory);
    r = resolveTarget(to, &b);
    if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
    if (r == dosFileNotFound) return dosAccessDenied;  // not a valid new name
    if (r) return r;
    if (b.isRoot || b.index >= 0) return dosAccessDenied;
    if (a.type == DT_DIR && to.names.size() > from.names.size() &&
        std::equal(from.names.begin(), from.names.end(), to.names.begin()))
      return dosAccessDenied;  // into itself
    if (renameat2(fromDir.fd, a.hostName.c_str(), b.fd, b.dos, RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return fail(d, errno, HostOp::remove, areaDirectory);
      struct stat st;
      if (fstatat(b.fd, b.dos, &st, AT_SYMLINK_NOFOLLOW) == 0) return dosAccessDenied;
      if (renameat(fromDir.fd, a.hostName.c_str(), b.fd, b.dos) != 0)
        return fail(d, errno, HostOp::remove, areaDirectory);
    }
    noteRemoved(a.dir, a.index);
    noteAdded(b.dir, b.dos, a.type);
    if (a.type == DT_DIR) {
      cache_.dropTree(a.host);
      // Current directories inside the renamed one follow it.
      for (int k = 0; k < 26; ++k) {
        Cwd& c = cwd_[k];
        if (k != d || c.dos.size() < from.names.size() ||
            !std::equal(from.names.begin(), from.names.end(), c.dos.begin()))
          continue;
        std::vector<std::string> dos = to.names, host = b.dirHost;
        host.push_back(b.dos);
        for (size_t i = from.names.size(); i < c.dos.size(); ++i) {
          dos.push_back(c.dos[i]);
          host.push_back(c.host[i]);
        }
        // As at start: a directory too deep for DOS is entered as its deepest
        // ancestor that fits.
        while (!dos.empty() && (dos.size() > kMaxDepth || dosLength(dos) > kMaxPath)) {
          dos.pop_back();
          host.pop_back();
        }
        c.dos = dos;
        c.host = host;
        c.trailVersion = 0;
      }
    }
    return dosOk;
  });
}

int PosixPlatform::replaceFile(const char* fromText, const char* toText) {
  DosPath from, to;
  if (int r = parse(fromText, &from)) return r;
  if (int r = parse(toText, &to)) return r;
  if (from.drive != to.drive) return dosNotSameDevice;
  const int d = from.drive;
  return retrying([&]() -> int {
    Target a, b;
    int r = lookUp(from, &a);
    if (r) return r;
    if (a.index < 0) return dosFileNotFound;
    if (a.isRoot || a.type == DT_DIR) return dosAccessDenied;
    OwnedFd fromDir;  // resolving the new name may move the trail
    fromDir.fd = fcntl(a.fd, F_DUPFD_CLOEXEC, 0);
    if (fromDir.fd < 0) return fail(d, errno, HostOp::lookup, areaDirectory);
    r = lookUp(to, &b);
    if (r) return r;
    if (b.isRoot || b.type == DT_DIR) return dosAccessDenied;
    if (b.index >= 0 && b.type == DT_LNK) {
      // The link stays a link: its target is replaced, in its own directory.
      int err = replaceThroughLink(fromDir.fd, a.hostName, b.host);
      if (err) return fail(d, err, HostOp::remove, areaDirectory);
      noteRemoved(a.dir, a.index);
      return dosOk;
    }
    const char* target = b.index >= 0 ? b.hostName.c_str() : b.dos;
    if (b.index >= 0) keepOwnership(fromDir.fd, a.hostName.c_str(), b.fd, target);
    if (renameat(fromDir.fd, a.hostName.c_str(), b.fd, target) != 0)
      return fail(d, errno, HostOp::remove, areaDirectory);
    noteRemoved(a.dir, a.index);
    if (b.index < 0) noteAdded(b.dir, b.dos, DT_REG);
    if (b.dir == a.dir && b.index < 0) cache_.drop(a.dir);  // both edits on one listing: read it again
    return dosOk;
  });
}

// The file is made under its DOS name (openFile), in the host directory
// its DOS directory stands for.
void PosixPlatform::guardTemporary(const char* text) {
  DosPath path;
  std::string host;
  if (!text || parse(text, &path) != dosOk || path.names.empty() ||
      resolveDirs(path, path.names.size() - 1, &host, nullptr) != dosOk) {
    removeOnSignal(removalTemporary, nullptr);
    return;
  }
  if (host.empty() || host.back() != '/') host += '/';
  removeOnSignal(removalTemporary, (host + path.names.back()).c_str());
}

bool PosixPlatform::isMountPoint(const char* text) {
  DosPath path;
  if (parse(text, &path) || path.names.empty()) return false;
  Target t;
  if (resolveTarget(path, &t) != dosOk || t.index < 0 || t.type != DT_DIR || t.fd < 0) return false;
  // A mount's root (a bind mount of a directory of the same file system
  // too, where the kernel tells it), or a directory on another device than
  // the one it lies in. An automount point is not triggered: it is the root
  // of its own mount already.
  struct statx sx;
  if (statx(t.fd, t.hostName.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &sx) != 0)
    return false;
  if (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) return true;
  // The parent's device is asked once per open directory of the trail: a
  // walk asks here for every subdirectory it meets.
  Trail::Level* holder = nullptr;
  const size_t level = path.names.size() - 1;
  if (Trail& tr = trail_[path.drive]; level < tr.levels.size() && tr.levels[level].fd == t.fd)
    holder = &tr.levels[level];
  if (!holder || !holder->devKnown) {
    struct stat parent;
    if (fstat(t.fd, &parent) != 0) return false;
    if (!holder) return makedev(sx.stx_dev_major, sx.stx_dev_minor) != parent.st_dev;
    holder->dev = parent.st_dev;
    holder->devKnown = true;
  }
  return makedev(sx.stx_dev_major, sx.stx_dev_minor) != holder->dev;
}

int PosixPlatform::changeStamp(const char* text, DirStamp* out) {
  DosPath path;
  if (int r = parse(text, &path)) return r;
  const int d = path.drive;
  return retrying([&]() -> int {
    struct stat st;
    if (path.names.empty()) {
      if (stat(map_.root[d].c_str(), &st) != 0) return fail(d, errno, HostOp::lookup, areaDirectory);
    } else {
      Target t;
      int r = lookUp(path, &t);
      if (r) return r;
      if (t.index < 0 || t.type != DT_DIR || t.fd < 0) return dosPathNotFound;
      if (fstatat(t.fd, t.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return dosPathNotFound;
        return fail(d, errno, HostOp::lookup, areaDirectory);
      }
    }
    if (!S_ISDIR(st.st_mode)) return dosPathNotFound;
    *out = dirStampOf(st);
    return dosOk;
  });
}

int PosixPlatform::diskSpace(int drive, DiskSpace* out) {
  closer_.drain();  // what removed directories took is free once they are closed
  int d = drive == 0 ? current_ : drive - 1;
  if (d < 0 || d >= 26 || !map_.mapped[d]) return dosInvalidDrive;
  return retrying([&]() -> int {
    struct statvfs v;
    if (!rootReady(d)) return fail(d, ENOENT, HostOp::lookup, areaDos);
    if (statvfs(map_.root[d].c_str(), &v) != 0) return fail(d, errno, HostOp::lookup, areaDos);
    uint32_t unit = static_cast<uint32_t>(v.f_frsize ? v.f_frsize : v.f_bsize);
    out->bytesPerSector = unit % 512 == 0 ? 512 : unit;
    out->sectorsPerCluster = unit / out->bytesPerSector;
    // A DOS disk has no blocks reserved for root: total = used + free. The
    // reserve is neither used nor free to the user, so it is left out, and
    // the figures are df's: used = blocks - free blocks, free = available.
    const uint64_t used = v.f_blocks > v.f_bfree ? v.f_blocks - v.f_bfree : 0;
    out->freeClusters = v.f_bavail;
    out->totalClusters = used + v.f_bavail;
    return dosOk;
  });
}

}  // namespace posix_platform
