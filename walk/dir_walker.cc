#include "walk/dir_walker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// States of `next`'s single steps:
//   1 list       read the current directory into levels[level]
//   2 advance    move to the next entry of the level's listing
//   3 directory  the current entry is a directory: enter it or pass it
//   4 level end  the listing is exhausted: go back up one level
//   5 end        the walk is over until the next `start`
//
// positions[level] is kBeforeFirst right after a listing, so the first
// advance wraps it to 0.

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
    const auto* e = static_cast<const DirEntry*>(w->levels[l]->element(w->positions[l]));
    std::snprintf(name, sizeof name, "%s", e->name);
    if (!p->apply(name)) return false;
  }
  bool changed = p->change(false);
  return p->readCurrent(0) && changed && inPlace(w);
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
  w->sortMode = 0;
  w->compare = compareEntryNames;
  w->start(nullptr);
  return w;
}

void DirWalker::destroy(DirWalker* walker) {
  if (!walker) return;
  PathBuf::destroy(walker->path);
  for (BlockArray* level : walker->levels) BlockArray::destroy(level);
  std::free(walker);
}

int DirWalker::start(const char* startPath) {
  state = stateList;
  level = 0;
  skip = false;
  for (BlockArray* a : levels)
    if (a) empty(a);
  bool ok = true;
  if (startPath) ok = path->parseFull(startPath) && path->change(false);
  if (!path->readCurrent(0)) ok = false;
  // A walk that could not reach its start directory must not list whatever
  // directory the process was left in: callers that delete or build a tree
  // from the walk would act on the wrong directory.
  if (!ok) state = stateEnd;
  startDrive = path->drive;
  startDepth = path->depth;
  for (int i = 0; i < startDepth; ++i) std::snprintf(startNames[i], sizeof startNames[i], "%s", path->name(i));
  return ok ? 1 : 0;
}

void DirWalker::setSort(int mode) {
  sorted = mode == 1;
  sortMode = static_cast<uint8_t>(mode & 7);
  compare = compareEntryNames;
}

DirEntry* DirWalker::current() {
  BlockArray* a = levels[level];
  if (!a || positions[level] >= a->count) return nullptr;
  return static_cast<DirEntry*>(a->element(positions[level]));
}

const char* DirWalker::directory() const { return path->compose(); }

namespace {

// Reads the current directory into `a`. Returns false when an entry cannot be
// stored (out of memory); the entries read so far stay.
bool listInto(DirWalker* w, BlockArray* a) {
  FindData fd;
  // Times and sizes cost a stat per entry on a host file system: only a walk
  // that lists files and wants their detail asks for them.
  FindDetail detail = w->listFiles && w->detail ? FindDetail::full : FindDetail::typesOnly;
  int rc = platform().findFirst("*.*", kListAttributes, &fd, detail);
  bool ok = true;
  while (rc == dosOk) {
    bool isDir = fd.attribute & attrDirectory;
    if (!isDotEntry(fd.name) && (isDir || w->listFiles)) {
      // A host directory can hold more entries than one level's array can
      // (4,194,304). The entries that fit are kept and the rest of the listing is
      // dropped, so the walk goes on with a partial view of this directory
      // rather than writing past the block table.
      if (a->count >= a->capacity()) break;
      uint32_t i = a->count;
      auto* e = static_cast<DirEntry*>(a->element(i));
      if (!e) {
        ok = false;
        break;
      }
      e->time = fd.time;
      e->date = fd.date;
      e->size = fd.size;
      std::memcpy(e->name, fd.name, sizeof e->name);
      e->name[sizeof e->name - 1] = 0;
      e->attributes = fd.attribute & kPlatformBits;
    }
    rc = platform().findNext(&fd);
  }
  if (rc == dosOk) platform().findClose(&fd);  // stopped early
  return ok;
}

void markListing(DirWalker* w, BlockArray* a) {
  if (a->count == 0) return;
  int64_t first = -1, last = -1;
  for (uint32_t i = 0; i < a->count; ++i) {
    auto* e = static_cast<DirEntry*>(a->element(i));
    if (w->reportDirs || !(e->attributes & attrDirectory)) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return;
  static_cast<DirEntry*>(a->element(static_cast<uint32_t>(first)))->attributes |= firstInListing;
  static_cast<DirEntry*>(a->element(static_cast<uint32_t>(last)))->attributes |= lastInListing;
}

}  // namespace

int DirWalker::next() {
  for (;;) {
    skip = false;
    switch (state) {
      case stateList: {
        BlockArray*& a = levels[level];
        if (!a) {
          a = BlockArray::create(sizeof(DirEntry));
          if (!a) {
            state = stateEnd;
            return 0;
          }
        } else {
          empty(a);
        }
        a->compare = compare;
        if (!listInto(this, a)) {
          state = stateEnd;
          return 0;
        }
        if (sorted) a->sort();
        markListing(this, a);
        positions[level] = kBeforeFirst;
        state = stateAdvance;
        skip = true;
        break;
      }
      case stateAdvance: {
        BlockArray* a = levels[level];
        uint32_t p = positions[level] + 1;
        if (p >= a->count) {
          state = stateLevelEnd;
          skip = true;
          break;
        }
        positions[level] = p;
        if (static_cast<DirEntry*>(a->element(p))->attributes & attrDirectory) {
          state = stateDirectory;
          skip = !reportDirs;
        } else {
          skip = false;  // files are always reported
        }
        break;
      }
      case stateDirectory: {
        state = stateAdvance;
        if (recurse && level < kLevels - 1 && path->enter(current()->name)) {
          ++level;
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
        if (level == 0) {
          state = stateEnd;
          skip = true;
          break;
        }
        --level;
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
