// The POSIX platform's class, shared by the files that implement it:
// posix_platform.cc (set-up, errors, the shell hand-off, tree-file home),
// posix_trail.cc (parsing DOS paths and resolving them along the drive's
// trail), posix_entries.cc (directories, entries, disks), posix_search.cc
// (searches) and posix_files.cc (file handles and devices). Nothing outside
// these files includes it; everyone else makes the platform through
// posix_platform.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_closer.h"
#include "platform/posix_console.h"
#include "platform/posix_dir_cache.h"
#include "platform/posix_drive_map.h"
#include "platform/posix_entry_status.h"
#include "platform/posix_errors.h"
#include "platform/posix_trail.h"

namespace posix_platform {

// An operation's attempt asks to be repeated (the handler answered retry).
constexpr int kRetry = -1;
// A host call failed; its errno is in PosixPlatform::hostErrno_.
constexpr int kHostFailure = -2;

enum class OpenKind : uint8_t { unused, file, nul, con, printer };
struct OpenFile {
  OpenKind kind = OpenKind::unused;
  int fd = -1;
  pid_t pid = -1;
  int drive = 0;
  std::string dir;  // host directory, its listing edited on close
};

// A directory's stamp from its status: the later of its modification and
// status-change times, or DirStamp::kUnsettled when that is too close to
// the host's clock to tell a change made in the same moment.
DirStamp dirStampOf(const struct stat& st);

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
  bool directoriesOnly = false;  // passes over other entries (FindDetail::directories)
  std::string dir;
  int dirFd = -1;
  DirStamp stamp{};  // of the directory listed, from the status its listing was read with
};
constexpr size_t kSearches = 64;
constexpr uint32_t kSearchMagic = 0x5350564Bu;

class PosixPlatform : public Platform {
 public:
  PosixPlatform() : keyboard_(0), console_(1) {
    // After Ctrl-Z and fg a prompt the shell wrote over shows again.
    keyboard_.onContinue([](void* console) { static_cast<PosixConsole*>(console)->showLineAgain(); }, &console_);
    // A prompt on standard output that nobody can read any more (its pipe's
    // reader gone, its terminal closed) waits for no key.
    keyboard_.watchOutput(1);
  }
  ~PosixPlatform() override {
    console_.flush();
    for (size_t h = 0; h < files_.size(); ++h)
      if (files_[h].kind != OpenKind::unused) closeFile(static_cast<int>(h));
    for (Search& s : searches_) release(&s);
    for (size_t h = 0; h < handles_.size(); ++h) closeDirectory(static_cast<int>(h));
  }

  void setUp(const DriveMap& map);
  const char* treeFileHome(char letter) override;

