// Listings of host directories with their DOS names, and the cache that keeps
// them between operations.
//
// A DirListing is one directory read completely: host name, entry type (from
// the directory itself, d_type; lstat only for DT_UNKNOWN) and DOS name of
// every entry, with an index by DOS name built on the first lookup (of a
// listing larger than kUnindexed: a small one is searched in order). A
// directory whose names are all exact upper-case 8.3 names (the common case)
// costs no name hashing; the cache lends one read buffer to every read. Listings are shared: a running
// search keeps its listing alive (std::shared_ptr) while the cache may
// replace it, and the platform's own changes edit a private copy.
//
// The cache holds the listings of recently used directories, keyed by host
// path. It trusts a listing for lookups for `kTrustNanos` after it last
// compared the directory's identity and times with the disk (one stat), and
// compares on every request that asks for it (a search). A directory whose
// modification time is too close to the time it was read (file systems keep
// coarse times) is read again on its next comparison instead. The platform
// edits listings for its own changes, so they never cost a re-read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum : uint8_t { typeGone = 0xFF };

struct HostEntry {
  // Left as it is: a listing makes room for a whole read at once and writes
  // every field of the entries it takes.
  HostEntry() {}
  uint32_t nameOffset;  // into DirListing::names
  uint16_t nameLength;
  uint8_t type;  // DT_DIR, DT_REG, DT_LNK, ... ; typeGone for a deleted entry
  char dos[13];
};

struct DirListing {
  std::vector<HostEntry> entries;
  std::string names;  // the host names, each followed by a NUL
  // Open addressing over entries' DOS names, -1 empty; built by the first
  // lookup (empty until then).
  mutable std::vector<int32_t> index;
  // Where the next lookup begins to look in order: after the entry found
  // last, since a walk looks up the subdirectories it enters in listing
  // order.
  mutable uint32_t findFrom = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {}, ctime = {};
  int64_t checkedAt = 0;  // monotonic nanoseconds of the last comparison
  bool settled = false;   // the times can tell a later change
  // A directory with no subdirectory that a walk over directories did not
  // read (ListingSource::subdirectoriesOnly): no entry, though it may hold
  // files. Handed only to that walk, never kept.
  bool subdirectoriesOnly = false;

  std::string_view hostName(size_t i) const { return {names.data() + entries[i].nameOffset, entries[i].nameLength}; }
  // The same as a C string, valid while the listing lives unchanged.
  const char* hostText(size_t i) const { return names.data() + entries[i].nameOffset; }
  // The entry with DOS name `dos` (upper case), or -1.
  long find(const char* dos) const;
  // Up to this many entries, a listing not yet indexed is searched in order.
  static constexpr size_t kUnindexed = 16;
  // Adds an entry created by the platform itself under host name == DOS name.
  void add(const char* dos, uint8_t type);
  void remove(long i);
  void rebuildIndex() const;
};

// Whether one read of a small directory returns all of it, by the file
// system of the device the directory lies on: on ext2/3/4 a directory of one
// block is read whole by the first read (or that read fails), and tmpfs fills
// a read until its buffer is full; so a first read that leaves room for
// another record is the whole directory, and the second read, which would
// return nothing, need not be made. Other file systems (network, FUSE) may
// return less than fits, and are read to the empty read. Learnt once per
// device (fstatfs), kept by the reader.
struct WholeReads {
  dev_t dev = 0;
  bool known = false;
  bool blockFs = false;   // ext2/3/4: whole when the directory is one block
  bool memoryFs = false;  // tmpfs: whole when the read left room
  // Both count a directory's subdirectories in its links (2 + their number;
  // ext4 gives 1 past 65,000), so a directory with 2 links holds none.
};

// Where a listing is read from: its host path, or (cheaper, no walk over the
// whole path) `name` inside the open directory `parentFd`. With `keepFd` the
// directory's descriptor is handed to the caller instead of being closed.
struct ListingSource {
  int parentFd = -1;
  const char* name = nullptr;
  int* keepFd = nullptr;
  // With parentFd -1: called with `context` for the parent's descriptor only
  // when the directory must really be read, so a listing the cache still
  // holds costs no open. A result of -1 fails the read with the callback's
  // errno: the host path text would lead wherever links now point.
  int (*openParent)(void* context) = nullptr;
  void* context = nullptr;
  // kListingBuffer bytes to read the directory into; nullptr: one is
  // allocated for the call.
  char* buffer = nullptr;
  // Whether to open with O_NOATIME; cleared when the system refuses it.
  bool* noAtime = nullptr;
  // What the reader learnt of the file system of the directory read last
  // (see WholeReads); nullptr: every directory is read to the empty read
  // that tells its end.
  WholeReads* wholeReads = nullptr;
  // A walk's search reads the directory: in a one-pass walk the cache may
  // take the listing read ahead (posix_prefetch.h) and reads ahead below it.
  bool readAhead = false;
  // The caller needs the directory's subdirectories only (a walk over
  // directories that keeps no listing): a directory whose link count shows
  // that it has none, on a file system that counts them (ext2/3/4, tmpfs),
  // is not read at all. Its listing then holds no entry (DirListing::
  // subdirectoriesOnly).
  bool subdirectoriesOnly = false;
};
constexpr size_t kListingBuffer = 64 * 1024;

