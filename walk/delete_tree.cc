#include "walk/delete_tree.h"

#include <cstdio>
#include <cstring>

#include "foundation/path_buf.h"
#include "platform/platform.h"
#include "walk/dir_walker.h"
#include "walk/empty_dirs.h"

namespace {

// Files of every kind but directories and the volume label.
constexpr uint8_t kFileAttributes = 0x27;

struct Deletion {
  DeleteEventFn event;
  void* value;
  // The top directory as the walker found it, e.g. C:\WORK\OLD\ at depth 2.
  char top[260];
  size_t topLength;
  bool aborted;  // through keyPressed

  int16_t send(int16_t code, const char* text) const { return event ? event(code, text, value) : 1; }

  // Whether the process stands where the walk says it does: in the walker's
  // directory, at the depth its level gives, inside the top directory. After
  // a failed move (or an event function that moved the process) they
  // disagree, and then nothing may be deleted "here", because here is
  // somewhere else.
  bool walkerInside(const DirWalker* w) const {
    const char* dir = w->directory();
    if (w->path->depth != w->startDepth + w->level || std::strncmp(dir, top, topLength) != 0) return false;
    char actual[260];
    if (platform().currentDirectory(0, actual) != dosOk) return false;
    size_t n = std::strlen(dir);  // ends with "\"; the platform's form has none
    return std::strlen(actual) == n - 1 && std::strncmp(actual, dir, n - 1) == 0;
  }
};

bool isDotEntry(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// The composed text of the top directory's parent: the top text without its
// last name (C:\WORK\OLD\ gives C:\WORK\).
void parentText(const char* top, char* out, size_t size) {
  std::snprintf(out, size, "%s", top);
  size_t n = std::strlen(out);
  if (n > 0 && out[n - 1] == '\\') out[--n] = 0;
  while (n > 0 && out[n - 1] != '\\') out[--n] = 0;
}

// Whether `path`'s composed text holds all of its names. A path of 255 to
// 259 characters composes cut after its last whole name that fits, and that
// text names an ancestor: a walk started from it would empty the ancestor and
// every sibling of the directory meant.
bool composesWhole(const PathBuf* path) {
  size_t n = 3;  // the drive letter, the colon and the first backslash
  for (int i = 0; i < path->depth; ++i) n += std::strlen(path->name(i)) + 1;
  return n < 256;
}

}  // namespace

int filesRemain() { return platform().anyFileExists(kFileAttributes) ? 1 : 0; }

int deleteFilesHere() {
  // Its result is not needed: whatever it left is looked for afterwards.
  platform().deleteAllFiles(kFileAttributes);
  if (!filesRemain()) return 1;
  FindData fd;
  for (int rc = platform().findFirst("*.*", kFileAttributes, &fd); rc == dosOk; rc = platform().findNext(&fd)) {
    if ((fd.attribute & attrDirectory) || isDotEntry(fd.name)) continue;
    // Deleting first and clearing the attributes only for a file that
    // refused keeps the attribute change away from entries that need none;
    // a symbolic link in particular is removed without its target being
    // touched.
    if (platform().deleteFile(fd.name) != dosOk) {
      platform().setAttributes(fd.name, 0);
      platform().deleteFile(fd.name);
    }
  }
  return filesRemain() ? 0 : 1;
}

namespace {

// First pass: files only; the first file of each listing stands for its
// whole directory. A directory of `known` is passed over; every directory
// the pass finds empty joins it.
void filesPass(Deletion& d, DirWalker* w, EmptyDirs* known) {
  w->listFiles = true;
  w->reportDirs = false;
  w->reportDirsAfter = false;
  w->recurse = true;
  w->passEmpty = known;
  w->noteEmpty = known;
  char text[260];
  while (w->next()) {
    if (platform().keyWaiting() && d.send(keyPressed, nullptr) == 0) {
      d.aborted = true;
      break;
    }
    if (!(w->current()->attributes & firstInListing)) continue;
    std::snprintf(text, sizeof text, "%s", w->directory());
    d.send(deletingFiles, text);
    int empty = d.walkerInside(w) ? deleteFilesHere() : 0;
    d.send(empty ? filesDeleted : filesNotDeleted, text);
  }
  w->noteEmpty = nullptr;
}

void directoriesPass(Deletion& d, DirWalker* w, const EmptyDirs* known);

enum class PassedOver { removed, refused, again };

// A directory the walk passed over as found empty, `text` its full path:
// removed at once, with its events (removed). Otherwise it is not empty now
// (or resists): unless the deletion was stopped it may hold what came
// after it was found empty, which is deleted as a subtree of its own, files
// first, as the two passes would have deleted it; then the caller removes
// it as any other directory (again). A removal that failed for another
// reason (a critical error answered with fail, the directory gone, a mount
// point) is not tried twice (refused).
PassedOver removePassedOver(Deletion& d, DirWalker* w, const char* name, const char* text) {
  if (!d.walkerInside(w)) return PassedOver::refused;
  const int error = platform().removeDirectory(name);
  if (error == dosOk) {
    d.send(removingDirectory, text);
    d.send(directoryRemoved, text);
    return PassedOver::removed;
  }
  if (error != dosAccessDenied || d.aborted || platform().isMountPoint(name)) return PassedOver::refused;
  DirWalkerPtr below = makeDirWalker();
  if (!below) return PassedOver::refused;
  below->oneFileSystem = true;
  below->detail = false;
  below->setSort(0);
  if (below->start(text) && below->path->depth == w->path->depth + 1 && composesWhole(below->path)) {
    char inner[260];
    std::snprintf(inner, sizeof inner, "%s", below->directory());
    filesPass(d, below.get(), nullptr);
    if (below->start(inner) && std::strcmp(below->directory(), inner) == 0) directoriesPass(d, below.get(), nullptr);
  }
  below.reset();
  w->path->change(false);  // back where the outer walk stands; walkerInside checks
  return PassedOver::again;
}

// Second pass, also after an abort: every directory after its contents.
// Directories that still hold something simply refuse to go.
void directoriesPass(Deletion& d, DirWalker* w, const EmptyDirs* known) {
  w->listFiles = false;
  w->reportDirs = false;
  w->reportDirsAfter = true;
  w->recurse = true;
  w->passEmpty = known;
  char text[260 + 14];
  while (w->next()) {
    const DirEntry* e = w->current();
    std::snprintf(text, sizeof text, "%s%s", w->directory(), e->name);
    const PassedOver passed = w->passedOver ? removePassedOver(d, w, e->name, text) : PassedOver::again;
    if (passed == PassedOver::removed) continue;
    d.send(removingDirectory, text);
    // A mount point is left alone even when what is mounted there is empty.
    bool removed = passed == PassedOver::again && !w->mountPoint && d.walkerInside(w) &&
                   platform().removeDirectory(e->name) == dosOk;
    d.send(removed ? directoryRemoved : directoryNotRemoved, text);
  }
  w->passEmpty = nullptr;
}

}  // namespace

int deleteTree(PathBuf* path, DeleteEventFn event, void* value, EmptyDirs* known) {
  if (!path) return 0;
  if (path->depth == 0) return 1;
  if (!composesWhole(path)) return 0;
  char topName[14];
  std::snprintf(topName, sizeof topName, "%s", path->name(path->depth - 1));
  char start[260];
  std::snprintf(start, sizeof start, "%s", path->compose());

  DirWalkerPtr walker = makeDirWalker();
  DirWalker* w = walker.get();
  if (!w) return 0;
  w->detail = false;  // deleting needs names and attributes only
  w->oneFileSystem = true;
  w->setSort(0);
  if (!w->start(start) || w->path->depth == 0 || !composesWhole(w->path)) return 0;
  // Without the caller's knowledge the files pass gathers its own: the
  // directories it finds empty need no second look.
  EmptyDirsPtr own = known ? nullptr : makeEmptyDirs();
  if (!known) known = own.get();
  Deletion d{event, value, {}, 0, false};
  std::snprintf(d.top, sizeof d.top, "%s", w->directory());
  d.topLength = std::strlen(d.top);

  d.send(deleteStarted, nullptr);
  bool failed = false;
  filesPass(d, w, known);
  if (!w->start(start) || std::strcmp(w->directory(), d.top) != 0) {
    failed = true;
  } else {
    directoriesPass(d, w, known);
    if (!d.aborted) {
      // The top directory goes from its parent; its events carry the bare
      // name, which the receiver resolves against that parent.
      char parent[260];
      parentText(d.top, parent, sizeof parent);
      path->enter("..");
      if (!path->change(false) || std::strcmp(path->compose(), parent) != 0) {
        failed = true;
      } else {
        bool removed = platform().removeDirectory(topName) == dosOk;
        d.send(removed ? directoryRemoved : directoryNotRemoved, topName);
      }
    }
  }

  d.send(deleteFinished, nullptr);
  walker.reset();
  return d.aborted || failed ? 0 : 1;
}
