// The open-directory trail of a drive and the types of path resolution.
//
// A DOS path is parsed into a DosPath (drive and names, "." and ".."
// resolved). The trail holds the path most recently resolved on a drive,
// level by level from the drive's root: each level's DOS and host name, the
// listing of its directory (posix_dir_cache.h) and an open descriptor of it,
// each opened inside the one above it without following links. Resolving a
// path reuses the part the trail already knows; a Target is what a
// resolution found for a path's last name. The platform (posix_platform_impl.h)
// owns one trail per drive.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_dir_cache.h"

namespace posix_platform {

constexpr int kMaxDepth = 32;

inline std::string join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
  return path;
}

// A path part in its canonical form: its 8.3 name ("dos." is "DOS"), or
// the part upper-cased when it is none (a pattern, or a name the operation
// then refuses).
std::string canonicalPart(std::string part);

// A DOS path made absolute: the drive (0 = A) and its names, the last one
// possibly a search pattern; "." and ".." resolved.
struct DosPath {
  int drive = 0;
  std::vector<std::string> names;
};

// The path most recently resolved on a drive, with the listing of each of its
// directories: walking down from the root (as PathBuf does, one name per
// call) then costs no lookup for the part already known.
class Trail {
 public:
  // One directory of the path; level 0 is the drive's root.
  struct Level {
    std::string dos, host;                // its names in its parent ("" for the root)
    std::shared_ptr<DirListing> listing;  // may be null
    uint32_t end = 0;                     // length of `path` through this level
    // The open directory, or -1. Each was opened inside the one above it
    // (O_NOFOLLOW), so it is the directory the names led to when it was
    // opened, wherever it has moved since: operations work relative to
    // these, never by host path text, which the kernel would resolve
    // through whatever link took a name meanwhile.
    int fd = -1;
    // The device of `fd` once asked (the file system a child on another
    // one is told by), forgotten whenever `fd` changes.
    dev_t dev = 0;
    bool devKnown = false;
  };

  Trail() = default;
  Trail(const Trail&) = delete;
  Trail& operator=(const Trail&) = delete;
  ~Trail();

  // Levels 0..depth(); none before the first reset.
  std::vector<Level> levels;
  std::string path;  // host path of the deepest level
  uint64_t epoch = ~0ull;
  uint64_t version = 1;  // changes whenever levels are dropped
  // The oldest check time of the listings of levels 0..trustLevels-1, as
  // seen under `trustVersion` and `trustEpoch`: a walk one level at a time
  // then checks one listing per step instead of all of them. Listings are
  // only ever replaced by newer ones, so the value errs on the old side.
  size_t trustLevels = 0;
  int64_t trustOldest = 0;
  uint64_t trustVersion = 0, trustEpoch = ~0ull;

  // The number of names below the root.
  size_t depth() const { return levels.empty() ? 0 : levels.size() - 1; }
  // Only the root, at host path `root`, seen under the cache's `epoch`.
  void reset(const std::string& root, uint64_t epoch);
  // Keeps levels 0..j, closing the descriptors of deeper ones. What the
  // trust memo said of the levels kept stays.
  void truncate(size_t j);
  // Appends a level below the deepest, its listing and descriptor unknown.
  void push(std::string_view dos, std::string_view host);
  // Drops the listing of level j (it is read again when next needed).
  void forgetListing(size_t j);
  // Closes the descriptor of level j (it is opened again when next needed).
  void closeDescriptor(size_t j) { closeLevel(j); }
  // Whether the listings of levels 0..through are all there and were checked
  // within the trust span.
  bool trusted(size_t through, int64_t now);

 private:
  void closeLevel(size_t i);
};

struct Cwd {
  std::vector<std::string> dos;   // names below the root
  std::vector<std::string> host;  // the host name of each
  bool cut = false;           // the directory lies deeper than the DOS view: these are its deepest ancestor that fits
  uint64_t trailVersion = 0;  // == the drive's Trail::version: the trail begins with this directory
};

// An entry found (or not) inside a resolved directory.
struct Target {
  std::string dir;                   // host path of the directory holding it
  std::vector<std::string> dirHost;  // host names from the root to `dir`
  bool isRoot = false;               // the path names the root itself
  char dos[13] = {};                 // its DOS name
  long index = -1;                   // in the directory's listing; -1 = no such entry
  std::string host;                  // host path of the entry (when found)
  std::string hostName;              // its name in `dir`
  uint8_t type = 0;
  // The directory holding it, opened one name at a time from the root
  // (Trail::Level::fd): borrowed, valid until the drive's trail next changes.
  int fd = -1;
};

// A descriptor owned for the length of one operation.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace posix_platform