// A host path the kernel takes whatever its length: `fd` is AT_FDCWD, or a
// directory opened along the path's leading part (owned), and `rest` the part
// relative to it, shorter than PATH_MAX. The leading part resolves as the
// kernel resolves any path (links in it followed), so a call through it acts
// as the same call by the whole path would, were it short enough.
struct ShortPath {
  int fd = -100;  // AT_FDCWD
  const char* rest = nullptr;
  ShortPath() = default;
  ShortPath(const ShortPath&) = delete;
  ShortPath& operator=(const ShortPath&) = delete;
  ~ShortPath();
};
// `path` must outlive `out`. false with errno set when a leading part cannot
// be opened.
bool shortenPath(const std::string& path, ShortPath* out);

// Reads directory `path` (a symbolic link is followed only when `followLink`,
// for a drive's root). nullptr with errno set on failure.
std::shared_ptr<DirListing> readListing(const std::string& path, bool followLink, const ListingSource& from = {});

class Prefetch;

class DirCache {
 public:
  static constexpr int64_t kTrustNanos = 1000000000;
  // Bounds of what is kept (about 40 bytes per entry): enough for a second
  // walk over a large disk to need no directory read.
  static constexpr size_t kMaxDirectories = 65536;
  static constexpr size_t kMaxEntries = 1 << 20;

  // The table grows with the walk: reserving room for a large one up front
  // would clear half a megabyte at every start, also of a run that lists no
  // directory at all (a jump).
  DirCache();
  ~DirCache();
  DirCache(const DirCache&) = delete;
  DirCache& operator=(const DirCache&) = delete;

  enum class Check { trust, now };
  // The listing of `path`, read or revalidated as `check` says. nullptr with
  // errno set when the directory cannot be read.
  std::shared_ptr<DirListing> get(const std::string& path, bool root, Check check, const ListingSource& from = {});
  // The cached listing of `path` as it is, or nullptr; no disk access.
  std::shared_ptr<DirListing> peek(const std::string& path) const {
    auto it = map_.find(path);
    return it == map_.end() ? nullptr : it->second.listing;
  }
  // A listing the caller may edit (copied when a search shares it); nullptr
  // when not cached. `unaffected` of its holders besides the cache are known
  // to see no difference when it is edited in place (they share it only
  // then; a copy for every edit of a large directory shared by a walk would
  // cost its size per edit).
  DirListing* editable(const std::string& path, long unaffected = 0);
  // With `keep` clear, a listing read from now on is handed out but not
  // kept (its holders, a search or a trail, keep it while they need it),
  // and what is kept is dropped; the directories below those a walk's
  // searches read are read ahead on `readAheadWorkers` threads (0: the
  // default of posix_prefetch.h, -1: none) where the reads wait for the disk, or
  // everywhere when set so (posix_prefetch.h). Set again, listings are kept
  // as before.
  void keepListings(bool keep);
  void setReadAhead(int workers, bool always) {
    readAheadWorkers_ = workers;
    readAheadAlways_ = always;
  }
  // Listings taken from the threads reading ahead (tests).
  uint64_t readAheadTaken() const;
  // Directories of a one-pass walk over directories that were not read:
  // they have no subdirectory (tests).
  uint64_t leavesUnread() const { return leavesUnread_; }
  // For tests: the clock and the wait counts by which the read-ahead tells
  // a cold disk (posix_prefetch.h); before keepListings(false).
  void watchReadsWith(int64_t (*clock)(), long (*waits)()) {
    watchClock_ = clock;
    watchWaits_ = waits;
  }
  void drop(const std::string& path);
  // Drops `path` and every directory below it.
  void dropTree(const std::string& path);
  void clear();
  // Changes whenever a cached listing is dropped, replaced or edited, so that
  // holders of listings know when to look them up again.
  uint64_t epoch() const { return epoch_; }
  // Whether the one change since epoch `before` was the last `get`
  // replacing the listing it was asked for by one read afresh (a directory
  // whose times could not vouch for it): a holder that takes the new
  // listing of that directory holds nothing out of date.
  bool onlyRenewedSince(uint64_t before) const { return epoch_ == before + 1 && renewed_ == epoch_; }

 private:
  struct Slot {
    std::shared_ptr<DirListing> listing;
    uint64_t lastUse;
  };
  void evict();
  // Reads `path` (or takes it from the threads reading ahead); nullptr with
  // errno set.
  std::shared_ptr<DirListing> read(const std::string& path, bool root, const ListingSource& from);
  // In path order: a directory's subtree is one run of keys, so dropping
  // it (every removed directory does) visits only that run, not the whole
  // cache.
  std::map<std::string, Slot> map_;
  uint64_t uses_ = 0;
  uint64_t epoch_ = 0;
  uint64_t renewed_ = ~0ull;        // the epoch a get's renewal of its own listing gave
  size_t entries_ = 0;              // of all cached listings
  std::unique_ptr<char[]> buffer_;  // lent to readListing, kListingBuffer bytes
  bool noAtime_ = true;             // O_NOATIME not refused yet
  WholeReads wholeReads_;
  bool keep_ = true;
  uint64_t leavesUnread_ = 0;
  bool partialGiven_ = false;  // a listing of subdirectories only went out since keep_ was cleared
  int readAheadWorkers_ = 0;
  bool readAheadAlways_ = false;
  int64_t (*watchClock_)() = nullptr;
  long (*watchWaits_)() = nullptr;
  std::unique_ptr<Prefetch> prefetch_;  // while listings are not kept
};

int64_t monotonicNanos();
