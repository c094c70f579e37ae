// The in-memory platform's trees of nodes: paths walked and resolved, nodes
// inserted and detached, the fixture built and inspected.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_limits.h"
#include "platform/dos_names.h"
#include "platform/memory_platform.h"
#include "platform/memory_state.h"

namespace memory_platform {

// On success `out` gets the normalized name; on failure it stays untouched. The leading `::`
// reaches the global function, since the plain name would find this wrapper first.
bool toDosName(std::string_view part, std::string* out) {
  char name[kMaxNameLength + 1];
  if (!::toDosName(part, name, true)) return false;
  *out = name;
  return true;
}

}  // namespace memory_platform

using namespace memory_platform;

namespace {

// Gives 0 for Sunday. January and February count with the year before, so that a leap day falls at
// the end of the counted year. For 1 January 2024, y becomes 2023 and 2023 + 505 - 20 + 5 + 0 + 1
// = 2514, which leaves 1, a Monday.
uint8_t weekDayOf(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return static_cast<uint8_t>((y + y / 4 - y / 100 + y / 400 + t[(m - 1) % 12] + d) % 7);
}

}  // namespace

// `rest` is filled even when the result is null, and it points into `path`, so the caller's text
// must outlive it. "c:\DOS" asks for drive 3 and leaves "\DOS"; a path without a colon goes whole
// to the current drive.
Drive* MemoryPlatform::State::driveOf(std::string_view path, std::string_view* rest) const {
  if (path.size() >= 2 && path[1] == ':') {
    char l = dosUpper(path[0]);
    *rest = path.substr(2);
    return l >= 'A' && l <= 'Z' ? drive(l - 'A' + 1) : nullptr;
  }
  *rest = path;
  return drive(current);
}

// Every pass of the loop is one attempt at the disk. With failCount 2 and a handler that always
// retries, the handler is asked twice and the third pass returns 0. notReady is tested first and
// leaves failCount alone, so a drive that stays not ready loops until the handler answers fail.
int MemoryPlatform::State::touch(Drive& d, bool write, int area) {
  for (;;) {
    int code;
    if (d.notReady) {
      code = 2;
    } else if (d.failCount > 0) {
      --d.failCount;
      code = d.failCode;
    } else {
      return 0;
    }
    if (!self->raiseCriticalError(d.letter - 'A' + 1, write, area, code)) return dosCriticalFail;
  }
}

// Follows `rest` from the root or the drive's current directory. With `wantLast` the last part is
// only normalized into `last`, not looked up, so callers can name entries that do not exist yet.
// kNoName and kBadName are internal answers that callers translate into DOS errors.
int MemoryPlatform::State::walk(Drive& d, std::string_view rest, bool wantLast, Node** dir, std::string* last) const {
  Node* at = d.cwd;
  size_t i = 0;
  if (!rest.empty() && isSeparator(rest[0])) {
    at = &d.root;
    i = 1;
  }
  std::vector<std::string_view> parts;
  // `<=` lets an empty rest or a trailing separator yield one last empty part, which is popped
  // below: "\A\" gives "A" and "", then just "A".
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !isSeparator(rest[j])) ++j;
    parts.push_back(rest.substr(i, j - i));
    i = j + 1;
  }
  // "C:\" and "C:" name the directory itself; a trailing separator is dropped.
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  if (wantLast && parts.empty()) return kNoName;
  size_t enter = wantLast ? parts.size() - 1 : parts.size();
  for (size_t k = 0; k < enter; ++k) {
    std::string_view p = parts[k];
    if (p == ".") continue;
    if (p == "..") {
      // Only a root has no parent, so this is ".." above the root.
      if (!at->parent) return dosPathNotFound;
      at = at->parent;
      continue;
    }
    std::string n;
    if (!toDosName(p, &n)) return dosPathNotFound;
    // A denied directory can be reached and left through ".."; just stepping from it to a named
    // child is refused.
    if (at->denied) return dosAccessDenied;
    Node* c = at->child(n);
    if (!c || !c->isDir()) return dosPathNotFound;
    at = c;
  }
  *dir = at;
  if (wantLast) {
    std::string_view p = parts.back();
    if (p == "." || p == "..") return kNoName;
    if (!toDosName(p, last)) return kBadName;
  }
  return 0;
}