  // --- Drives and current directories --------------------------------------
  int currentDrive() override { return current_ + 1; }
  void selectDrive(int drive) override {
    if (drive >= 1 && drive <= 26 && map_.mapped[drive - 1] && current_ != drive - 1) {
      current_ = drive - 1;
      ++moves_;
    }
  }
  uint64_t placeToken() override { return moves_; }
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
  int findStamp(const FindData* data, DirStamp* out) override;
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
  void guardTemporary(const char* path) override;
  void clearFailure() override { failure_ = 0; }
  const char* failureText() override { return failure_ ? hostErrorText(failure_, englishMessages()) : nullptr; }
  bool isMountPoint(const char* path) override;
  void keepListings(bool keep) override { cache_.keepListings(keep); }
  int changeStamp(const char* path, DirStamp* out) override;
  int openDirectory(const char* path, DirStamp* stamp, int* handle) override;
  int openChild(int parent, const char* hostName, DirStamp* stamp, int* handle) override;
  int childStamp(int parent, const char* hostName, DirStamp* out) override;
  int findFirstIn(int dir, uint8_t attributes, FindData* data, FindDetail detail) override;
  void closeDirectory(int handle) override;
  void childStamps(int base, uint32_t n, const uint8_t* depths, const char* const* hostNames, DirStamp* out,
                   int* results) override;
  void setReadAhead(int workers, bool always) {
    cache_.setReadAhead(workers, always);
    threads_ = workers;
  }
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
    int key = keyboard_.readKey();
    // The output went while the prompt waited: its line is written again,
    // so the write fails as any write there would (SIGPIPE ends the process
    // as it ends every tool whose reader has gone; where SIGPIPE is ignored,
    // outputFailed() tells it), and the wait gives Esc. A prompt that the
    // terminal shows as well goes first.
    if (keyboard_.outputGone()) {
      showPrompt(nullptr);
      console_.showLineAgain();
    }
    return key;
  }
  void keepTerminalModes() override { keyboard_.keepModes(); }
  using Platform::writeOutput;
  void writeOutput(const char* text, size_t size) override { console_.write(text, size); }
  void flushOutput() override { console_.flush(); }
  void writeProgress(const char* text, size_t size) override { console_.writeProgress(text, size); }
  int finishOutput() override { return console_.finish(); }
  bool outputFailed() override { return console_.failed(); }
  void writeHostText(const char* text, size_t size) override { console_.writeRaw(text, size); }
  // Asked once: a scan asks for every directory, and the descriptor stays.
  bool outputIsConsole() override {
    if (outputConsole_ < 0) outputConsole_ = !console_.closed() && isatty(1) == 1;
    return outputConsole_ == 1;
  }
  void showPrompt(const char* text) override;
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
  int makeHostDirectory(const char* dosDirectory, const char* hostName) override;
  int renameToHostName(const char* dosPath, const char* hostName) override;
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
  // With `subdirectoriesOnly` the caller looks at the subdirectories alone
  // (ListingSource::subdirectoriesOnly).
  std::shared_ptr<DirListing> dirListing(int d, size_t count, const std::string& host, DirCache::Check check,
                                         bool subdirectoriesOnly = false);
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
  // The entry `index` of directory `dir` is gone. `walking`: a listing the
  // caller goes through in order and has passed the entry in.
  void noteRemoved(const std::string& dir, long index, const DirListing* walking = nullptr) {
    const DirListing* cached = cache_.peek(dir).get();  // the cache keeps it alive
    long unaffected = cached ? holdersPast(cached, index) + (walking == cached ? 1 : 0) : 0;
    if (DirListing* l = cache_.editable(dir, unaffected)) {
      if (index >= 0 && index < static_cast<long>(l->entries.size())) l->remove(index);
    }
  }
  // After the platform's own removal of entry `t` (found at trail level
  // `level`, a listing seen under cache epoch `before`): the trail takes
  // the edited listing and stays valid, so that the next operation inside
  // the same directory (a deletion removes every entry in turn) does not
  // open the whole path again. The level of the removed entry goes.
  void keepTrail(int d, size_t level, const Target& t, uint64_t before);
  // After the platform's own edits of the listing of directory `dir`, trail
  // level `level` (seen under cache epoch `before`): the trail takes the
  // edited listing and stays valid.
  void keepEdited(int d, size_t level, const std::string& dir, uint64_t before);
  // Whether drive d's trail, current under epoch `before`, has `dir` as
  // its level `level`.
  bool trailHolds(int d, size_t level, const std::string& dir, uint64_t before) const;
  // The holders of listing `l` that an entry marked gone at `index` in
  // place leaves as they were: the trails (they take the edit anyway) and
  // the searches already past the entry.
  long holdersPast(const DirListing* l, long index) const {
    long n = 0;
    for (const Trail& tr : trail_)
      for (const Trail::Level& level : tr.levels) n += level.listing.get() == l;
    for (const Search& s : searches_) n += s.listing.get() == l && s.next > static_cast<size_t>(index);
    return n;
  }
  Search* searchOf(FindData* data);
  void release(Search* s) {
    if (s->dirFd >= 0) close(s->dirFd);
    s->dirFd = -1;
    s->listing.reset();
    s->active = false;
  }
  int step(Search* s, FindData* data);
  // Starts search `data` over listing `l` of host directory `host`: "." and
  // ".." first when `dots`; `dirFd` (owned; -1: opened when needed) for
  // the detail of a full search.
  int beginSearch(std::shared_ptr<DirListing> l, const std::string& host, bool dots, const char* pattern,
                  uint8_t attributes, FindDetail detail, int dirFd, FindData* data);
  // Open directories by host name (posix_dir_handles.cc). A child is
  // opened only once it is searched or a child of its own is opened: until
  // then its handle is its name inside its parent's open directory.
  struct DirHandle {
    bool used = false;
    int fd = -1;  // O_PATH, opened inside its parent's; -1 while deferred
    // While deferred: the handle of its parent (open) and its generation.
    int parent = -1;
    uint32_t parentGeneration = 0;
    uint32_t generation = 0;
    int drive = 0;
    bool root = false;  // a drive's own directory
    std::string name;   // its host name (deferred only)
    std::string host;   // its host path, naming its listing in the cache
  };
  std::vector<DirHandle> handles_;
  int threads_ = 0;  // for childStamps: 0 as many as the processors (at most 8), -1 none
  DirHandle* handleOf(int h);
  // The open descriptor of handle h, opening a deferred one now: -1 with
  // errno set when that fails.
  int handleFd(int h);
  int newDirHandle(int fd, int drive, bool root, std::string host);
  int openPrinter(int* error);
  int newHandle(const OpenFile& f);

  DriveMap map_;
  Cwd cwd_[26];
  Trail trail_[26];
  int current_ = 2;
  // Changes with every change (or attempt at one) of current_ or cwd_: the
  // place token.
  uint64_t moves_ = 1;
  DirCache cache_;

 public:
  // Directories that walks over directories did not read (tests).
  uint64_t leavesUnread() const { return cache_.leavesUnread(); }

 private:
  // Descriptors of directories the platform removed (posix_closer.h).
  DeferredCloser closer_;
  int hostErrno_ = 0;
  int failure_ = 0;  // errno of the last failure that fail() turned into a DOS error
  const Identity identity_ = Identity::ofProcess();
  ClearedReadOnly cleared_;
  bool readOnlyHere(const struct stat& st) const { return readOnly(st, identity_) && !cleared_.has(st); }
  std::vector<Search> searches_ = std::vector<Search>(kSearches);
  uint32_t generations_ = 0;
  uint64_t searchUses_ = 0;
  std::vector<OpenFile> files_;
  PosixKeyboard keyboard_;
  PosixConsole console_;
  int outputConsole_ = -1;  // outputIsConsole: not asked yet
  size_t promptShown_ = 0;  // bytes showPrompt has on standard error
  std::string startDir_;    // the host working directory at start
  // The drive whose real directory holds host directory `real` (the
  // longest wins) and the DOS and host names from its root down to it, or
  // its deepest ancestor that fits a DOS path; false outside every drive.
  bool locate(const std::string& real, int* drive, Cwd* names);
  // A typed host path made absolute and real; "" when it is no directory.
  std::string realDirectory(const char* text) const;
};

// Whether a search with `detail` over `l` stats any of its entries.
bool statsSome(FindDetail detail, const DirListing& l);

}  // namespace posix_platform
