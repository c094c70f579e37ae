#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_limits.h"
#include "platform/posix_console.h"
#include "platform/posix_dir_cache.h"
#include "platform/posix_drive_map.h"
#include "platform/posix_errors.h"
#include "platform/posix_hand_off.h"
#include "platform/posix_names.h"

extern char** environ;

namespace {

// An operation's attempt asks to be repeated (the handler answered retry).
constexpr int kRetry = -1;
// A host call failed; its errno is in PosixPlatform::hostErrno_.
constexpr int kHostFailure = -2;

constexpr int kMaxDepth = 32;

std::string join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
  return path;
}

// A DOS path made absolute: the drive (0 = A) and its names, the last one
// possibly a search pattern; "." and ".." resolved.
struct DosPath {
  int drive = 0;
  std::vector<std::string> names;
};

// The path most recently resolved on a drive, with the listing of each of its
// directories: walking down from the root (as PathBuf does, one name per
// call) then costs no lookup for the part already known.
struct Trail {
  std::vector<std::string> dos, host;                 // names of levels 1..n
  std::vector<std::shared_ptr<DirListing>> listings;  // [i]: listing of level i (0 = root), may be null; n + 1
  std::vector<uint32_t> ends;                         // length of `path` through level i; n + 1
  // [i]: the open directory of level i, or -1; n + 1. Each was opened
  // inside the one above it (O_NOFOLLOW), so it is the directory the names
  // led to when it was opened, wherever it has moved since: operations work
  // relative to these, never by host path text, which the kernel would
  // resolve through whatever link took a name meanwhile.
  std::vector<int> fds;
  std::string path;
  uint64_t epoch = ~0ull;
  uint64_t version = 1;  // changes whenever levels are dropped
  // The oldest check time of the listings of levels 0..trustLevels-1, as
  // seen under `trustVersion` and `trustEpoch`: a walk one level at a time
  // then checks one listing per step instead of all of them. Listings are
  // only ever replaced by newer ones, so the value errs on the old side.
  size_t trustLevels = 0;
  int64_t trustOldest = 0;
  uint64_t trustVersion = 0, trustEpoch = ~0ull;

  // Whether the listings of levels 0..through are all there and were checked
  // within the trust span.
  bool trusted(size_t through, int64_t now) {
    if (through >= listings.size()) return false;
    size_t from = 0;
    int64_t oldest = INT64_MAX;
    if (trustVersion == version && trustEpoch == epoch && now - trustOldest < DirCache::kTrustNanos) {
      from = trustLevels;
      oldest = trustOldest;
    }
    for (size_t i = from; i <= through; ++i) {
      if (!listings[i]) return false;
      oldest = std::min(oldest, listings[i]->checkedAt);
    }
    if (through + 1 > from) {
      trustLevels = through + 1;
      trustOldest = oldest;
      trustVersion = version;
      trustEpoch = epoch;
    }
    return now - oldest < DirCache::kTrustNanos;
  }
  ~Trail() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  // Keeps levels 0..j (closing the descriptors of deeper ones).
  void cut(size_t j) {
    for (size_t i = j + 1; i < fds.size(); ++i)
      if (fds[i] >= 0) close(fds[i]);
    if (fds.size() > j + 1) fds.resize(j + 1);
  }
};

