#include "platform/posix_dir_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix_names.h"
#include "platform/posix_prefetch.h"

namespace {

size_t hashName(const char* s) {
  size_t h = 2166136261u;
  for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
  return h;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// File systems stamp times from a coarse clock (and some to the second or
// two): a change made within that span after a read may leave them equal.
bool settledAt(const struct stat& st) {
  // The coarse clock, from which file systems take their times too; it lags
  // the fine one by a tick at most, which only errs on the unsettled side.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now.tv_sec - st.st_mtim.tv_sec > 2 && now.tv_sec - st.st_ctim.tv_sec > 2;
}

void takeStat(DirListing* l, const struct stat& st) {
  l->dev = st.st_dev;
  l->ino = st.st_ino;
  l->mtime = st.st_mtim;
  l->ctime = st.st_ctim;
  l->settled = settledAt(st);
  l->checkedAt = monotonicNanos();
}

// A getdents64 record of a 255-byte name: 19 bytes of header, the name and
// its NUL, rounded up to 8.
constexpr size_t kLongestRecord = 280;

// What `fs` knows of the file system of directory `fd` (status `st`),
// learnt once per device; false when it cannot be learnt.
bool learnFileSystem(int fd, const struct stat& st, WholeReads* fs) {
  if (!fs->known || fs->dev != st.st_dev) {
    struct statfs sfs;
    if (fstatfs(fd, &sfs) != 0) return false;
    fs->dev = st.st_dev;
    fs->known = true;
    fs->blockFs = sfs.f_type == EXT4_SUPER_MAGIC;  // also ext2 and ext3
    fs->memoryFs = sfs.f_type == TMPFS_MAGIC;
  }
  return true;
}

// Whether the first read of directory `fd` returns all of it; see WholeReads.
bool readsWhole(int fd, const struct stat& st, WholeReads* fs) {
  if (!learnFileSystem(fd, st, fs)) return false;
  return fs->memoryFs || (fs->blockFs && st.st_size > 0 && st.st_size <= st.st_blksize);
}

// Whether directory `fd` has no subdirectory, as its link count tells on a
// file system that counts them.
bool holdsNoDirectory(int fd, const struct stat& st, WholeReads* fs) {
  return st.st_nlink == 2 && learnFileSystem(fd, st, fs) && (fs->blockFs || fs->memoryFs);
}

}  // namespace

static_assert(AT_FDCWD == -100);

ShortPath::~ShortPath() {
  if (fd >= 0) close(fd);
}

bool shortenPath(const std::string& path, ShortPath* out) {
  const char* rest = path.c_str();
  size_t left = path.size();
  while (left >= PATH_MAX) {
    // Cut at the last separator that leaves a leading part the kernel takes.
    size_t cut = PATH_MAX - 1;
    while (cut > 0 && rest[cut] != '/') --cut;
    if (cut == 0) {
      errno = ENAMETOOLONG;  // a single name longer than PATH_MAX: no file system has one
      return false;
    }
    std::string lead(rest, cut);
    int fd = openat(out->fd, lead.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (out->fd >= 0) close(out->fd);
    out->fd = fd;
    rest += cut + 1;
    left -= cut + 1;
  }
  out->rest = rest;
  return true;
}

int64_t monotonicNanos() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

long DirListing::find(const char* dos) const {
  // A small directory, as most of a walk's are, is searched in order: that
  // costs less than hashing all its names for the one or two lookups it gets.
  // A larger one is too, for a few entries after the one found last (the
  // next subdirectory of a walk), before its index is built.
  const size_t n = entries.size();
  const size_t from = findFrom < n ? findFrom : 0;
  const size_t inOrder = n <= kUnindexed && index.empty() ? n : std::min(n, kUnindexed);
  for (size_t k = 0, e = from; k < inOrder; ++k, e = e + 1 == n ? 0 : e + 1) {
    if (entries[e].dos[0] == dos[0] && entries[e].type != typeGone && std::strcmp(entries[e].dos, dos) == 0) {
      findFrom = static_cast<uint32_t>(e + 1);
      return static_cast<long>(e);
    }
  }
  if (n <= kUnindexed && index.empty()) return -1;
  if (index.empty()) rebuildIndex();
  size_t mask = index.size() - 1;
  for (size_t i = hashName(dos) & mask;; i = (i + 1) & mask) {
    int32_t e = index[i];
    if (e < 0) return -1;
    if (entries[e].type != typeGone && std::strcmp(entries[e].dos, dos) == 0) {
      findFrom = static_cast<uint32_t>(e + 1);
      return e;
    }
  }
}

void DirListing::rebuildIndex() const {
  size_t n = 16;
  while (n < entries.size() * 2) n *= 2;
  index.assign(n, -1);
  for (size_t e = 0; e < entries.size(); ++e) {
    if (entries[e].type == typeGone) continue;
    size_t i = hashName(entries[e].dos) & (n - 1);
    while (index[i] >= 0) i = (i + 1) & (n - 1);
    index[i] = static_cast<int32_t>(e);
  }
}

void DirListing::add(const char* dos, uint8_t type) {
  HostEntry e;
  e.nameOffset = static_cast<uint32_t>(names.size());
  e.nameLength = static_cast<uint16_t>(std::strlen(dos));
  e.type = type;
  std::strcpy(e.dos, dos);
  names.append(dos, e.nameLength + 1);
  entries.push_back(e);
  if (entries.size() * 2 > index.size()) {
    rebuildIndex();
    return;
  }
  size_t mask = index.size() - 1;
  size_t i = hashName(dos) & mask;
  while (index[i] >= 0) i = (i + 1) & mask;
  index[i] = static_cast<int32_t>(entries.size() - 1);
}

void DirListing::remove(long i) { entries[i].type = typeGone; }

std::shared_ptr<DirListing> readListing(const std::string& path, bool followLink, const ListingSource& from) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  ShortPath shortPath;
  if (from.parentFd < 0 && !shortenPath(path, &shortPath)) return nullptr;
  auto openDir = [&](int f) {
    return from.parentFd >= 0 ? openat(from.parentFd, from.name, f) : openat(shortPath.fd, shortPath.rest, f);
  };
  // Reading a directory need not stamp its access time, which saves the
  // kernel that work; only the owner (or root) may ask, so after the first
  // refusal the cache stops asking.
  const bool noAtime = from.noAtime && *from.noAtime;
  int fd = openDir(noAtime ? flags | O_NOATIME : flags);
  if (fd < 0 && noAtime && errno == EPERM) {
    *from.noAtime = false;
    fd = openDir(flags);
  }
  if (fd < 0) return nullptr;
  auto fail = [fd]() -> std::shared_ptr<DirListing> {
    int err = errno;
    close(fd);
    errno = err;
    return nullptr;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail();
  std::shared_ptr<DirListing> listing(new (std::nothrow) DirListing());
  if (!listing) {
    errno = ENOMEM;
    return fail();
  }
  takeStat(listing.get(), st);
  if (from.subdirectoriesOnly && from.wholeReads && holdsNoDirectory(fd, st, from.wholeReads)) {
    // Nothing in it is needed: no read.
    listing->subdirectoriesOnly = true;
    if (from.keepFd)
      *from.keepFd = fd;
    else
      close(fd);
    return listing;
  }
  // getdents64 straight into one buffer: opendir would add two fcntl calls
  // and a smaller buffer per directory. The cache lends its buffer, so a walk
  // allocates (and faults in) none per directory.
  std::unique_ptr<char[]> own;
  char* buffer = from.buffer;
  if (!buffer) {
    own.reset(new (std::nothrow) char[kListingBuffer]);
    if (!own) {
      errno = ENOMEM;
      return fail();
    }
    buffer = own.get();
  }
  // Names that are already exact upper-case 8.3 names are their own DOS
  // names and cannot clash with each other (host names are unique): only a
  // directory holding some other name needs the full assignment.
  bool allExact = true;
  const bool wholeAtOnce = from.wholeReads && readsWhole(fd, st, from.wholeReads);
  for (bool first = true;; first = false) {
    long got = syscall(SYS_getdents64, fd, buffer, kListingBuffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (got == 0) break;
    // Room for every record of this read, written in place and cut to what
    // was taken after it: a record takes at least 24 bytes, and more than
    // its name and the name's NUL.
    size_t count = listing->entries.size(), used = listing->names.size();
    listing->entries.resize(count + static_cast<size_t>(got) / 24);
    listing->names.resize(used + static_cast<size_t>(got));
    HostEntry* entries = listing->entries.data();
    char* names = listing->names.data();
    for (long at = 0; at < got;) {
      const struct linux_dirent64 {
        ino64_t d_ino;
        off64_t d_off;
        unsigned short d_reclen;
        unsigned char d_type;
        char d_name[];
      }* d = reinterpret_cast<const linux_dirent64*>(buffer + at);
      at += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      bool exact;
      const size_t len = measureName(name, &exact);
      uint8_t type = d->d_type;
      if (type == DT_UNKNOWN) {
        struct stat est;
        if (fstatat(fd, name, &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(est.st_mode) ? DT_DIR : S_ISREG(est.st_mode) ? DT_REG : S_ISLNK(est.st_mode) ? DT_LNK : DT_FIFO;
      }
      HostEntry& e = entries[count++];
      e.nameOffset = static_cast<uint32_t>(used);
      e.nameLength = static_cast<uint16_t>(len);
      e.type = type;
      if (allExact && exact)
        std::memcpy(e.dos, name, len + 1);
      else
        allExact = false;
      std::memcpy(names + used, name, len + 1);
      used += len + 1;
    }
    listing->entries.resize(count);
    listing->names.resize(used);
    // A read that left room for the longest record read all there was.
    if (wholeAtOnce && first && static_cast<size_t>(got) + kLongestRecord <= kListingBuffer) break;
  }
  // A listing that is kept holds no more room than about what it uses.
  if (listing->names.capacity() > 2 * listing->names.size() + 4096) listing->names.shrink_to_fit();
  if (listing->entries.capacity() > 2 * listing->entries.size() + 256) listing->entries.shrink_to_fit();
  if (from.keepFd)
    *from.keepFd = fd;
  else
    close(fd);
  if (!allExact) {
    // Names are assigned once the whole directory is known (case clashes).
    const size_t n = listing->entries.size();
    std::unique_ptr<std::string_view[]> hosts(new (std::nothrow) std::string_view[n + 1]);
    std::unique_ptr<char[][13]> dos(new (std::nothrow) char[n + 1][13]);
    if (!hosts || !dos) {
      errno = ENOMEM;
      return nullptr;
    }
    for (size_t i = 0; i < n; ++i) hosts[i] = listing->hostName(i);
    assignDosNames(hosts.get(), n, dos.get());
    for (size_t i = 0; i < n; ++i) std::memcpy(listing->entries[i].dos, dos[i], 13);
  }
  return listing;  // indexed on its first lookup: most listings of a walk never get one
}

std::shared_ptr<DirListing> DirCache::get(const std::string& path, bool root, Check check, const ListingSource& from) {
  // A one-pass walk keeps nothing (the map stays empty): no slot to look up.
  if (!keep_) {
    std::shared_ptr<DirListing> l = read(path, root, from);
    if (l && l->subdirectoriesOnly) {
      ++leavesUnread_;
      partialGiven_ = true;
    }
    return l;
  }
  // One lookup: a directory met for the first time gets its slot here.
  auto [it, added] = map_.try_emplace(path);
  if (!added) {
    DirListing* l = it->second.listing.get();
    int64_t now = monotonicNanos();
    if (check == Check::trust && now - l->checkedAt < kTrustNanos) {
      it->second.lastUse = ++uses_;
      return it->second.listing;
    }
    // Compared inside the parent when the caller has it open, else by the
    // path (of any length). A listing whose times cannot vouch for it is
    // read again whatever the status says: it costs no stat first (a
    // directory that is gone fails the read as it would fail the stat).
    if (l->settled) {
      struct stat st;
      const int flags = root ? 0 : AT_SYMLINK_NOFOLLOW;
      ShortPath shortPath;
      int r = from.parentFd >= 0              ? fstatat(from.parentFd, from.name, &st, flags)
              : shortenPath(path, &shortPath) ? fstatat(shortPath.fd, shortPath.rest, &st, flags)
                                              : -1;
      if (r != 0) {
        int err = errno;
        entries_ -= std::min(entries_, l->entries.size());
        map_.erase(it);
        ++epoch_;
        errno = err;
        return nullptr;
      }
      if (S_ISDIR(st.st_mode) && st.st_dev == l->dev && st.st_ino == l->ino && sameTime(st.st_mtim, l->mtime) &&
          sameTime(st.st_ctim, l->ctime)) {
        l->checkedAt = now;
        it->second.lastUse = ++uses_;
        return it->second.listing;
      }
    }
    entries_ -= std::min(entries_, l->entries.size());
    it->second.listing.reset();
    renewed_ = ++epoch_;
  }
  std::shared_ptr<DirListing> fresh = read(path, root, from);
  if (!fresh) {
    int err = errno;
    map_.erase(it);
    renewed_ = ~0ull;  // gone, not renewed
    errno = err;
    return nullptr;
  }
  it->second.listing = fresh;
  it->second.lastUse = ++uses_;
  entries_ += fresh->entries.size();
  if (map_.size() > kMaxDirectories || entries_ > kMaxEntries) evict();  // keeps the newest, this one
  return fresh;
}

std::shared_ptr<DirListing> DirCache::read(const std::string& path, bool root, const ListingSource& from) {
  if (!buffer_) buffer_.reset(new (std::nothrow) char[kListingBuffer]);
  ListingSource source = from;
  source.buffer = buffer_.get();  // nullptr: readListing allocates its own
  source.noAtime = &noAtime_;
  source.wholeReads = &wholeReads_;
  // Only a listing that is not kept may lack what others would look for.
  source.subdirectoriesOnly = from.subdirectoriesOnly && !keep_;
  if (source.parentFd < 0 && source.openParent) {
    source.parentFd = source.openParent(source.context);
    if (source.parentFd < 0) return nullptr;
  }
  std::shared_ptr<DirListing> fresh;
  const bool ahead = prefetch_ && source.readAhead;
  if (ahead && source.parentFd >= 0)
    fresh = prefetch_->take(path, source.parentFd, source.name, source.keepFd, source.subdirectoriesOnly);
  if (!fresh) {
    int kept = -1;
    if (ahead && !source.keepFd) source.keepFd = &kept;
    fresh = readListing(path, root, source);
    if (fresh && ahead) prefetch_->readFrom(path, *source.keepFd, fresh, source.subdirectoriesOnly);
    if (kept >= 0) {
      int err = errno;
      close(kept);
      errno = err;
    }
  }
  return fresh;
}

DirCache::DirCache() = default;
DirCache::~DirCache() = default;

void DirCache::keepListings(bool keep) {
  keep_ = keep;
  if (keep) {
    prefetch_.reset();
    // Listings that may lack files are out there (with the trail): whoever
    // holds one looks it up again.
    if (partialGiven_) ++epoch_;
    partialGiven_ = false;
    return;
  }
  clear();
  // A device number is given again after an unmount, perhaps to a file
  // system of another kind: each walk learns the kinds anew.
  wholeReads_ = WholeReads();
  if (!prefetch_ && readAheadWorkers_ >= 0) {
    prefetch_.reset(new (std::nothrow) Prefetch());
    if (prefetch_ && watchClock_ && watchWaits_) prefetch_->watchWith(watchClock_, watchWaits_);
    if (prefetch_) prefetch_->start(readAheadWorkers_, readAheadAlways_);
    if (prefetch_ && !prefetch_->active()) prefetch_.reset();
  }
}

uint64_t DirCache::readAheadTaken() const { return prefetch_ ? prefetch_->taken() : 0; }

void DirCache::clear() {
  map_.clear();
  entries_ = 0;
  ++epoch_;
  if (prefetch_) prefetch_->reset();
}

DirListing* DirCache::editable(const std::string& path, long unaffected) {
  if (prefetch_) prefetch_->reset();  // the process changes the disk: read again what was read ahead
  auto it = map_.find(path);
  if (it == map_.end()) return nullptr;
  ++epoch_;
  if (it->second.listing.use_count() > 1 + unaffected)
    it->second.listing = std::make_shared<DirListing>(*it->second.listing);
  // Our own change moved the directory's times: compare by reading next time.
  it->second.listing->settled = false;
  return it->second.listing.get();
}

void DirCache::drop(const std::string& path) {
  if (prefetch_) prefetch_->reset();
  auto it = map_.find(path);
  if (it == map_.end()) return;
  entries_ -= std::min(entries_, it->second.listing->entries.size());
  map_.erase(it);
  ++epoch_;
}

void DirCache::dropTree(const std::string& path) {
  if (prefetch_) prefetch_->reset();
  // The keys that begin with `path` follow each other from its place on;
  // among them are siblings such as path.old, which stay.
  for (auto it = map_.lower_bound(path); it != map_.end() && it->first.compare(0, path.size(), path) == 0;) {
    const std::string& key = it->first;
    if (key.size() == path.size() || key[path.size()] == '/' || path.back() == '/') {
      entries_ -= std::min(entries_, it->second.listing->entries.size());
      it = map_.erase(it);
      ++epoch_;
    } else {
      ++it;
    }
  }
}

void DirCache::evict() {
  // Drop the older half; amortised over the reads that filled it.
  if (map_.empty()) return;
  std::vector<uint64_t> uses;
  uses.reserve(map_.size());
  for (auto& [key, slot] : map_) uses.push_back(slot.lastUse);
  std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
  uint64_t median = uses[uses.size() / 2];
  for (auto it = map_.begin(); it != map_.end();)
    it = it->second.lastUse <= median && it->second.lastUse != uses_ ? map_.erase(it) : std::next(it);
  entries_ = 0;
  for (auto& [key, slot] : map_) entries_ += slot.listing->entries.size();
}