// Raises no device error, since it does not go through touch. A null path counts as empty and so
// means the current directory of the current drive. `named` tells whether anything followed the
// drive part.
Node* MemoryPlatform::State::directoryAt(const char* path, Drive** drv, bool* named) const {
  std::string_view rest;
  Drive* d = driveOf(path ? path : "", &rest);
  if (drv) *drv = d;
  if (named) *named = !rest.empty();
  Node* dir = nullptr;
  std::string last;
  return d && walk(*d, rest, false, &dir, &last) == 0 ? dir : nullptr;
}

// Null also for a root and for paths ending in "." or "..", because walk finds no last name there.
Node* MemoryPlatform::State::entryAt(const char* path) const {
  std::string_view rest;
  Drive* d = driveOf(path ? path : "", &rest);
  Node* dir = nullptr;
  std::string last;
  return d && walk(*d, rest, true, &dir, &last) == 0 ? dir->child(last) : nullptr;
}

// Climbs from the node to the root collecting names, then joins them in reverse: UTIL, DOS becomes
// "C:\DOS\UTIL". The root adds no name and so needs its own case.
std::string MemoryPlatform::State::pathOf(const Drive& d, const Node* n) const {
  std::vector<const std::string*> names;
  for (const Node* p = n; p->parent; p = p->parent) names.push_back(&p->name);
  // The braces make a string of two characters; parentheses would mean a count and a fill
  // character.
  std::string s{d.letter, ':'};
  if (names.empty()) return s + "\\";
  for (auto it = names.rbegin(); it != names.rend(); ++it) s += "\\" + **it;
  return s;
}

std::string MemoryPlatform::State::childPath(const Drive& d, const Node* dir, const std::string& name) const {
  std::string s = pathOf(d, dir);
  // Only a root's path already ends in a backslash.
  if (s.back() != '\\') s += '\\';
  return s + name;
}

// Takes ownership of the node, whose name must be set beforehand because it becomes the index key.
// The index keeps the node's position in `children`, which detach uses to remove it.
Node* MemoryPlatform::State::insert(Node* dir, std::unique_ptr<Node> n) {
  n->parent = dir;
  ++dir->changes;
  Node* raw = n.get();
  dir->children.push_back(std::move(n));
  dir->index[raw->name] = std::prev(dir->children.end());
  if (!raw->isDir()) {
    // A node that was detached and is inserted again keeps its id, so a file stays the same file
    // when it moves.
    if (!raw->id) raw->id = nextId++;
    files[raw->id] = raw;
  }
  return raw;
}

// Hands ownership back to the caller. The node must have a parent, so a root cannot be detached. A
// file stays registered in `files`; destroy is what removes it there.
std::unique_ptr<Node> MemoryPlatform::State::detach(Node* n) {
  Node* dir = n->parent;
  ++dir->changes;
  auto it = dir->index.find(n->name);
  // Moved out first, since erasing the list element would otherwise free the node.
  std::unique_ptr<Node> owned = std::move(*it->second);
  dir->children.erase(it->second);
  dir->index.erase(it);
  owned->parent = nullptr;
  return owned;
}

// Clears the file table and the open directory handles before the node goes, so that neither keeps
// a pointer to freed memory.
void MemoryPlatform::State::destroy(Node* n) {
  if (!n->isDir()) files.erase(n->id);
  for (auto& h : dirHandles)
    if (h.second == n) h.second = nullptr;
  // The returned owner is dropped at once, which frees the node, so this has to come last.
  detach(n);
}