struct Cwd {
  std::vector<std::string> dos;   // names below the root
  std::vector<std::string> host;  // the host name of each
  uint64_t trailVersion = 0;      // == the drive's Trail::version: the trail begins with this directory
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
  // (Trail::fds): borrowed, valid until the drive's trail next changes.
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

enum class OpenKind : uint8_t { unused, file, nul, con, printer };
struct OpenFile {
  OpenKind kind = OpenKind::unused;
  int fd = -1;
  pid_t pid = -1;
  int drive = 0;
  std::string dir;  // host directory, its listing edited on close
};

struct Search {
  bool active = false;
  uint32_t generation = 0;
  uint64_t lastUse = 0;
  std::shared_ptr<DirListing> listing;
  size_t next = 0;
  size_t current = SIZE_MAX;  // the listing entry last returned
  int dots = 2;               // "." and ".." still to offer (0 in a root)
  char pattern[11];
  bool matchesAll = false;  // the pattern is all '?' ("*.*")
  uint8_t attributes = 0;
  FindDetail detail = FindDetail::full;
  std::string dir;
  int dirFd = -1;
  std::string hostName;  // findHostName's answer, kept until the next call
};
constexpr size_t kSearches = 64;
constexpr uint32_t kSearchMagic = 0x5350564Bu;

uint8_t uidWritable(const struct stat& st) {
  static const uid_t uid = geteuid();
  static const gid_t gid = getegid();
  // Root may write anything; a file without any write permission still
  // counts as read-only, as its owner meant it.
  if (uid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == gid) return (st.st_mode & S_IWGRP) != 0;
  gid_t groups[256];
  int n = getgroups(256, groups);
  for (int i = 0; i < n; ++i)
    if (groups[i] == st.st_gid) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

void packTime(time_t t, uint16_t* date, uint16_t* time) {
  struct tm tm;
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    *date = (1 << 5) | 1;  // 1 Jan 1980
    *time = 0;
    return;
  }
  int year = tm.tm_year - 80;
  if (year > 127) year = 127;
  *date = static_cast<uint16_t>((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// The stamp of directory `name` in `dirFd` ("." for that directory itself):
// its birth time where the file system keeps one, else 1 Jan 1980 00:00:00.
// Never its modification time, which moves whenever an entry inside comes,
// goes or is renamed, while a DOS directory entry keeps its stamp then (the
// unique tree-file name is computed from these stamps).
void directoryStamp(int dirFd, const char* name, uint16_t* date, uint16_t* time) {
  struct statx sx;
  if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    packTime(sx.stx_btime.tv_sec, date, time);
  else
    packTime(0, date, time);  // before 1980: the fixed 1 Jan 1980
}

uint8_t attributesOf(uint8_t type, std::string_view hostName) {
  uint8_t a = type == DT_DIR                     ? attrDirectory
              : type == DT_REG || type == DT_LNK ? attrArchive
                                                 : attrArchive | attrSystem;
  if (!hostName.empty() && hostName[0] == '.') a |= attrHidden;
  return a;
}

// The read-only bit of an entry from its own status (lstat). A symbolic link
// is never read-only: deleting or renaming it touches the link alone, so its
// target's permissions must not keep it.
bool readOnly(const struct stat& own) { return !S_ISLNK(own.st_mode) && !uidWritable(own); }

// Files whose read-only bit the process cleared where it may not change their
// permissions (another user's file, in a directory the process may write):
// by device and inode, for the rest of the run. DOS clears the bit of any
// file, and deleting such a file needs only the directory's permission, as
// rm shows; their DOS view then has no read-only bit, so they can be deleted.
struct ClearedReadOnly {
  std::set<std::pair<dev_t, ino_t>> files;
  bool has(const struct stat& st) const { return !files.empty() && files.count({st.st_dev, st.st_ino}) != 0; }
};

// Fills time, date, size and (with `readOnlyBit`) the read-only bit from the
// entry's status; the size of a link is its target's.
void addDetail(const struct stat& own, const struct stat* target, bool readOnlyBit, FindData* data) {
  packTime(own.st_mtime, &data->date, &data->time);
  const struct stat& s = target ? *target : own;
  if (S_ISREG(s.st_mode)) data->size = s.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(s.st_size);
  if (readOnlyBit) data->attribute |= attrReadOnly;
}

// Device name of a final path part ("PRN", "nul.txt"), as DOS finds devices
// in every directory and under any extension.
OpenKind deviceOf(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  if (base == "NUL") return OpenKind::nul;
  if (base == "CON") return OpenKind::con;
  if (base == "PRN" || base == "LPT1" || base == "LPT2" || base == "LPT3") return OpenKind::printer;
  return OpenKind::unused;
}

// The replaced file's mode, and its owner as far as the process may give it
// (root: owner and group; others: the group, when they belong to it), carry
// over to the file that takes its place. Best effort: a file that cannot be
// changed keeps what it was created with.
void keepOwnership(int newDir, const char* newName, int oldDir, const char* oldName) {
  struct stat old;
  if (fstatat(oldDir, oldName, &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) return;
  int fd = openat(newDir, newName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  static const bool root = geteuid() == 0;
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

class PosixPlatform : public Platform {
 public:
  PosixPlatform() : keyboard_(0), console_(1) {
    // After Ctrl-Z and fg a prompt the shell wrote over shows again.
    keyboard_.onContinue([](void* console) { static_cast<PosixConsole*>(console)->showLineAgain(); }, &console_);
  }
  ~PosixPlatform() override {
    console_.flush();
    for (size_t h = 0; h < files_.size(); ++h)
      if (files_[h].kind != OpenKind::unused) closeFile(static_cast<int>(h));
    for (Search& s : searches_) release(&s);
  }

  void setUp(const DriveMap& map);
  const char* treeFileHome(char letter) override;

  // --- Drives and current directories --------------------------------------
  int currentDrive() override { return current_ + 1; }
  void selectDrive(int drive) override {
    if (drive >= 1 && drive <= 26 && map_.mapped[drive - 1]) current_ = drive - 1;
  }
  uint32_t driveMask() override {
    uint32_t mask = 0;
    for (int d = 0; d < 26; ++d)
      if (map_.mapped[d]) mask |= 1u << d;
    return mask;
  }
  int currentDirectory(int drive, char* out) override {
    int d = drive == 0 ? current_ : drive - 1;
    if (d < 0 || d >= 26 || !map_.mapped[d]) return dosInvalidDrive;
    char* at = out;
    *at++ = static_cast<char>('A' + d);
    *at++ = ':';
    *at++ = '\\';
    for (size_t i = 0; i < cwd_[d].dos.size(); ++i) {
      if (i) *at++ = '\\';
      const std::string& name = cwd_[d].dos[i];
      std::memcpy(at, name.data(), name.size());
      at += name.size();
    }
    *at = 0;
    return dosOk;
  }
  int changeDirectory(const char* path) override;
  bool changeOnTrail(const char* text);
  int makeDirectory(const char* path) override;
  int removeDirectory(const char* path) override;
  bool fullPath(const char* text, char* out) override;

  // --- Searches -------------------------------------------------------------
  int findFirst(const char* pattern, uint8_t attributes, FindData* data, FindDetail detail) override;
  int findNext(FindData* data) override;
  int findDetail(FindData* data) override;
  const char* findHostName(const FindData* data) override;
  void findClose(FindData* data) override {
    if (Search* s = searchOf(data)) release(s);
  }
  bool anyFileExists(uint8_t attributes) override;
  int deleteAllFiles(uint8_t attributes) override;

  // --- Files and entries ----------------------------------------------------
  int deleteFile(const char* path) override;
  int getAttributes(const char* path, uint8_t* attributes) override;
  int setAttributes(const char* path, uint8_t attributes) override;
  int renameEntry(const char* from, const char* to) override;
  int replaceFile(const char* from, const char* to) override;
  int diskSpace(int drive, DiskSpace* out) override;
  bool isMountPoint(const char* path) override;
  void keepListings(bool keep) override { cache_.keepListings(keep); }
  int changeStamp(const char* path, DirStamp* out) override;
  void setReadAhead(int workers, bool always) { cache_.setReadAhead(workers, always); }
  int openFile(const char* path, FileMode mode, int* error) override;
  long readFile(int handle, void* buffer, size_t size) override;
  long writeFile(int handle, const void* buffer, size_t size) override;
  int closeFile(int handle) override;

  // --- Console and the rest -------------------------------------------------
  bool keyWaiting() override {
    console_.flushSoon();  // progress written between polls shows on a terminal
    return keyboard_.keyWaiting();
  }
  int readKey() override {
    console_.flush();  // a prompt must be visible before the wait
    return keyboard_.readKey();
  }
  void keepTerminalModes() override { keyboard_.keepModes(); }
  using Platform::writeOutput;
  void writeOutput(const char* text, size_t size) override { console_.write(text, size); }
  void flushOutput() override { console_.flush(); }
  int finishOutput() override { return console_.finish(); }
  void writeHostText(const char* text, size_t size) override { console_.writeRaw(text, size); }
  // Asked once: a scan asks for every directory, and the descriptor stays.
  bool outputIsConsole() override {
    if (outputConsole_ < 0) outputConsole_ = isatty(1) == 1;
    return outputConsole_ == 1;
  }
  DosDate today() override {
    time_t now = time(nullptr);
    struct tm tm = {};
    localtime_r(&now, &tm);
    return DosDate{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                   static_cast<uint8_t>(tm.tm_mday), static_cast<uint8_t>(tm.tm_wday)};
  }
  const char* environment(const char* name) override { return getenv(name); }
  bool currentDirectoryEnterable() override { return enterable(current_, cwd_[current_].host); }
  int locateHostDirectory(const char* text, char* out) override;
  bool publishHostDirectory(const char* text) override;
  int hostPathOf(const char* dosPath, char* out, size_t size) override;
  bool publishCurrentDirectory() override;
  bool publishStartDirectory() override;

 private:
  // Length of dosText(d, names) without building it.
  static size_t dosLength(const std::vector<std::string>& names) {
    size_t n = 3 + (names.empty() ? 0 : names.size() - 1);
    for (const std::string& name : names) n += name.size();
    return n;
  }
  std::string dosText(int d, const std::vector<std::string>& names) const {
    std::string text = std::string(1, static_cast<char>('A' + d)) + ":\\";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? "\\" : "") + names[i];
    return text;
  }
  std::string hostOf(int d, const std::vector<std::string>& hostNames) const {
    std::string path = map_.root[d];
    for (const std::string& n : hostNames) path = join(path, n);
    return path;
  }
  int parse(const char* text, DosPath* out) const;
  // Whether the drive's directory of these host names can be entered: each
  // opened inside the one above it (without following links), then "."
  // looked up inside it, which takes its search permission.
  bool enterable(int d, const std::vector<std::string>& hostNames) const;
  // Resolves the first `count` names of `path` as directories: 0, a DOS
  // error, or kHostFailure.
  // `vouched`, when given, receives the oldest check time of the listings
  // that vouched for the names (0 when none did).
  int resolveDirs(const DosPath& path, size_t count, std::string* host, std::vector<std::string>* hostNames,
                  int64_t* vouched = nullptr);
  // Resolves all names but the last as directories and looks the last up;
  // t->fd is the directory holding it.
  int resolveTarget(const DosPath& path, Target* t);
  // Opens the trail's levels 0..count (as resolveDirs left them) that are
  // not open yet, each inside its parent, and sets *fd to level `count`
  // (borrowed). dosPathNotFound when a name no longer leads to a directory
  // (gone, or a link now), kHostFailure otherwise.
  int openTrail(int d, size_t count, int* fd);
  std::shared_ptr<DirListing> dirListing(int d, size_t count, const std::string& host, DirCache::Check check);
  // The DOS names of the directories along `rest` (host names separated by
  // "/") below drive d's root, as far as they exist and fit a DOS path; their
  // host names go to *hostNames.
  std::vector<std::string> dosNamesBelow(int d, const std::string& rest, DirCache::Check check,
                                         std::vector<std::string>* hostNames);
  std::shared_ptr<DirListing> listing(int d, const std::string& host, DirCache::Check check,
                                      const ListingSource& from = {}) {
    return cache_.get(host, host == map_.root[d], check, from);
  }
  bool rootReady(int d) const {
    struct stat st;
    return stat(map_.root[d].c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(map_.root[d].c_str(), R_OK | X_OK) == 0;
  }
  // Routes a failed host call: kRetry, or the DOS error to return.
  int fail(int d, int err, HostOp op, int area);
  int failHost(int d, HostOp op, int area) { return fail(d, hostErrno_, op, area); }
  // resolveTarget with a host failure already reported: 0, a DOS error, or
  // kRetry (for callers that pass every nonzero result on).
  int lookUp(const DosPath& path, Target* t) {
    int r = resolveTarget(path, t);
    return r == kHostFailure ? failHost(path.drive, HostOp::lookup, areaDirectory) : r;
  }
  template <typename F>
  int retrying(F attempt) {
    for (;;) {
      int r = attempt();
      if (r != kRetry) return r;
    }
  }
  void noteAdded(const std::string& dir, const char* dos, uint8_t type) {
    if (DirListing* l = cache_.editable(dir)) l->add(dos, type);
  }
  void noteRemoved(const std::string& dir, long index) {
    if (DirListing* l = cache_.editable(dir)) {
      if (index >= 0 && index < static_cast<long>(l->entries.size())) l->remove(index);
    }
  }
  Search* searchOf(FindData* data);
  void release(Search* s) {
    if (s->dirFd >= 0) close(s->dirFd);
    s->dirFd = -1;
    s->listing.reset();
    s->active = false;
  }
  int step(Search* s, FindData* data);
  int openPrinter(int* error);
  int newHandle(const OpenFile& f);

  DriveMap map_;
  Cwd cwd_[26];
  Trail trail_[26];
  int current_ = 2;
  DirCache cache_;
  int hostErrno_ = 0;
  ClearedReadOnly cleared_;
  bool readOnlyHere(const struct stat& st) const { return readOnly(st) && !cleared_.has(st); }
  std::vector<Search> searches_ = std::vector<Search>(kSearches);
  uint32_t generations_ = 0;
  uint64_t searchUses_ = 0;
  std::vector<OpenFile> files_;
  PosixKeyboard keyboard_;
  PosixConsole console_;
  int outputConsole_ = -1;  // outputIsConsole: not asked yet
  std::string startDir_;    // the host working directory at start
  // The drive whose real directory holds host directory `real` (the
  // longest wins) and the DOS and host names from its root down to it, or
  // its deepest ancestor that fits a DOS path; false outside every drive.
  bool locate(const std::string& real, int* drive, Cwd* names);
  // A typed host path made absolute and real; "" when it is no directory.
  std::string realDirectory(const char* text) const;
  friend std::unique_ptr<Platform> makePosixPlatformFrom(const DriveMap&);
};

int PosixPlatform::fail(int d, int err, HostOp op, int area) {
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

int PosixPlatform::parse(const char* text, DosPath* out) const {
  if (!text || !*text) return dosPathNotFound;
  int d = current_;
  if (text[0] && text[1] == ':') {
    char c = text[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c < 'A' || c > 'Z' || !map_.mapped[c - 'A']) return dosPathNotFound;
    d = c - 'A';
    text += 2;
  }
  out->drive = d;
  out->names.clear();
  out->names.reserve(cwd_[d].dos.size() + 4);
  if (*text != '\\' && *text != '/') out->names = cwd_[d].dos;
  const char* p = text;
  if (*p == '\\' || *p == '/') ++p;
  while (*p) {
    const char* start = p;
    while (*p && *p != '\\' && *p != '/') ++p;
    std::string part(start, p);
    if (*p) ++p;
    if (part.empty()) return dosPathNotFound;  // "A\\B": DOS has no empty names
    if (part == ".") continue;
    if (part == "..") {
      if (out->names.empty()) return dosPathNotFound;
      out->names.pop_back();
      continue;
    }
    char dos[13];
    if (toDosName(part, dos, true)) {
      part = dos;  // the canonical form: "dos." is DOS
    } else {
      for (char& c : part)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    out->names.push_back(part);
  }
  return dosOk;
}

int PosixPlatform::resolveDirs(const DosPath& path, size_t count, std::string* host,
                               std::vector<std::string>* hostNames, int64_t* vouched) {
  const int d = path.drive;
  Trail& tr = trail_[d];
  const int64_t now = monotonicNanos();
  if (tr.epoch != cache_.epoch() || tr.listings.empty()) {
    ++tr.version;
    tr.cut(0);
    if (!tr.fds.empty() && tr.fds[0] >= 0) close(tr.fds[0]);
    tr.fds.assign(1, -1);
    tr.dos.clear();
    tr.host.clear();
    tr.listings.assign(1, nullptr);
    tr.ends.assign(1, static_cast<uint32_t>(map_.root[d].size()));
    tr.path = map_.root[d];
    tr.epoch = cache_.epoch();
  }
  // Reuse the trail as far as it agrees with the path and its listings are
  // within the trust span.
  size_t j = 0;
  while (j < count && j < tr.dos.size() && tr.dos[j] == path.names[j] && tr.listings[j] &&
         now - tr.listings[j]->checkedAt < DirCache::kTrustNanos)
    ++j;
  if (j < count && j < tr.dos.size()) {
    ++tr.version;
    tr.dos.resize(j);
    tr.host.resize(j);
    tr.listings.resize(j + 1);
    tr.cut(j);
    tr.ends.resize(j + 1);
    tr.path.resize(tr.ends[j]);
    if (tr.listings[j] && now - tr.listings[j]->checkedAt >= DirCache::kTrustNanos) tr.listings[j] = nullptr;
  }
  for (size_t i = j; i < count; ++i) {
    char dos[13];
    if (!toDosName(path.names[i], dos, true)) return dosPathNotFound;
    std::shared_ptr<DirListing>& l = tr.listings[i];
    if (!l) l = listing(d, tr.path, DirCache::Check::trust);
    if (!l) return hostErrno_ = errno, kHostFailure;
    long e = l->find(dos);
    if (e < 0) {
      l = listing(d, tr.path, DirCache::Check::now);
      if (!l) return hostErrno_ = errno, kHostFailure;
      e = l->find(dos);
      tr.epoch = cache_.epoch();
    }
    if (e < 0 || l->entries[e].type != DT_DIR) return dosPathNotFound;
    std::string_view name = l->hostName(e);
    tr.dos.push_back(path.names[i]);
    tr.host.emplace_back(name);
    if (tr.path.empty() || tr.path.back() != '/') tr.path += '/';
    tr.path.append(name);
    tr.ends.push_back(static_cast<uint32_t>(tr.path.size()));
    tr.listings.push_back(nullptr);
    tr.fds.push_back(-1);
  }
  // Listings read on the way replaced only this trail's own levels, which it
  // now holds: it stays current, and the search that follows reads inside
  // its descriptors.
  tr.epoch = cache_.epoch();
  if (vouched) {
    *vouched = 0;
    for (size_t i = 0; i < count; ++i)
      if (i == 0 || tr.listings[i]->checkedAt < *vouched) *vouched = tr.listings[i]->checkedAt;
  }
  host->assign(tr.path, 0, tr.ends[count]);
  if (hostNames) hostNames->assign(tr.host.begin(), tr.host.begin() + count);
  return dosOk;
}

// The listing of directory `host` at trail level `count` of `path` (just
// resolved by resolveDirs), remembered in the trail for the next walk step.
std::shared_ptr<DirListing> PosixPlatform::dirListing(int d, size_t count, const std::string& host,
                                                      DirCache::Check check) {
  Trail& tr = trail_[d];
  const uint64_t epoch = cache_.epoch();
  const bool onTrail = tr.epoch == epoch && count < tr.listings.size() && tr.ends[count] == host.size();
  ListingSource from;
  struct ParentOf {
    PosixPlatform* platform;
    int drive;
    size_t level;
  } parentOf = {this, d, count - 1};
  int kept = -1;
  if (onTrail) {
    // Opened inside the parent's open directory, and kept open for the
    // children, as find(1) does: no walk over the whole path per directory.
    // A level below the root is kept only when read inside its parent, so
    // that every descriptor of the trail was opened one name at a time.
    // The parent is opened only when the directory must be read.
    if (count > 0) {
      from.parentFd = tr.fds[count - 1];
      from.name = tr.host[count - 1].c_str();
      from.openParent = [](void* context) {
        auto* at = static_cast<ParentOf*>(context);
        int fd = -1;
        int r = at->platform->openTrail(at->drive, at->level, &fd);
        if (r == dosOk) return fd;
        errno = r == kHostFailure ? at->platform->hostErrno_ : ENOENT;
        return -1;
      };
      from.context = &parentOf;
    }
    if (tr.fds[count] < 0) from.keepFd = &kept;
    from.readAhead = true;
  }
  std::shared_ptr<DirListing> l = listing(d, host, check, from);
  if (l && onTrail && cache_.epoch() == epoch) {
    tr.listings[count] = l;
    if (kept >= 0) tr.fds[count] = kept;
  } else {
    if (kept >= 0) close(kept);
    if (l) tr.epoch = ~0ull;  // the cache changed under the trail: rebuild it next time
  }
  return l;
}

int PosixPlatform::openTrail(int d, size_t count, int* fd) {
  Trail& tr = trail_[d];
  if (count >= tr.fds.size()) return dosPathNotFound;
  size_t i = count;
  while (i > 0 && tr.fds[i] < 0) --i;
  if (tr.fds[i] < 0) {
    // The drive's own directory may be a link; nothing below it is followed.
    tr.fds[0] = open(map_.root[d].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (tr.fds[0] < 0) return hostErrno_ = errno, kHostFailure;
  }
  for (++i; i <= count; ++i) {
    // O_PATH: entering needs search permission on the parent alone, as a
    // lookup by name does.
    tr.fds[i] = openat(tr.fds[i - 1], tr.host[i - 1].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (tr.fds[i] < 0) {
      int err = errno;
      if (err == ELOOP || err == ENOTDIR || (err == ENOENT && rootReady(d))) {
        cache_.drop(tr.path.substr(0, tr.ends[i - 1]));  // its listing told of a directory that is not there
        return dosPathNotFound;
      }
      return hostErrno_ = err, kHostFailure;
    }
  }
  *fd = tr.fds[count];
  return dosOk;
}

int PosixPlatform::resolveTarget(const DosPath& path, Target* t) {
  if (path.names.empty()) {
    t->isRoot = true;
    t->dir = map_.root[path.drive];
    t->host = t->dir;
    t->type = DT_DIR;
    return dosOk;
  }
  const size_t level = path.names.size() - 1;
  int r = resolveDirs(path, level, &t->dir, &t->dirHost);
  if (r) return r;
  if (!toDosName(path.names.back(), t->dos, true)) return dosFileNotFound;
  std::shared_ptr<DirListing> l = listing(path.drive, t->dir, DirCache::Check::trust);
  if (!l) return hostErrno_ = errno, kHostFailure;
  t->index = l->find(t->dos);
  if (t->index < 0) {
    l = listing(path.drive, t->dir, DirCache::Check::now);
    if (!l) return hostErrno_ = errno, kHostFailure;
    t->index = l->find(t->dos);
  }
  if (t->index >= 0) {
    t->hostName = l->hostName(t->index);
    t->type = l->entries[t->index].type;
    t->host = join(t->dir, t->hostName);
  }
  return openTrail(path.drive, level, &t->fd);
}

// --- Directories --------------------------------------------------------------

bool PosixPlatform::changeOnTrail(const char* text) {
  // PathBuf moves from the root one name at a time: "\", then single names.
  // When the trail already holds the step, it costs no lookup and no copy.
  Cwd& cwd = cwd_[current_];
  Trail& tr = trail_[current_];
  if (cwd.trailVersion != tr.version || tr.epoch != cache_.epoch()) return false;
  const size_t depth = cwd.dos.size();
  const int64_t now = monotonicNanos();
  if (text[0] == '\\' && text[1] == 0) {
    if (!tr.trusted(0, now)) return false;
    cwd.dos.clear();
    cwd.host.clear();
    return true;
  }
  if (depth + 1 > kMaxDepth) return false;
  if (!tr.trusted(depth, now)) return false;
  // Most steps repeat the trail's own (canonical) name: nothing to convert.
  const bool same = depth < tr.dos.size() && std::strcmp(tr.dos[depth].c_str(), text) == 0;
  char dos[13];
  if (!same && (std::strpbrk(text, "\\/:") || !toDosName(text, dos, true))) return false;
  if (!same && depth < tr.dos.size() && tr.dos[depth] != dos) {
    // The trail goes on into a sibling (the walk came back up from it): the
    // levels below this directory give way, as resolveDirs would drop them.
    const DirListing& l = *tr.listings[depth];
    long e = l.find(dos);
    if (e < 0 || l.entries[e].type != DT_DIR) return false;
    const bool cached = tr.trustVersion == tr.version;
    ++tr.version;
    if (cached) {
      // Levels 0..depth stay, and so does their oldest time (it only errs
      // old); what it said of deeper levels went with them.
      tr.trustVersion = tr.version;
      tr.trustLevels = std::min(tr.trustLevels, depth + 1);
    }
    tr.dos.resize(depth);
    tr.host.resize(depth);
    tr.listings.resize(depth + 1);
    tr.cut(depth);
    tr.ends.resize(depth + 1);
    tr.path.resize(tr.ends[depth]);
    cwd.trailVersion = tr.version;
  }
  if (!same && depth == tr.dos.size()) {
    // The trail ends here and this directory's listing is known (it was just
    // searched): a subdirectory found in it extends the trail.
    const DirListing& l = *tr.listings[depth];
    long e = l.find(dos);
    if (e < 0 || l.entries[e].type != DT_DIR) return false;  // the slow path decides
    std::string_view name = l.hostName(e);
    tr.dos.emplace_back(dos);
    tr.host.emplace_back(name);
    if (tr.path.empty() || tr.path.back() != '/') tr.path += '/';
    tr.path.append(name);  // in place: the trail's buffer is reused
    tr.ends.push_back(static_cast<uint32_t>(tr.path.size()));
    tr.listings.push_back(nullptr);
    tr.fds.push_back(-1);
  }
  if (!same && tr.dos[depth] != dos) return false;
  if (dosLength(cwd.dos) + 1 + tr.dos[depth].size() > kMaxPath) return false;
  cwd.dos.push_back(tr.dos[depth]);
  cwd.host.push_back(tr.host[depth]);
  return true;
}

int PosixPlatform::changeDirectory(const char* text) {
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
    } else if (path.names.size() < trail_[d].listings.size() && trail_[d].listings[path.names.size()]) {
      vouched = std::min(vouched, trail_[d].listings[path.names.size()]->checkedAt);  // its own listing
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
    if (unlinkat(t.fd, t.hostName.c_str(), AT_REMOVEDIR) != 0) {
      if (errno == ENOTDIR) return dosPathNotFound;  // a link took its name: it stays
      return fail(d, errno, HostOp::remove, areaDirectory);
    }
    noteRemoved(t.dir, t.index);
    cache_.dropTree(t.host);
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

// --- Searches -------------------------------------------------------------------

Search* PosixPlatform::searchOf(FindData* data) {
  uint32_t magic, generation;
  uint16_t slot;
  std::memcpy(&magic, data->reserved, 4);
  std::memcpy(&slot, data->reserved + 4, 2);
  std::memcpy(&generation, data->reserved + 6, 4);
  if (magic != kSearchMagic || slot >= kSearches) return nullptr;
  Search* s = &searches_[slot];
  return s->active && s->generation == generation ? s : nullptr;
}

int PosixPlatform::findFirst(const char* text, uint8_t attributes, FindData* data, FindDetail detail) {
  std::memset(data, 0, sizeof *data);
  DosPath path;
  // A bare pattern searches the current directory, which a walk has on the
  // trail: then the names need no copying and no comparing.
  const bool here = attributes != attrVolumeLabel && text && *text && !std::strpbrk(text, "\\/:") &&
                    std::strcmp(text, ".") != 0 && std::strcmp(text, "..") != 0;
  char pattern[11];
  if (here) {
    path.drive = current_;
    std::string part = text;
    char dos[13];
    if (toDosName(part, dos, true)) {
      part = dos;
    } else {
      for (char& c : part)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (!fcbPattern(part, pattern)) return dosFileNotFound;
  } else if (int r = parse(text, &path)) {
    return r;
  }
  const int d = path.drive;
  if (attributes == attrVolumeLabel) {
    return retrying([&]() -> int {
      if (!rootReady(d)) return fail(d, ENOENT, HostOp::lookup, areaDirectory);
      const std::string& label = map_.label[d];
      if (label.empty()) return dosFileNotFound;
      std::string name = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
      std::memcpy(data->name, name.c_str(), name.size() + 1);
      data->attribute = attrVolumeLabel;
      return dosOk;
    });
  }
  if (!here) {
    if (path.names.empty()) return dosFileNotFound;
    if (!fcbPattern(path.names.back(), pattern)) return dosFileNotFound;
  }
  const size_t level = here ? cwd_[d].dos.size() : path.names.size() - 1;  // of the directory searched
  return retrying([&]() -> int {
    std::string resolved;
    const std::string* hostPath = &resolved;
    const Cwd& cwd = cwd_[d];
    Trail& tr = trail_[d];
    if (here && cwd.trailVersion == tr.version && tr.epoch == cache_.epoch() &&
        (level == 0 || tr.trusted(level - 1, monotonicNanos()))) {
      if (tr.ends[level] == tr.path.size())
        hostPath = &tr.path;  // the trail ends here, as it does along a walk
      else
        resolved.assign(tr.path, 0, tr.ends[level]);
    } else {
      if (here && path.names.empty()) {
        path.names = cwd.dos;
        path.names.emplace_back(text);
      }
      int r = resolveDirs(path, level, &resolved, nullptr);
      if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
      if (r) return dosPathNotFound;
    }
    const std::string& host = *hostPath;
    std::shared_ptr<DirListing> l = dirListing(d, level, host, DirCache::Check::now);
    if (!l) return fail(d, errno, HostOp::lookup, areaDirectory);
    Search* s = nullptr;
    for (Search& candidate : searches_)
      if (!candidate.active) {
        s = &candidate;
        break;
      }
    if (!s) {  // abandoned searches: reuse the one unused longest
      s = &searches_[0];
      for (Search& candidate : searches_)
        if (candidate.lastUse < s->lastUse) s = &candidate;
      release(s);
    }
    s->active = true;
    s->generation = ++generations_;
    s->lastUse = ++searchUses_;
    s->listing = std::move(l);
    s->next = 0;
    s->current = SIZE_MAX;
    s->dots = level > 0 ? 2 : 0;
    std::memcpy(s->pattern, pattern, 11);
    s->matchesAll = std::memcmp(pattern, "???????????", 11) == 0;
    s->attributes = attributes;
    s->detail = detail;
    s->dir = host;
    if (detail == FindDetail::full && tr.epoch == cache_.epoch() && level < tr.fds.size() &&
        tr.ends[level] == host.size()) {
      // Sizes and dates come from the directory the names led to, as the
      // listing does.
      int fd = tr.fds[level];
      if (fd >= 0 || openTrail(d, level, &fd) == dosOk) s->dirFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    uint16_t slot = static_cast<uint16_t>(s - searches_.data());
    std::memcpy(data->reserved, &kSearchMagic, 4);
    std::memcpy(data->reserved + 4, &slot, 2);
    std::memcpy(data->reserved + 6, &s->generation, 4);
    return step(s, data);
  });
}

int PosixPlatform::findNext(FindData* data) {
  Search* s = searchOf(data);
  if (!s) return dosNoMoreFiles;
  s->lastUse = ++searchUses_;
  return step(s, data);
}

namespace {

// Time, date, size and read-only bit of a listed entry, by its name in the
// open directory; false when it is gone since it was listed.
bool statEntry(int dirFd, std::string_view hostName, const ClearedReadOnly& cleared, FindData* data) {
  std::string name(hostName);
  struct stat own, target;
  if (fstatat(dirFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  bool link = S_ISLNK(own.st_mode);
  bool haveTarget = link && fstatat(dirFd, name.c_str(), &target, 0) == 0;
  addDetail(own, haveTarget ? &target : nullptr, readOnly(own) && !cleared.has(own), data);
  if (link && !haveTarget) data->size = 0;
  if (S_ISDIR(own.st_mode)) directoryStamp(dirFd, name.c_str(), &data->date, &data->time);
  return true;
}

}  // namespace

int PosixPlatform::findDetail(FindData* data) {
  Search* s = searchOf(data);
  if (!s || !s->listing || s->current >= s->listing->entries.size()) return dosNoMoreFiles;
  if (s->dirFd < 0) s->dirFd = open(s->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s->dirFd < 0) return dosNoMoreFiles;
  FindData detail = *data;
  detail.time = detail.date = 0;
  detail.size = 0;
  if (!statEntry(s->dirFd, s->listing->hostName(s->current), cleared_, &detail)) return dosNoMoreFiles;
  *data = detail;
  return dosOk;
}

const char* PosixPlatform::findHostName(const FindData* data) {
  Search* s = searchOf(const_cast<FindData*>(data));
  if (!s || !s->listing || s->current >= s->listing->entries.size()) return data->name;
  s->hostName.assign(s->listing->hostName(s->current));
  return s->hostName.c_str();
}

int PosixPlatform::step(Search* s, FindData* data) {
  const bool full = s->detail == FindDetail::full;
  if (full && s->dirFd < 0) {
    ShortPath shortPath;
    if (shortenPath(s->dir, &shortPath))
      s->dirFd = openat(shortPath.fd, shortPath.rest, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s->dirFd < 0) {
      release(s);
      return dosNoMoreFiles;
    }
  }
  char fcb[11];
  while (s->dots > 0) {
    const char* name = s->dots == 2 ? "." : "..";
    --s->dots;
    fcbForm(name, fcb);
    if (!(s->attributes & attrDirectory) || !fcbMatch(s->pattern, fcb)) continue;
    s->current = SIZE_MAX;
    data->attribute = attrDirectory;
    data->time = data->date = 0;
    data->size = 0;
    std::strcpy(data->name, name);
    // Both carry the directory's own stamp, as DOS writes them when it makes
    // the directory.
    if (full) directoryStamp(s->dirFd, ".", &data->date, &data->time);
    return dosOk;
  }
  const DirListing& l = *s->listing;
  const uint8_t allowed = s->attributes & (attrHidden | attrSystem | attrDirectory);
  while (s->next < l.entries.size()) {
    const HostEntry& e = l.entries[s->next++];
    if (e.type == typeGone) continue;
    std::string_view hostName = l.hostName(&e - l.entries.data());
    uint8_t attr = attributesOf(e.type, hostName);
    if (attr & (attrHidden | attrSystem | attrDirectory) & ~allowed) continue;
    if (!s->matchesAll) {
      fcbForm(e.dos, fcb);
      if (!fcbMatch(s->pattern, fcb)) continue;
    }
    data->attribute = attr;
    data->time = data->date = 0;
    data->size = 0;
    std::memcpy(data->name, e.dos, 13);
    if (full && !statEntry(s->dirFd, hostName, cleared_, data)) continue;  // gone since listed
    s->current = s->next - 1;
    return dosOk;
  }
  release(s);
  return dosNoMoreFiles;
}

bool PosixPlatform::anyFileExists(uint8_t attributes) {
  const int d = current_;
  const uint8_t allowed = attributes & (attrHidden | attrSystem);
  return retrying([&]() -> int {
           DosPath here;
           here.drive = d;
           here.names = cwd_[d].dos;
           std::string host;
           int r = resolveDirs(here, here.names.size(), &host, nullptr);
           if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory) == kRetry ? kRetry : 0;
           if (r) return 0;
           std::shared_ptr<DirListing> l = dirListing(d, here.names.size(), host, DirCache::Check::now);
           if (!l) return fail(d, errno, HostOp::lookup, areaDirectory) == kRetry ? kRetry : 0;
           for (size_t i = 0; i < l->entries.size(); ++i) {
             uint8_t attr = attributesOf(l->entries[i].type, l->hostName(i));
             if (l->entries[i].type != typeGone && !(attr & attrDirectory) &&
                 !(attr & (attrHidden | attrSystem) & ~allowed))
               return 1;
           }
           return 0;
         }) == 1;
}

int PosixPlatform::deleteAllFiles(uint8_t attributes) {
  const int d = current_;
  const uint8_t allowed = attributes & (attrHidden | attrSystem);
  DosPath here;
  here.drive = d;
  here.names = cwd_[d].dos;
  const size_t level = here.names.size();
  std::string host;
  std::shared_ptr<DirListing> l;
  OwnedFd dir;
  // The listing and the deletions go by the directory opened one name at a
  // time, so that a link that took the name of an ancestor meanwhile leads
  // nowhere: its target keeps its files.
  if (retrying([&]() -> int {
        int r = resolveDirs(here, level, &host, nullptr);
        int fd = -1;
        if (r == dosOk) r = openTrail(d, level, &fd);
        if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
        if (r) return r;
        if (dir.fd >= 0) close(dir.fd);  // from an attempt before
        dir.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (dir.fd < 0) return fail(d, errno, HostOp::lookup, areaDirectory);
        l = dirListing(d, level, host, DirCache::Check::now);
        return l ? dosOk : fail(d, errno, HostOp::lookup, areaDirectory);
      }) != dosOk)
    return 0xFF;
  bool deleted = false;
  for (size_t i = 0; i < l->entries.size(); ++i) {
    uint8_t attr = attributesOf(l->entries[i].type, l->hostName(i));
    if (l->entries[i].type == typeGone || (attr & attrDirectory) || (attr & (attrHidden | attrSystem) & ~allowed))
      continue;
    std::string name(l->hostName(i));
    struct stat st;
    if (fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    if (readOnlyHere(st)) continue;
    int r = retrying([&]() -> int {
      return unlinkat(dir.fd, name.c_str(), 0) == 0 ? dosOk : fail(d, errno, HostOp::remove, areaDirectory);
    });
    if (r == dosOk) {
      deleted = true;
      noteRemoved(host, static_cast<long>(i));
    }
  }
  return deleted ? 0 : 0xFF;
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
      if (!uidWritable(st)) return dosOk;  // read-only already
      mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (!uidWritable(st)) {
      static const uid_t uid = geteuid();
      if (uid != 0 && st.st_uid != uid) {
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
  struct stat parent;
  return fstat(t.fd, &parent) == 0 && makedev(sx.stx_dev_major, sx.stx_dev_minor) != parent.st_dev;
}

// A time less than this before the host's clock may still be followed by a
// change in the same tick of a file system's coarse clock.
constexpr int64_t kSettleNanos = 2000000000;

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
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const int64_t clock = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    *out = DirStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                    clock - modified < kSettleNanos ? DirStamp::kUnsettled : modified};
    return dosOk;
  });
}

int PosixPlatform::diskSpace(int drive, DiskSpace* out) {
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

// --- File contents --------------------------------------------------------------

int PosixPlatform::newHandle(const OpenFile& f) {
  for (size_t h = 0; h < files_.size(); ++h)
    if (files_[h].kind == OpenKind::unused) {
      files_[h] = f;
      return static_cast<int>(h);
    }
  files_.push_back(f);
  return static_cast<int>(files_.size() - 1);
}

int PosixPlatform::openPrinter(int* error) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (error) *error = hostError(errno, HostOp::create).dosError;
    return -1;
  }
  // A printer spooler that ends early must not end this process.
  signal(SIGPIPE, SIG_IGN);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  char name[] = "lpr";
  char* argv[] = {name, nullptr};
  pid_t pid;
  int r = posix_spawnp(&pid, "lpr", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[0]);
  if (r != 0) {
    close(pipeFds[1]);
    if (error) *error = dosFileNotFound;
    return -1;
  }
  OpenFile f;
  f.kind = OpenKind::printer;
  f.fd = pipeFds[1];
  f.pid = pid;
  return newHandle(f);
}

int PosixPlatform::openFile(const char* text, FileMode mode, int* error) {
  DosPath path;
  int r = parse(text, &path);
  if (r == dosOk && path.names.empty()) r = dosAccessDenied;
  if (r) {
    if (error) *error = r;
    return -1;
  }
  const int d = path.drive;
  OpenKind device = deviceOf(path.names.back());
  int handle = -1;
  r = retrying([&]() -> int {
    Target t;
    int r = resolveTarget(path, &t);
    if (device != OpenKind::unused && r != dosPathNotFound && r != kHostFailure) {
      if (device == OpenKind::printer)
        return (handle = openPrinter(error)) >= 0 ? dosOk : (error ? *error : dosAccessDenied);
      OpenFile f;
      f.kind = device;
      handle = newHandle(f);
      return dosOk;
    }
    if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
    if (r == dosFileNotFound && mode != FileMode::read) return dosPathNotFound;  // not a name to create
    if (r) return r;
    if (t.isRoot || t.type == DT_DIR) return dosAccessDenied;
    if (t.index >= 0 && t.type != DT_REG && t.type != DT_LNK) return dosAccessDenied;  // devices, fifos, sockets
    if (t.index < 0 && mode == FileMode::read) return dosFileNotFound;
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= mode == FileMode::read ? O_RDONLY : mode == FileMode::write ? O_WRONLY | O_TRUNC : O_WRONLY | O_APPEND;
    // Inside the directory reached one name at a time; the entry itself may
    // be a link to a file, which is read and written as its target.
    const char* name = t.index >= 0 ? t.hostName.c_str() : t.dos;
    if (t.index >= 0) {
      struct stat st;
      if (fstatat(t.fd, name, &st, 0) != 0) return fail(d, errno, HostOp::openFile, areaDirectory);
      if (!S_ISREG(st.st_mode)) return dosAccessDenied;
      if (mode != FileMode::read && !uidWritable(st)) return dosAccessDenied;  // also for root
    } else {
      flags |= O_CREAT | O_EXCL;
    }
    int fd = openat(t.fd, name, flags, 0666);
    if (fd < 0) return fail(d, errno, mode == FileMode::read ? HostOp::openFile : HostOp::create, areaDirectory);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return dosAccessDenied;
    }
    if (t.index < 0) noteAdded(t.dir, t.dos, DT_REG);
    OpenFile f;
    f.kind = OpenKind::file;
    f.fd = fd;
    f.drive = d;
    f.dir = t.dir;
    handle = newHandle(f);
    return dosOk;
  });
  if (r != dosOk) {
    if (error) *error = r;
    return -1;
  }
  if (error) *error = dosOk;
  return handle;
}

long PosixPlatform::readFile(int handle, void* buffer, size_t size) {
  if (handle < 0 || handle >= static_cast<int>(files_.size())) return -1;
  OpenFile& f = files_[handle];
  switch (f.kind) {
    case OpenKind::unused:
    case OpenKind::printer:
      return -1;
    case OpenKind::nul:
      return 0;
    case OpenKind::con: {
      ssize_t n;
      do n = read(0, buffer, size);
      while (n < 0 && errno == EINTR);
      return n;
    }
    case OpenKind::file:
      break;
  }
  long got = -1;
  int r = retrying([&]() -> int {
    ssize_t n = read(f.fd, buffer, size);
    if (n >= 0) {
      got = n;
      return dosOk;
    }
    if (errno == EINTR) return kRetry;
    return fail(f.drive, errno, HostOp::read, areaData);
  });
  return r == dosOk ? got : -1;
}

long PosixPlatform::writeFile(int handle, const void* buffer, size_t size) {
  if (handle < 0 || handle >= static_cast<int>(files_.size())) return -1;
  OpenFile& f = files_[handle];
  switch (f.kind) {
    case OpenKind::unused:
      return -1;
    case OpenKind::nul:
      return static_cast<long>(size);
    case OpenKind::con:
      console_.write(static_cast<const char*>(buffer), size);
      return static_cast<long>(size);
    case OpenKind::printer:
    case OpenKind::file:
      break;
  }
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(f.fd, p + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (f.kind == OpenKind::printer) return -1;
    int r = fail(f.drive, n < 0 ? errno : ENOSPC, HostOp::write, areaData);
    if (r != kRetry) return -1;
  }
  return static_cast<long>(size);
}

int PosixPlatform::closeFile(int handle) {
  if (handle < 0 || handle >= static_cast<int>(files_.size()) || files_[handle].kind == OpenKind::unused)
    return dosInvalidHandle;
  OpenFile f = files_[handle];
  files_[handle] = OpenFile();
  if (f.kind == OpenKind::nul || f.kind == OpenKind::con) return dosOk;
  int r = close(f.fd) == 0 ? 0 : errno;
  if (f.kind == OpenKind::printer) {
    int status = 0;
    while (waitpid(f.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return r == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? dosOk : dosAccessDenied;
  }
  if (r == 0 || r == EINTR) return dosOk;
  // The data are gone with the descriptor: report, but there is nothing to retry.
  int dos = fail(f.drive, r, HostOp::write, areaData);
  return dos == kRetry ? dosCriticalFail : dos;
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

bool PosixPlatform::publishStartDirectory() {
  console_.flush();
  const char* file = getenv("KIV_CWD_FILE");
  if (!file || !*file) return true;
  bool there = !startDir_.empty() && faccessat(AT_FDCWD, startDir_.c_str(), X_OK, AT_EACCESS) == 0;
  return writeHandOffFile(file, there ? startDir_ : std::string(), englishMessages());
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
  return writeHandOffFile(file, dir, englishMessages());
}

void PosixPlatform::setUp(const DriveMap& map) {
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
    if (isatty(2)) fputs(shellFunctionHint(getenv("SHELL")).c_str(), stderr);
    return true;
  }
  return writeHandOffFile(file, real);
}

std::vector<std::string> PosixPlatform::dosNamesBelow(int d, const std::string& rest, DirCache::Check check,
                                                      std::vector<std::string>* hostNames) {
  std::vector<std::string> dos;
  std::string host = map_.root[d];
  size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && rest[at] == '/') ++at;
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    if (end == at) break;
    std::string name = rest.substr(at, end - at);
    at = end;
    std::shared_ptr<DirListing> l = listing(d, host, check);
    if (!l) break;
    long found = -1;
    for (size_t i = 0; i < l->entries.size() && found < 0; ++i)
      if (l->entries[i].type == DT_DIR && l->hostName(i) == name) found = static_cast<long>(i);
    if (found < 0) break;
    dos.push_back(l->entries[found].dos);
    if (dos.size() > kMaxDepth || dosLength(dos) > kMaxPath) {
      dos.pop_back();
      break;
    }
    hostNames->push_back(name);
    host = join(host, name);
  }
  return dos;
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
  dir += "/kiv";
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

}  // namespace

std::unique_ptr<Platform> makePosixPlatformFrom(const DriveMap& map) {
  std::unique_ptr<PosixPlatform> p(new (std::nothrow) PosixPlatform());
  if (!p) return p;
  p->setUp(map);
  // DOSTHREADS: how many threads read directories ahead of a scan, also
  // where the disk's directories are in memory; 0 none. Unset (or invalid):
  // as many as the processors (at most 8), where reads wait for the disk.
  if (const char* threads = getenv("DOSTHREADS"); threads && *threads) {
    char* end = nullptr;
    long n = strtol(threads, &end, 10);
    if (*end == 0 && n >= 0) p->setReadAhead(n == 0 ? -1 : static_cast<int>(std::min(n, 8L)), true);
  }
  return p;
}

std::unique_ptr<Platform> makePosixPlatform() {
  std::vector<std::string> complaints;
  DriveMap map = parseDriveMap(getenv("DOSDRIVES"), getenv("DOSLABELS"), getenv("HOME"), &complaints);
  for (const std::string& line : complaints) fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
  return makePosixPlatformFrom(map);
}
