// Directories opened by host name (openDirectory, openChild, childStamp,
// findFirstIn) and the stamps of directories.
//
// A handle is a directory opened with O_PATH inside the one above it and
// without following a link, so that a stamp or a search through it acts on
// the directory the names led to, as the trail's descriptors do.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix_platform_impl.h"
#include "platform/posix_threads.h"

namespace posix_platform {

namespace {

// A time less than this before the host's clock may still be followed by a
// change in the same tick of a file system's coarse clock.
constexpr int64_t kSettleNanos = 2000000000;

int64_t nanosOf(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

DirStamp dirStampOf(const struct stat& st) {
  // The status-change time moves with every change of the entries too, and
  // also when the permissions change; the later of both serves file systems
  // that keep them apart.
  const int64_t modified = std::max(nanosOf(st.st_mtim), nanosOf(st.st_ctim));
  struct timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return DirStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                  nanosOf(now) - modified < kSettleNanos ? DirStamp::kUnsettled : modified};
}

PosixPlatform::DirHandle* PosixPlatform::handleOf(int h) {
  if (h < 0 || static_cast<size_t>(h) >= handles_.size() || !handles_[h].used) return nullptr;
  DirHandle* d = &handles_[h];
  if (d->fd >= 0) return d;
  const DirHandle& p = handles_[d->parent];
  return p.used && p.fd >= 0 && p.generation == d->parentGeneration ? d : nullptr;
}

int PosixPlatform::handleFd(int h) {
  DirHandle* d = handleOf(h);
  if (!d) return errno = EBADF, -1;
  if (d->fd < 0) {
    int fd = openat(handles_[d->parent].fd, d->name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    d->fd = fd;
    d->name.clear();
  }
  return d->fd;
}

int PosixPlatform::newDirHandle(int fd, int drive, bool root, std::string host) {
  size_t h = 0;
  while (h < handles_.size() && handles_[h].used) ++h;
  if (h == handles_.size()) handles_.emplace_back();
  DirHandle& d = handles_[h];
  d.used = true;
  d.fd = fd;
  d.parent = -1;
  d.drive = drive;
  d.root = root;
  d.host = std::move(host);
  return static_cast<int>(h);
}

namespace {

// A failed look-up of a name that holds no directory now.
bool gone(int err) { return err == ENOENT || err == ENOTDIR || err == ELOOP; }

}  // namespace

int PosixPlatform::openDirectory(const char* text, DirStamp* stamp, int* handle) {
  *handle = -1;
  DosPath path;
  if (int r = parse(text, &path)) return r;
  const int d = path.drive;
  return retrying([&]() -> int {
    std::string host;
    int fd = -1;
    if (path.names.empty()) {
      host = map_.root[d];
      // The drive's own directory may be a link; nothing below it is followed.
      fd = open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return fail(d, errno, HostOp::lookup, areaDirectory);
    } else {
      int r = resolveDirs(path, path.names.size(), &host, nullptr);
      int at = -1;
      if (r == dosOk) r = openTrail(d, path.names.size(), &at);
      if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
      if (r) return dosPathNotFound;
      fd = fcntl(at, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) return fail(d, errno, HostOp::lookup, areaDirectory);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
      int err = errno;
      close(fd);
      return fail(d, err, HostOp::lookup, areaDirectory);
    }
    *stamp = dirStampOf(st);
    *handle = newDirHandle(fd, d, path.names.empty(), std::move(host));
    return dosOk;
  });
}

int PosixPlatform::openChild(int parent, const char* hostName, DirStamp* stamp, int* handle) {
  *handle = -1;
  DirHandle* p = handleOf(parent);
  if (!p || !hostName || !*hostName || std::strchr(hostName, '/')) return dosPathNotFound;
  const int d = p->drive;
  return retrying([&]() -> int {
    // The parent is opened now (a deferred one); the child only when it
    // is searched or has a child opened in turn.
    int at = handleFd(parent);
    if (at < 0) return gone(errno) ? dosPathNotFound : fail(d, errno, HostOp::lookup, areaDirectory);
    if (stamp) {
      struct stat st;
      if (fstatat(at, hostName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return gone(errno) ? dosPathNotFound : fail(d, errno, HostOp::lookup, areaDirectory);
      if (!S_ISDIR(st.st_mode)) return dosPathNotFound;
      *stamp = dirStampOf(st);
    }
    std::string host = join(handles_[parent].host, hostName);
    const uint32_t generation = handles_[parent].generation;
    int h = newDirHandle(-1, d, false, std::move(host));  // handles_ may move
    handles_[h].parent = parent;
    handles_[h].parentGeneration = generation;
    handles_[h].name = hostName;
    *handle = h;
    return dosOk;
  });
}

int PosixPlatform::childStamp(int parent, const char* hostName, DirStamp* out) {
  DirHandle* p = handleOf(parent);
  if (!p || !hostName || !*hostName || std::strchr(hostName, '/')) return dosPathNotFound;
  return retrying([&]() -> int {
    // Inside a deferred parent by its name in its own parent: one look-up
    // more, and no directory opened for a stamp or two.
    int at = p->fd;
    const char* name = hostName;
    std::string both;
    if (at < 0) {
      at = handles_[p->parent].fd;
      both.reserve(p->name.size() + 1 + std::strlen(hostName));
      both.append(p->name).append(1, '/').append(hostName);
      name = both.c_str();
    }
    struct stat st;
    if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return gone(errno) ? dosPathNotFound : fail(p->drive, errno, HostOp::lookup, areaDirectory);
    if (!S_ISDIR(st.st_mode)) return dosPathNotFound;
    *out = dirStampOf(st);
    return dosOk;
  });
}

int PosixPlatform::findFirstIn(int dir, uint8_t attributes, FindData* data, FindDetail detail) {
  std::memset(data, 0, sizeof *data);
  if (!handleOf(dir)) return dosPathNotFound;
  const int d = handles_[dir].drive;
  return retrying([&]() -> int {
    int fd = handleFd(dir);
    if (fd < 0) return gone(errno) ? dosPathNotFound : fail(d, errno, HostOp::lookup, areaDirectory);
    const DirHandle& h = handles_[dir];
    ListingSource from;
    from.parentFd = fd;
    from.name = ".";
    std::shared_ptr<DirListing> l = cache_.get(h.host, h.root, DirCache::Check::now, from);
    if (!l) return gone(errno) ? dosPathNotFound : fail(d, errno, HostOp::lookup, areaDirectory);
    int dirFd = statsSome(detail, *l) ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    return beginSearch(std::move(l), h.host, !h.root, "???????????", attributes, detail, dirFd, data);
  });
}

namespace {

// childStamps' work: a run of entries taken by one thread at a time.
struct StampJob {
  int baseFd;
  uint32_t n;
  const uint8_t* depths;
  const char* const* names;
  DirStamp* out;
  int* results;
  uint32_t chunk;
  std::atomic<uint32_t> next{0};
};

int resultOf(int err) {
  if (gone(err)) return dosPathNotFound;
  return err == EACCES || err == EPERM ? dosAccessDenied : dosCriticalFail;
}

constexpr int kDeferred = -2;

// Entries [from, to): the directories above `from` are opened first, one
// name at a time from the base, then each entry is stamped inside the one
// above it. A directory with entries below it is opened (O_PATH) only when
// one of those has entries below it in turn: the others are stamped by
// "name/child" inside the directory above it, which spares an open and a
// close per directory whose subdirectories have none.
void stampRun(const StampJob& job, uint32_t from, uint32_t to) {
  int fds[257];  // per depth: open, kDeferred (by pending[d] inside fds[d - 1]) or -1 (failed)
  const char* pending[257];
  fds[0] = job.baseFd;
  int top = 0;
  const int first = job.depths[from];
  if (first > 1) {
    // The entries above `from`: the last one of each smaller depth before it.
    uint32_t chain[256];
    int want = first - 1;
    for (uint32_t k = from; k-- > 0 && want > 0;)
      if (job.depths[k] == want) chain[want--] = k;
    for (int d = 1; d < first; ++d) {
      const int above = fds[d - 1];
      fds[d] = want > 0 || above < 0
                   ? -1
                   : openat(above, job.names[chain[d]], O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      top = d;
    }
  }
  char both[2 * 256 + 2];
  for (uint32_t k = from; k < to; ++k) {
    const int d = job.depths[k];
    while (top >= d && top > 0) {
      if (fds[top] >= 0) close(fds[top]);
      --top;
    }
    job.out[k] = DirStamp{0, 0, DirStamp::kUnsettled};
    const bool below = k + 1 < job.n && job.depths[k + 1] > d;
    if (d < 1 || top != d - 1) {
      job.results[k] = dosPathNotFound;
      continue;
    }
    if (fds[d - 1] == kDeferred && below) {
      fds[d - 1] = openat(fds[d - 2], pending[d - 1], O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fds[d - 1] < 0) fds[d - 1] = -1;
    }
    int at = fds[d - 1];
    const char* name = job.names[k];
    if (at == kDeferred) {
      const size_t a = std::strlen(pending[d - 1]), b = std::strlen(name);
      if (a + b + 2 <= sizeof both) {
        std::memcpy(both, pending[d - 1], a);
        both[a] = '/';
        std::memcpy(both + a + 1, name, b + 1);
        at = fds[d - 2];
        name = both;
      } else {
        at = fds[d - 1] = openat(fds[d - 2], pending[d - 1], O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (at < 0) at = fds[d - 1] = -1;
      }
    }
    int r = dosPathNotFound;
    struct stat st;
    if (at >= 0) {
      r = fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ? resultOf(errno)
          : S_ISDIR(st.st_mode)                            ? dosOk
                                                           : dosPathNotFound;
    }
    if (r == dosOk) job.out[k] = dirStampOf(st);
    job.results[k] = r;
    if (below) {
      // The entries below it are stamped inside it (its parent is open, as
      // it has entries below it), or fail with it.
      fds[++top] = r == dosOk ? kDeferred : -1;
      pending[top] = job.names[k];
    }
  }
  while (top > 0) {
    if (fds[top] >= 0) close(fds[top]);
    --top;
  }
}

void* stampWorker(void* context) {
  auto* job = static_cast<StampJob*>(context);
  for (;;) {
    uint32_t from = job->next.fetch_add(job->chunk);
    if (from >= job->n) return nullptr;
    stampRun(*job, from, std::min(job->n, from + job->chunk));
  }
}

// Below this many entries one thread does it all.
constexpr uint32_t kThreadedStamps = 8192;

}  // namespace

void PosixPlatform::childStamps(int base, uint32_t n, const uint8_t* depths, const char* const* hostNames,
                                DirStamp* out, int* results) {
  int fd = handleFd(base);
  if (fd < 0) {
    for (uint32_t k = 0; k < n; ++k) {
      out[k] = DirStamp{0, 0, DirStamp::kUnsettled};
      results[k] = dosPathNotFound;
    }
    return;
  }
  StampJob job{fd, n, depths, hostNames, out, results, 0};
  int workers = 0;
  if (threads_ >= 0 && n >= kThreadedStamps) {
    workers = threads_;
    if (workers == 0) {
      cpu_set_t set;
      workers = sched_getaffinity(0, sizeof set, &set) == 0 ? std::min(CPU_COUNT(&set), 8) : 1;
    }
  }
  // Directories near one another in the tree lie near one another in the
  // kernel's caches: each thread takes runs of neighbours.
  job.chunk = workers > 1 ? std::max<uint32_t>(1024, n / (static_cast<uint32_t>(workers) * 16)) : n;
  std::vector<pthread_t> started;
  if (workers > 1) startQuietThreads(workers - 1, 64 * 1024, stampWorker, &job, &started);
  stampWorker(&job);
  for (pthread_t t : started) pthread_join(t, nullptr);
}

void PosixPlatform::closeDirectory(int handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= handles_.size() || !handles_[handle].used) return;
  DirHandle& h = handles_[handle];
  if (h.fd >= 0) close(h.fd);
  h.fd = -1;
  h.used = false;
  ++h.generation;  // its deferred children are closed with it
  h.name.clear();
  h.host.clear();
}

}  // namespace posix_platform