// Climbs from the current directory, so it is true for that directory and for each one above it,
// the root included.
bool MemoryPlatform::State::isCwdOfDrive(const Drive& d, const Node* n) const {
  for (const Node* p = d.cwd; p; p = p->parent) {
    if (p == n) return true;
  }
  return false;
}

Node* MemoryPlatform::State::makeEntry(Node* dir, const std::string& name, uint8_t attr) {
  auto n = std::make_unique<Node>();
  n->name = name;
  n->attr = attr;
  n->date = packDate(date);
  n->time = kNoonTime;
  return insert(dir, std::move(n));
}

// The change counter stands in for a time: insert and detach raise it, so a stamp differs after an
// entry is added or removed. The id is given on first request, from the same counter as file ids.
DirStamp MemoryPlatform::State::stampOf(const Drive& d, Node* dir) {
  if (!dir->dirId) dir->dirId = nextId++;
  return DirStamp{static_cast<uint64_t>(d.letter), dir->dirId, static_cast<int64_t>(dir->changes)};
}

// Unlike walk, this creates missing directories on the way and reports a bad path on standard
// error. It ignores `denied` and device errors, so a fixture can still be extended after those are
// set.
Node* MemoryPlatform::State::fixtureDir(const char* path, Drive** drv, std::string* last, bool wantLast) {
  std::string_view rest;
  Drive* d = driveOf(path, &rest);
  if (!d) {
    std::fprintf(stderr, "MemoryPlatform: no drive for fixture path %s\n", path);
    return nullptr;
  }
  *drv = d;
  Node* at = &d->root;
  std::vector<std::string_view> parts;
  size_t i = (!rest.empty() && isSeparator(rest[0])) ? 1 : 0;
  if (i == 0) at = d->cwd;
  while (i < rest.size()) {
    size_t j = i;
    while (j < rest.size() && !isSeparator(rest[j])) ++j;
    // Empty parts are skipped, so doubled and trailing separators do not matter.
    if (j > i) parts.push_back(rest.substr(i, j - i));
    i = j + 1;
  }
  size_t enter = parts.size();
  if (wantLast) {
    if (parts.empty()) {
      std::fprintf(stderr, "MemoryPlatform: fixture path %s names no file\n", path);
      return nullptr;
    }
    --enter;
  }
  for (size_t k = 0; k < enter; ++k) {
    std::string n;
    if (!toDosName(parts[k], &n)) {
      std::fprintf(stderr, "MemoryPlatform: bad name in fixture path %s\n", path);
      return nullptr;
    }
    Node* c = at->child(n);
    if (!c) {
      c = makeEntry(at, n, attrDirectory);
      // Fixed values replace what makeEntry took from the platform's date, so directories made on
      // the way do not depend on setDate.
      c->date = 0x1A3F;
      c->time = 0x4A60;
    } else if (!c->isDir()) {
      std::fprintf(stderr, "MemoryPlatform: fixture path %s runs through a file\n", path);
      return nullptr;
    }
    at = c;
  }
  if (wantLast && !toDosName(parts.back(), last)) {
    std::fprintf(stderr, "MemoryPlatform: bad name in fixture path %s\n", path);
    return nullptr;
  }
  return at;
}

// The device is touched before the path is walked, so a device error wins over a path error. A
// missing entry is still success, with `*node` null; the caller decides what that means. `noName`
// and `badName` are the errors this caller wants for those two cases.
int MemoryPlatform::State::locate(const char* path, bool write, int noName, int badName, Drive** drv, Node** dir,
                                  std::string* name, Node** node) {
  std::string_view rest;
  Drive* d = driveOf(path ? path : "", &rest);
  if (!d) return dosPathNotFound;
  *drv = d;
  if (int e = touch(*d, write, areaDirectory)) return e;
  int e = walk(*d, rest, true, dir, name);
  if (e == kNoName) return noName;
  if (e == kBadName) return badName;
  if (e) return e;
  *node = (*dir)->child(*name);
  return 0;
}

