#include "walk/dir_walker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/wildcard.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "walk/empty_dirs.h"

// States of `next`'s single steps:
//   1 list       open the search of the current directory and read its first
//                entries into levels[level]
//   2 advance    move to the next entry of the level's listing, reading the
//                next entries from the search when those at hand are done
//   3 directory  the current entry is a directory: enter it or pass it
//   4 level end  the listing is exhausted: go back up one level
//   5 end        the walk is over until the next `start`
//
// positions[level] is kBeforeFirst right after a listing, so the first
// advance wraps it to 0.
//
// Streaming: an unsorted listing is held `chunk` entries at a time. Each
// level keeps its platform search open (searches[level]; the platform keeps
// the listing it started as it was, so changes on disk meanwhile are not
// seen) while the walk goes down into its subdirectories, and reads on from
// it when the entries at hand are reported. Of the entries at hand the
// first `released[level]` may be reported; the rest are held back so that
// the last entry that can carry a mark (every entry with reportDirs, else
// every file) is only reported once it is known whether a later one
// follows: the entry that may be the listing's last markable one and the
// unmarkable ones after it stay until the next markable entry or the end of
// the listing is read. A sorted listing is read whole, then sorted.

namespace {

enum : int16_t { stateList = 1, stateAdvance = 2, stateDirectory = 3, stateLevelEnd = 4, stateEnd = 5 };

constexpr uint32_t kBeforeFirst = 0xFFFFFFFF;
// The attribute set of every listing: read-only, hidden, system, directory,
// archive; the volume label stays out.
constexpr uint8_t kListAttributes = 0x37;
// The platform's own attribute bits; the two high bits carry our marks.
constexpr uint8_t kPlatformBits = 0x3F;

bool isDotEntry(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Empties a level's listing but keeps its blocks (as removing the last
// element does), so the next directory at that level reuses the memory
// instead of releasing and allocating it again for every directory.
void empty(BlockArray* a) { a->count = 0; }

// Whether the process and `path` are in the directory of the current level:
// moves only ever reach that directory or one of its ancestors, so the depth
// tells.
bool inPlace(const DirWalker* w) { return w->path->depth == w->startDepth + w->level; }

// Moves the process and `path` back to the directory of the current level:
// the start directory and the directories entered on the way down. False
// when that fails too.
bool regain(DirWalker* w) {
  PathBuf* p = w->path;
  char root[4] = {static_cast<char>('A' + w->startDrive - 1), ':', '\\', 0};
  if (!p->parse(root)) return false;
  char name[15];
  for (int i = 0; i < w->startDepth; ++i) {
    std::snprintf(name, sizeof name, "%s", w->startNames[i]);
    if (!p->apply(name)) return false;
  }
  for (int l = 0; l < w->level; ++l) {
    const auto* e = static_cast<const DirEntry*>(w->levels[l]->element(w->positions[l]));  // WalkEntry
    std::snprintf(name, sizeof name, "%s", e->name);
    if (!p->apply(name)) return false;
  }
  bool changed = p->change(false);
  return p->readCurrent(0) && changed && inPlace(w);
}

// Ends the searches of levels whose listing was not read to its end (a walk
// given up, or started again, in the middle).
void closeSearches(DirWalker* w) {
  for (int l = 0; l < DirWalker::kLevels; ++l)
    if (w->more[l]) {
      platform().findClose(&w->searches[l].data);
      w->more[l] = false;
    }
}

}  // namespace

int compareEntryNames(const void* a, const void* b, const BlockArray*) {
  return std::strcmp(static_cast<const DirEntry*>(a)->name, static_cast<const DirEntry*>(b)->name);
}

DirWalker* DirWalker::create() {
  auto* w = static_cast<DirWalker*>(std::calloc(1, sizeof(DirWalker)));
  if (!w) return nullptr;
  w->path = PathBuf::create();
  if (!w->path) {
    std::free(w);
    return nullptr;
  }
  w->path->readCurrent(0);
  w->listFiles = true;
  w->recurse = true;
  w->detail = true;
  w->directoryDetail = true;
  w->sortMode = 0;
  w->compare = compareEntryNames;
  w->chunk = kChunk;
  w->start(nullptr);
  return w;
}

void DirWalker::destroy(DirWalker* walker) {
  if (!walker) return;
  closeSearches(walker);
  PathBuf::destroy(walker->path);
  for (BlockArray* level : walker->levels) BlockArray::destroy(level);
  for (char* text : walker->hostText) std::free(text);
  std::free(walker);
}

int DirWalker::start(const char* startPath) {
  state = stateList;
  level = 0;
  skip = false;
  closeSearches(this);
  mountPoint = false;
  passedOver = false;
  listings = 0;
  for (BlockArray* a : levels)
    if (a) empty(a);
  for (uint32_t& used : hostUsed) used = 0;
  bool ok = true;
  if (startPath) ok = path->parseFull(startPath) && path->change(false);
  if (!path->readCurrent(0)) ok = false;
  // A walk that could not reach its start directory must not list whatever
  // directory the process was left in: callers that delete or build a tree
  // from the walk would act on the wrong directory.
  if (!ok) state = stateEnd;
  startDrive = path->drive;
  startDepth = path->depth;
  keys[0] = EmptyDirs::keyOfDrive(startDrive);
  for (int i = 0; i < startDepth; ++i) {
    std::snprintf(startNames[i], sizeof startNames[i], "%s", path->name(i));
    keys[0] = EmptyDirs::keyOf(keys[0], startNames[i]);
  }
  return ok ? 1 : 0;
}

void DirWalker::setSort(int mode) {
  sorted = mode == 1;
  sortMode = static_cast<uint8_t>(mode & 7);
  compare = compareEntryNames;
}

DirEntry* DirWalker::current() {
  BlockArray* a = levels[level];
  if (!a || positions[level] >= released[level]) return nullptr;
  return static_cast<DirEntry*>(a->element(positions[level]));
}

const char* DirWalker::currentHostName() {
  DirEntry* e = current();
  if (!e) return nullptr;
  uint32_t host = reinterpret_cast<const WalkEntry*>(e)->host;
  return host ? hostText[level] + host - 1 : e->name;
}

const char* DirWalker::directory() const { return path->compose(); }

bool matchesSkipPatterns(const char* patterns, const FindData* entry) {
  const FindData& fd = *entry;
  const char* p = patterns;
  if (!p || !*p) return false;
  char host[256];
  const char* hostName = platform().findHostName(&fd);
  bool haveHost = hostName && std::strcmp(hostName, fd.name) != 0 && std::strlen(hostName) < sizeof host;
  if (haveHost) foldUtf8Letters(hostName, host, sizeof host);
  char pattern[256];
  while (*p) {
    size_t n = std::strcspn(p, ";");
    if (n > 0 && n < sizeof pattern) {
      std::memcpy(pattern, p, n);
      pattern[n] = 0;
      if (matchWildcard(fd.name, pattern) || (haveHost && matchWildcard(host, pattern))) return true;
    }
    p += n;
    if (*p) ++p;
  }
  return false;
}

namespace {

bool markable(const DirWalker* w, const DirEntry* e) { return w->reportDirs || !(e->attributes & attrDirectory); }

DirEntry* entryAt(BlockArray* a, uint32_t i) { return static_cast<DirEntry*>(a->element(i)); }

bool skipped(DirWalker* w, const FindData& fd) { return matchesSkipPatterns(w->skipPatterns, &fd); }

// Keeps the host name of the entry just read in level l's text; its offset
// + 1, 0 when it is the DOS name, or -1 without memory.
int64_t keepHostName(DirWalker* w, int l, const FindData& fd) {
  const char* host = platform().findHostName(&fd);
  if (!host || std::strcmp(host, fd.name) == 0) return 0;
  size_t n = std::strlen(host) + 1;
  if (w->hostUsed[l] + n > w->hostCapacity[l]) {
    size_t capacity = w->hostCapacity[l] ? w->hostCapacity[l] : 4096;
    while (w->hostUsed[l] + n > capacity) capacity *= 2;
    if (capacity > 0xFFFFFFF0u) return -1;
    auto* grown = static_cast<char*>(std::realloc(w->hostText[l], capacity));
    if (!grown) return -1;
    w->hostText[l] = grown;
    w->hostCapacity[l] = static_cast<uint32_t>(capacity);
  }
  std::memcpy(w->hostText[l] + w->hostUsed[l], host, n);
  uint32_t at = w->hostUsed[l];
  w->hostUsed[l] += static_cast<uint32_t>(n);
  return at + 1;
}

// Appends the entry in `fd` to `a` when the walk lists it. False only when
// it cannot be stored (out of memory).
bool take(DirWalker* w, int l, BlockArray* a, const FindData& fd) {
  bool isDir = fd.attribute & attrDirectory;
  if (isDotEntry(fd.name)) return true;
  w->sawEntry = true;
  if (!(isDir || w->listFiles)) return true;
  if (isDir && skipped(w, fd)) return true;
  // A listing larger than the array's limit (only possible sorted, as an
  // unsorted one is held a chunk at a time) keeps the entries that fit.
  if (a->count >= a->capacity()) return true;
  auto* e = entryAt(a, a->count);
  if (!e) return false;
  e->time = fd.time;
  e->date = fd.date;
  e->size = fd.size;
  std::memcpy(e->name, fd.name, sizeof e->name);
  e->name[sizeof e->name - 1] = 0;
  e->attributes = fd.attribute & kPlatformBits;
  int64_t host = keepHostName(w, l, fd);
  if (host < 0) return false;
  reinterpret_cast<WalkEntry*>(e)->host = static_cast<uint32_t>(host);
  return true;
}

// The marks of a listing read whole (sorted).
void markListing(DirWalker* w, BlockArray* a) {
  int64_t first = -1, last = -1;
  for (uint32_t i = 0; i < a->count; ++i) {
    if (markable(w, entryAt(a, i))) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return;
  entryAt(a, static_cast<uint32_t>(first))->attributes |= firstInListing;
  entryAt(a, static_cast<uint32_t>(last))->attributes |= lastInListing;
}

// Reads on from level l's search: the held-back entries move to the front,
// then entries are read until `chunk` are at hand with a markable one past
// the first (or none markable at all), or the listing ends. Sets what may
// be reported and the marks. False when an entry cannot be stored.
bool readOn(DirWalker* w, int l) {
  BlockArray* a = w->levels[l];
  uint32_t from = w->released[l], kept = a->count - from;
  // The host names of the entries held back follow one another at the end
  // of the text: they move to its front with them.
  uint32_t textFrom = w->hostUsed[l];
  for (uint32_t k = 0; k < kept; ++k) {
    uint32_t host = static_cast<const WalkEntry*>(a->element(from + k))->host;
    if (host && host - 1 < textFrom) textFrom = host - 1;
  }
  if (textFrom) std::memmove(w->hostText[l], w->hostText[l] + textFrom, w->hostUsed[l] - textFrom);
  w->hostUsed[l] -= textFrom;
  if (from || textFrom)
    for (uint32_t k = 0; k < kept; ++k) {
      if (from) a->put(k, a->element(from + k));
      auto* e = static_cast<WalkEntry*>(a->element(k));
      if (e->host) e->host -= textFrom;
    }
  a->count = kept;
  // The first held-back entry is the only markable one among them.
  int64_t lastMarkable = kept ? 0 : -1;
  const uint32_t chunk = w->sorted ? BlockArray::kMaxRecords : (w->chunk ? w->chunk : 1);
  bool ok = true;
  while (w->more[l] && (a->count < chunk || lastMarkable == 0)) {
    FindData& fd = w->searches[l].data;
    if (platform().findNext(&fd) != dosOk) {
      w->more[l] = false;  // the platform ended the search
      break;
    }
    uint32_t before = a->count;
    if (!take(w, l, a, fd)) {
      ok = false;
      break;
    }
    if (a->count > before && markable(w, entryAt(a, before))) lastMarkable = before;
  }
  if (!ok) return false;
  if (w->sorted) {
    a->sort();
    markListing(w, a);
    w->released[l] = a->count;
    return true;
  }
  if (!w->more[l]) {
    w->released[l] = a->count;
    if (lastMarkable >= 0) entryAt(a, static_cast<uint32_t>(lastMarkable))->attributes |= lastInListing;
  } else {
    w->released[l] = lastMarkable > 0 ? static_cast<uint32_t>(lastMarkable) : a->count;
  }
  if (!w->firstMarked[l]) {
    for (uint32_t i = 0; i < a->count; ++i) {
      DirEntry* e = entryAt(a, i);
      if (markable(w, e)) {
        e->attributes |= firstInListing;
        w->firstMarked[l] = true;
        break;
      }
    }
  }
  return true;
}

// Opens the search of the current directory for level l and reads its first
// entries. False when an entry cannot be stored.
bool listLevel(DirWalker* w, int l) {
  BlockArray* a = w->levels[l];
  empty(a);
  w->hostUsed[l] = 0;
  w->released[l] = 0;
  w->firstMarked[l] = false;
  w->sawEntry = false;
  // Times and sizes cost a stat per entry on a host file system: only a walk
  // that lists files and wants their detail asks for them. A walk that lists
  // no files lets the search pass over them.
  FindDetail detail = !w->listFiles        ? FindDetail::directories
                      : !w->detail         ? FindDetail::typesOnly
                      : w->directoryDetail ? FindDetail::full
                                           : FindDetail::files;
  FindData& fd = w->searches[l].data;
  w->more[l] = platform().findFirst("*.*", kListAttributes, &fd, detail) == dosOk;
  // Taken before the entries are read on: the search may end with them.
  if (!w->more[l] || platform().findStamp(&fd, &w->listedStamp) != dosOk)
    w->listedStamp = DirStamp{0, 0, DirStamp::kUnsettled};
  ++w->listings;
  const bool listed = w->more[l];
  if (w->more[l] && !take(w, l, a, fd)) return false;
  if (!readOn(w, l)) return false;
  // A listing that could not be read (the search failed at once) says
  // nothing of what the directory holds.
  if (w->noteEmpty && w->listFiles && listed && !w->more[l] && !w->sawEntry) w->noteEmpty->add(w->keys[l]);
  return true;
}

}  // namespace

int DirWalker::next() {
  for (;;) {
    skip = false;
    switch (state) {
      case stateList: {
        BlockArray*& a = levels[level];
        if (!a) {
          a = BlockArray::create(sizeof(WalkEntry));
          if (!a) {
            state = stateEnd;
            return 0;
          }
        } else {
          empty(a);
        }
        a->compare = compare;
        if (!listLevel(this, level)) {
          closeSearches(this);
          state = stateEnd;
          return 0;
        }
        positions[level] = kBeforeFirst;
        state = stateAdvance;
        skip = true;
        break;
      }
      case stateAdvance: {
        BlockArray* a = levels[level];
        uint32_t p = positions[level] + 1;
        if (p >= released[level] && more[level]) {
          if (!readOn(this, level)) {
            closeSearches(this);
            state = stateEnd;
            return 0;
          }
          p = 0;
        }
        if (p >= released[level]) {
          state = stateLevelEnd;
          skip = true;
          break;
        }
        positions[level] = p;
        const DirEntry* e = static_cast<DirEntry*>(a->element(p));
        if (e->attributes & attrDirectory) {
          const bool enters = recurse && level < kLevels - 1;
          if (noteEmpty || passEmpty) entryKey = EmptyDirs::keyOf(keys[level], e->name);
          passedOver = enters && passEmpty && passEmpty->has(entryKey);
          // Asked before the report, so that a caller counting the walk
          // knows at once that this directory will stay unentered.
          mountPoint = oneFileSystem && enters && !passedOver && platform().isMountPoint(e->name);
          state = stateDirectory;
          skip = !reportDirs;
        } else {
          mountPoint = false;
          passedOver = false;
          skip = false;  // files are always reported
        }
        break;
      }
      case stateDirectory: {
        state = stateAdvance;
        if (recurse && level < kLevels - 1 && !mountPoint && !passedOver && path->enter(current()->name)) {
          ++level;
          keys[level] = entryKey;
          state = stateList;
          skip = true;
        } else if (!inPlace(this) && !regain(this)) {
          state = stateEnd;
          skip = true;
        } else {
          skip = !reportDirsAfter;
        }
        break;
      }
      case stateLevelEnd: {
        empty(levels[level]);
        hostUsed[level] = 0;
        if (level == 0) {
          state = stateEnd;
          skip = true;
          break;
        }
        --level;
        mountPoint = false;  // the directory finished was entered
        passedOver = false;
        path->enter("..");
        if (!inPlace(this) && !regain(this)) {
          state = stateEnd;
          skip = true;
          break;
        }
        state = stateAdvance;
        skip = !reportDirsAfter;
        break;
      }
      default:
        return 0;
    }
    if (!skip) return 1;
  }
}