int MemoryPlatform::State::locateDirectory(const char* path, Drive** drv, Node** dir) {
  std::string_view rest;
  Drive* d = driveOf(path ? path : "", &rest);
  if (!d) return dosPathNotFound;
  *drv = d;
  if (int e = touch(*d, false, areaDirectory)) return e;
  std::string last;
  return walk(*d, rest, false, dir, &last);
}

// Resolves the new name of an operation that must stay on drive `from`. It does not touch the
// device and does not check whether the name is taken.
int MemoryPlatform::State::target(const Drive& from, const char* path, Node** dir, std::string* name) const {
  std::string_view rest;
  Drive* d = driveOf(path ? path : "", &rest);
  if (!d) return dosPathNotFound;
  if (d != &from) return dosNotSameDevice;
  int e = walk(*d, rest, true, dir, name);
  return e == kNoName || e == kBadName ? dosAccessDenied : e;
}

// `self` lets touch reach raiseCriticalError, which belongs to the platform object.
MemoryPlatform::MemoryPlatform() : s_(std::make_unique<State>()) { s_->self = this; }
MemoryPlatform::~MemoryPlatform() = default;

// --- Fixture ------------------------------------------------------------------

void MemoryPlatform::addDrive(char letter, const char* label) {
  char l = dosUpper(letter);
  if (l < 'A' || l > 'Z') return;
  std::unique_ptr<Drive>& d = s_->drives[l - 'A'];
  // Adding a drive again keeps its tree and replaces just the label.
  if (!d) {
    d = std::make_unique<Drive>();
    d->letter = l;
    d->root.attr = attrDirectory;
    d->cwd = &d->root;
  }
  d->hasLabel = label != nullptr;
  d->label.clear();
  for (const char* p = label; p && *p && d->label.size() < 11; ++p) d->label += dosUpper(*p);
  // The first drive added becomes the current one.
  if (!s_->current) s_->current = l - 'A' + 1;
}

void MemoryPlatform::addDirectory(const char* path, uint8_t attributes, uint16_t date, uint16_t time) {
  Drive* d = nullptr;
  std::string last;
  Node* dir = s_->fixtureDir(path, &d, &last, true);
  if (!dir) return;
  Node* n = dir->child(last);
  if (!n) {
    n = s_->makeEntry(dir, last, attrDirectory);
  } else if (!n->isDir()) {
    std::fprintf(stderr, "MemoryPlatform: fixture directory %s is a file\n", path);
    return;
  }
  // The directory bit is put back after masking, so the caller's attributes cannot turn the node
  // into a file.
  n->attr = static_cast<uint8_t>((attributes & kSettable) | attrDirectory);
  n->date = date;
  n->time = time;
}

void MemoryPlatform::addFile(const char* path, uint32_t size, uint8_t attributes, uint16_t date, uint16_t time,
                             std::string_view content) {
  Drive* d = nullptr;
  std::string last;
  Node* dir = s_->fixtureDir(path, &d, &last, true);
  if (!dir) return;
  Node* n = dir->child(last);
  if (n && n->isDir()) {
    std::fprintf(stderr, "MemoryPlatform: fixture file %s is a directory\n", path);
    return;
  }
  if (!n) n = s_->makeEntry(dir, last);
  n->attr = static_cast<uint8_t>(attributes & kSettable);
  n->date = date;
  n->time = time;
  n->content = std::string(content);
  // Real content decides the size: size 5000 with content "abc" gives 3. Without content the given
  // size stands, so a large file needs no bytes.
  n->size = content.empty() ? size : static_cast<uint32_t>(content.size());
}

void MemoryPlatform::setDate(DosDate date) {
  // The caller's weekDay is ignored and computed afresh.
  date.weekDay = weekDayOf(date.year, date.month, date.day);
  s_->date = date;
}

void MemoryPlatform::setDiskSpace(char drive, DiskSpace space) {
  char l = dosUpper(drive);
  if (l >= 'A' && l <= 'Z' && s_->drives[l - 'A']) s_->drives[l - 'A']->space = space;
}

// A null value removes the variable.
void MemoryPlatform::setEnvironment(const char* name, const char* value) {
  if (value) {
    s_->env[name] = value;
  } else {
    s_->env.erase(name);
  }
}

// The view carries its length, so the 0 that begins an extended key can be pushed too.
void MemoryPlatform::pushKeys(std::string_view keys) { s_->keys.append(keys); }
void MemoryPlatform::setPrinterReady(bool ready) { s_->printerReady = ready; }

// The next `count` attempts in touch fail, retries included. A new call replaces what was left of
// an earlier one.
void MemoryPlatform::failNext(char letter, int count, int code) {
  char l = dosUpper(letter);
  if (l < 'A' || l > 'Z' || !s_->drives[l - 'A']) return;
  s_->drives[l - 'A']->failCount = count;
  s_->drives[l - 'A']->failCode = code;
}

void MemoryPlatform::setNotReady(char letter, bool notReady) {
  char l = dosUpper(letter);
  if (l >= 'A' && l <= 'Z' && s_->drives[l - 'A']) s_->drives[l - 'A']->notReady = notReady;
}

// Later lookups of entries below this directory fail as well, those of the fixture and inspection
// calls too, so mark anything below it first.
void MemoryPlatform::denyEntry(const char* path) {
  if (Node* dir = s_->directoryAt(path)) dir->denied = true;
}

void MemoryPlatform::resistDeletion(const char* path) {
  if (Node* n = s_->entryAt(path)) n->resist = true;
}

void MemoryPlatform::setHostName(const char* path, const char* hostName) {
  // An empty host name is stored when the host's name is missing or equals the DOS name.
  if (Node* n = s_->entryAt(path)) n->host = hostName && std::strcmp(hostName, n->name.c_str()) != 0 ? hostName : "";
}

void MemoryPlatform::addMountPoint(const char* path) {
  addDirectory(path);
  bool named = false;
  Node* dir = s_->directoryAt(path, nullptr, &named);
  // Without the `named` test, "C:" would mark the drive's current directory; the parent test
  // leaves out a root.
  if (dir && named && dir->parent) dir->mountPoint = true;
}

// --- Inspection ---------------------------------------------------------------

bool MemoryPlatform::exists(const char* path) const { return s_->directoryAt(path) || s_->entryAt(path); }

bool MemoryPlatform::isDirectory(const char* path) const { return s_->directoryAt(path) != nullptr; }

// Empty also for a missing entry, a directory, and a file that was given a size alone.
std::string MemoryPlatform::fileContent(const char* path) const {
  const Node* n = s_->entryAt(path);
  return n && !n->isDir() ? n->content : std::string();
}

// Names come in the order of insertion, unsorted.
std::vector<std::string> MemoryPlatform::list(const char* path) const {
  std::vector<std::string> names;
  if (const Node* dir = s_->directoryAt(path))
    for (const auto& c : dir->children) names.push_back(c->name);
  return names;
}

const std::string& MemoryPlatform::output() const { return s_->output; }
void MemoryPlatform::clearOutput() { s_->output.clear(); }
const std::vector<std::string>& MemoryPlatform::journal() const { return s_->journal; }
void MemoryPlatform::clearJournal() { s_->journal.clear(); }
const std::string& MemoryPlatform::published() const { return s_->published; }
size_t MemoryPlatform::keysLeft() const { return s_->keys.size() - s_->keyPos; }
const std::string& MemoryPlatform::printed() const { return s_->printed; }
size_t MemoryPlatform::openSearches() const { return s_->liveSearches; }
