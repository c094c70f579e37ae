#include "platform/memory_platform.h"

#include "platform/dos_limits.h"
#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <list>
#include <unordered_map>

namespace {

constexpr uint8_t kSettable = attrReadOnly | attrHidden | attrSystem | attrArchive;
constexpr uint16_t kNoonTime = 12 << 11;
constexpr char kSearchMagic[4] = {'M', 'S', 'R', 'C'};
// Internal results of path walks, never returned to callers.
constexpr int kNoName = -1;
constexpr int kBadName = -2;
// Characters of a full path, without its NUL.

struct Node {
  std::string name;  // "" for a root
  std::string host;  // the host's own name where it differs (setHostName), else ""
  uint8_t attr = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint32_t size = 0;
  bool resist = false;
  bool denied = false;  // may be neither listed nor searched (denyEntry)
  bool mountPoint = false;
  uint64_t id = 0;
  uint64_t dirId = 0;    // a directory's number for its stamp, given on first use
  uint64_t changes = 0;  // entries added, removed or renamed in it
  Node* parent = nullptr;
  std::string content;
  // Directory order, and the same children by name.
  std::list<std::unique_ptr<Node>> children;
  std::unordered_map<std::string, std::list<std::unique_ptr<Node>>::iterator> index;

  bool isDir() const { return (attr & attrDirectory) != 0; }
  Node* child(const std::string& n) const {
    auto it = index.find(n);
    return it == index.end() ? nullptr : it->second->get();
  }
};

struct Drive {
  char letter = 'C';
  bool hasLabel = false;
  std::string label;
  Node root;
  Node* cwd = &root;
  DiskSpace space{8, 512, 100000, 200000};
  int failCount = 0;
  int failCode = 2;
  bool notReady = false;
};

// One entry of a search's listing, taken when the search begins.
struct Hit {
  std::string host;  // "" when it is the DOS name
  char name[13];
  uint8_t attr;
  uint16_t time;
  uint16_t date;
  uint32_t size;
};

struct Search {
  uint32_t generation = 0;
  bool live = false;
  bool typesOnly = false;  // time, date and size only through findDetail
  std::string dir;         // the directory searched, for the journal
  std::vector<Hit> hits;
  DirStamp stamp{};  // of the directory searched, when the search began
};

enum class Device : uint8_t { none, printer, null, console };

struct Handle {
  bool open = false;
  Device device = Device::none;
  FileMode mode = FileMode::read;
  uint64_t file = 0;  // Node::id
  int drive = 0;
  size_t position = 0;
};

// The 11-byte FCB form, as the searches keep it.
using Fcb = std::array<char, 11>;

Fcb fcbName(const char* name) {
  Fcb f;
  fcbForm(name, f.data());
  return f;
}

// A search pattern; "." and ".." are patterns for the entries of that name.
bool patternOf(std::string_view part, Fcb* out) {
  if (part == "." || part == "..") {
    *out = fcbName(std::string(part).c_str());
    return true;
  }
  return fcbPattern(part, out->data());
}

// An 8.3 name as the fixtures and paths give it (a final "." dropped).
bool toDosName(std::string_view part, std::string* out) {
  char name[kMaxNameLength + 1];
  if (!::toDosName(part, name, true)) return false;
  *out = name;
  return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

uint16_t packDate(const DosDate& d) { return static_cast<uint16_t>(((d.year - 1980) << 9) | (d.month << 5) | d.day); }

uint8_t weekDayOf(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return static_cast<uint8_t>((y + y / 4 - y / 100 + y / 400 + t[(m - 1) % 12] + d) % 7);
}

Device deviceOf(std::string_view last) {
  std::string base;
  for (char c : last.substr(0, last.find('.'))) base += dosUpper(c);
  if (base == "PRN" || base == "LPT1" || base == "LPT2" || base == "LPT3") return Device::printer;
  if (base == "NUL") return Device::null;
  if (base == "CON") return Device::console;
  return Device::none;
}

}  // namespace

struct MemoryPlatform::State {
  MemoryPlatform* self = nullptr;
  std::array<std::unique_ptr<Drive>, 26> drives;
  int current = 0;
  uint64_t nextId = 1;
  std::unordered_map<uint64_t, Node*> files;
  std::vector<Search> searches;
  std::vector<uint32_t> freeSearches;
  size_t liveSearches = 0;
  std::vector<Handle> handles;
  std::string keys;
  size_t keyPos = 0;
  std::string output;
  std::string printed;
  bool printerReady = true;
  bool outputIsConsole = true;
  std::vector<std::string> journal;
  std::string published;
  std::vector<std::string> hostDirectories;  // outside every drive
  DosDate date{1993, 1, 31, 0};
  std::map<std::string, std::string> env;
  std::string treeHome[26];

  Drive* drive(int n) const { return n >= 1 && n <= 26 ? drives[n - 1].get() : nullptr; }

  // A path's drive: its "X:" prefix or the current drive; `rest` is what
  // follows the prefix. nullptr for an unknown drive.
  Drive* driveOf(std::string_view path, std::string_view* rest) const {
    if (path.size() >= 2 && path[1] == ':') {
      char l = dosUpper(path[0]);
      *rest = path.substr(2);
      return l >= 'A' && l <= 'Z' ? drive(l - 'A' + 1) : nullptr;
    }
    *rest = path;
    return drive(current);
  }

  // Raises the pending faults of the drive; 0 to go on, dosCriticalFail when
  // the handler answered fail.
  int touch(Drive& d, bool write, int area) {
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

  // Walks `rest` from the drive's root or current directory. With `wantLast`
  // the final component is not entered but returned in `*last` (normalised)
  // with its directory in `*dir`: kNoName when the path names a directory
  // itself ("C:\", "X\.", ".."), kBadName when its last part is no valid
  // name; the callers turn these into the DOS error of their operation.
  // Without `wantLast` the whole path must name a directory. A trailing
  // separator is dropped either way.
  int walk(Drive& d, std::string_view rest, bool wantLast, Node** dir, std::string* last) const {
    Node* at = d.cwd;
    size_t i = 0;
    if (!rest.empty() && isSeparator(rest[0])) {
      at = &d.root;
      i = 1;
    }
    std::vector<std::string_view> parts;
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
        if (!at->parent) return dosPathNotFound;
        at = at->parent;
        continue;
      }
      std::string n;
      if (!toDosName(p, &n)) return dosPathNotFound;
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

  std::string pathOf(const Drive& d, const Node* n) const {
    std::vector<const std::string*> names;
    for (const Node* p = n; p->parent; p = p->parent) names.push_back(&p->name);
    std::string s{d.letter, ':'};
    if (names.empty()) return s + "\\";
    for (auto it = names.rbegin(); it != names.rend(); ++it) s += "\\" + **it;
    return s;
  }

  std::string childPath(const Drive& d, const Node* dir, const std::string& name) const {
    std::string s = pathOf(d, dir);
    if (s.back() != '\\') s += '\\';
    return s + name;
  }

  void log(std::string verb, const std::string& path) { journal.push_back(verb + " " + path); }

  Node* insert(Node* dir, std::unique_ptr<Node> n) {
    n->parent = dir;
    ++dir->changes;
    Node* raw = n.get();
    dir->children.push_back(std::move(n));
    dir->index[raw->name] = std::prev(dir->children.end());
    if (!raw->isDir()) {
      if (!raw->id) raw->id = nextId++;
      files[raw->id] = raw;
    }
    return raw;
  }

  std::unique_ptr<Node> detach(Node* n) {
    Node* dir = n->parent;
    ++dir->changes;
    auto it = dir->index.find(n->name);
    std::unique_ptr<Node> owned = std::move(*it->second);
    dir->children.erase(it->second);
    dir->index.erase(it);
    owned->parent = nullptr;
    return owned;
  }

  void destroy(Node* n) {
    if (!n->isDir()) files.erase(n->id);
    detach(n);
  }

  bool isCwdOfDrive(const Drive& d, const Node* n) const {
    for (const Node* p = d.cwd; p; p = p->parent) {
      if (p == n) return true;
    }
    return false;
  }

  Node* makeFile(Node* dir, const std::string& name) {
    auto n = std::make_unique<Node>();
    n->name = name;
    n->attr = attrArchive;
    n->date = packDate(date);
    n->time = kNoonTime;
    return insert(dir, std::move(n));
  }

  DirStamp stampOf(const Drive& d, Node* dir) {
    if (!dir->dirId) dir->dirId = nextId++;
    return DirStamp{static_cast<uint64_t>(d.letter), dir->dirId, static_cast<int64_t>(dir->changes)};
  }

  Search* searchOf(const FindData* data, uint32_t* slot, uint32_t* position) {
    if (std::memcmp(data->reserved, kSearchMagic, 4) != 0) return nullptr;
    uint32_t gen;
    std::memcpy(slot, data->reserved + 4, 4);
    std::memcpy(&gen, data->reserved + 8, 4);
    std::memcpy(position, data->reserved + 12, 4);
    if (*slot >= searches.size()) return nullptr;
    Search& s = searches[*slot];
    if (!s.live || s.generation != gen) return nullptr;
    return &s;
  }

  void release(FindData* data, uint32_t slot) {
    Search& s = searches[slot];
    s.live = false;
    s.hits = std::vector<Hit>();
    ++s.generation;
    freeSearches.push_back(slot);
    --liveSearches;
    std::memset(data->reserved, 0, sizeof data->reserved);
  }

  void fill(FindData* data, uint32_t slot, uint32_t position) {
    Search& s = searches[slot];
    const Hit& h = s.hits[position];
    std::memcpy(data->reserved, kSearchMagic, 4);
    std::memcpy(data->reserved + 4, &slot, 4);
    std::memcpy(data->reserved + 8, &s.generation, 4);
    uint32_t next = position + 1;
    std::memcpy(data->reserved + 12, &next, 4);
    data->attribute = h.attr;
    data->time = s.typesOnly ? 0 : h.time;
    data->date = s.typesOnly ? 0 : h.date;
    data->size = s.typesOnly ? 0 : h.size;
    std::memcpy(data->name, h.name, sizeof data->name);
  }

  // Builds a fixture path, making missing directories; nullptr (with a note
  // on standard error, since the test is wrong) for a path that cannot be.
  Node* fixtureDir(const char* path, Drive** drv, std::string* last, bool wantLast) {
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
        auto nn = std::make_unique<Node>();
        nn->name = n;
        nn->attr = attrDirectory;
        nn->date = 0x1A3F;
        nn->time = 0x4A60;
        c = insert(at, std::move(nn));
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

  // Resolves `path` to an existing entry: its drive, directory and node.
  // The drive is touched (faults) before anything is looked up.
  // `noName` and `badName` are the operation's errors for a path that names
  // a directory itself and for an invalid last name.
  int locate(const char* path, bool write, int noName, int badName, Drive** drv, Node** dir, std::string* name,
             Node** node) {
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

  // The target of a rename or replace: on the source's drive, in an
  // existing directory, a valid name.
  int target(const Drive& from, const char* path, Node** dir, std::string* name) const {
    std::string_view rest;
    Drive* d = driveOf(path ? path : "", &rest);
    if (!d) return dosPathNotFound;
    if (d != &from) return dosNotSameDevice;
    int e = walk(*d, rest, true, dir, name);
    return e == kNoName || e == kBadName ? dosAccessDenied : e;
  }
};

MemoryPlatform::MemoryPlatform() : s_(std::make_unique<State>()) { s_->self = this; }
MemoryPlatform::~MemoryPlatform() = default;

// --- Fixture ------------------------------------------------------------------

void MemoryPlatform::addDrive(char letter, const char* label) {
  char l = dosUpper(letter);
  if (l < 'A' || l > 'Z') return;
  std::unique_ptr<Drive>& d = s_->drives[l - 'A'];
  if (!d) {
    d = std::make_unique<Drive>();
    d->letter = l;
    d->root.attr = attrDirectory;
    d->cwd = &d->root;
  }
  d->hasLabel = label != nullptr;
  d->label.clear();
  for (const char* p = label; p && *p && d->label.size() < 11; ++p) d->label += dosUpper(*p);
  if (!s_->current) s_->current = l - 'A' + 1;
}

void MemoryPlatform::addDirectory(const char* path, uint8_t attributes, uint16_t date, uint16_t time) {
  Drive* d = nullptr;
  std::string last;
  Node* dir = s_->fixtureDir(path, &d, &last, true);
  if (!dir) return;
  Node* n = dir->child(last);
  if (!n) {
    auto nn = std::make_unique<Node>();
    nn->name = last;
    nn->attr = attrDirectory;
    n = s_->insert(dir, std::move(nn));
  } else if (!n->isDir()) {
    std::fprintf(stderr, "MemoryPlatform: fixture directory %s is a file\n", path);
    return;
  }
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
  if (!n) {
    auto nn = std::make_unique<Node>();
    nn->name = last;
    n = s_->insert(dir, std::move(nn));
  }
  n->attr = static_cast<uint8_t>(attributes & kSettable);
  n->date = date;
  n->time = time;
  n->content = std::string(content);
  n->size = content.empty() ? size : static_cast<uint32_t>(content.size());
}

void MemoryPlatform::setDate(DosDate date) {
  date.weekDay = weekDayOf(date.year, date.month, date.day);
  s_->date = date;
}

void MemoryPlatform::setDiskSpace(char drive, DiskSpace space) {
  char l = dosUpper(drive);
  if (l >= 'A' && l <= 'Z' && s_->drives[l - 'A']) s_->drives[l - 'A']->space = space;
}

void MemoryPlatform::setEnvironment(const char* name, const char* value) {
  if (value) {
    s_->env[name] = value;
  } else {
    s_->env.erase(name);
  }
}

void MemoryPlatform::pushKeys(std::string_view keys) { s_->keys.append(keys); }
void MemoryPlatform::setPrinterReady(bool ready) { s_->printerReady = ready; }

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

void MemoryPlatform::denyEntry(const char* path) {
  std::string_view rest;
  Drive* d = s_->driveOf(path, &rest);
  Node* dir = nullptr;
  std::string last;
  if (d && s_->walk(*d, rest, false, &dir, &last) == 0 && dir->isDir()) dir->denied = true;
}

void MemoryPlatform::resistDeletion(const char* path) {
  std::string_view rest;
  Drive* d = s_->driveOf(path, &rest);
  Node* dir = nullptr;
  std::string last;
  if (!d || s_->walk(*d, rest, true, &dir, &last) != 0) return;
  if (Node* n = dir->child(last)) n->resist = true;
}

void MemoryPlatform::setHostName(const char* path, const char* hostName) {
  std::string_view rest;
  Drive* d = s_->driveOf(path, &rest);
  Node* dir = nullptr;
  std::string last;
  if (!d || s_->walk(*d, rest, true, &dir, &last) != 0) return;
  if (Node* n = dir->child(last)) n->host = hostName && std::strcmp(hostName, n->name.c_str()) != 0 ? hostName : "";
}

void MemoryPlatform::addMountPoint(const char* path) {
  addDirectory(path);
  std::string_view rest;
  Drive* d = s_->driveOf(path, &rest);
  Node* dir = nullptr;
  std::string last;
  if (d && !rest.empty() && s_->walk(*d, rest, false, &dir, &last) == 0 && dir->parent) dir->mountPoint = true;
}

// --- Inspection ---------------------------------------------------------------

bool MemoryPlatform::exists(const char* path) const {
  std::string_view rest;
  Drive* d = s_->driveOf(path, &rest);
  if (!d) return false;
  Node* dir = nullptr;
  std::string last;
  if (s_->walk(*d, rest, false, &dir, &last) == 0) return true;
  if (s_->walk(*d, rest, true, &dir, &last) != 0) return false;
  return dir->child(last) != nullptr;
}

bool MemoryPlatform::isDirectory(const char* path) const {
  std::string_view rest;
  Drive* d = s_->driveOf(path, &rest);
  Node* dir = nullptr;
  std::string last;
  return d && s_->walk(*d, rest, false, &dir, &last) == 0;
}

std::string MemoryPlatform::fileContent(const char* path) const {
  std::string_view rest;
  Drive* d = s_->driveOf(path, &rest);
  Node* dir = nullptr;
  std::string last;
  if (!d || s_->walk(*d, rest, true, &dir, &last) != 0) return {};
  Node* n = dir->child(last);
  return n && !n->isDir() ? n->content : std::string();
}

std::vector<std::string> MemoryPlatform::list(const char* path) const {
  std::string_view rest;
  Drive* d = s_->driveOf(path, &rest);
  Node* dir = nullptr;
  std::string last;
  std::vector<std::string> names;
  if (!d || s_->walk(*d, rest, false, &dir, &last) != 0) return names;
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

// --- Drives and directories ---------------------------------------------------

int MemoryPlatform::currentDrive() { return s_->current; }

void MemoryPlatform::selectDrive(int drive) {
  if (s_->drive(drive)) s_->current = drive;
}

uint32_t MemoryPlatform::driveMask() {
  uint32_t mask = 0;
  for (int i = 0; i < 26; ++i) {
    if (s_->drives[i]) mask |= 1u << i;
  }
  return mask;
}

int MemoryPlatform::currentDirectory(int drive, char* out) {
  Drive* d = s_->drive(drive == 0 ? s_->current : drive);
  if (!d) return dosInvalidDrive;
  std::string p = s_->pathOf(*d, d->cwd);
  size_t n = std::min(p.size(), kMaxPath);  // kept below by chdir, mkdir and rename
  std::memcpy(out, p.c_str(), n);
  out[n] = '\0';
  return 0;
}

int MemoryPlatform::changeDirectory(const char* path) {
  std::string_view rest;
  Drive* d = s_->driveOf(path ? path : "", &rest);
  if (!d) return dosPathNotFound;
  if (int e = s_->touch(*d, false, areaDirectory)) return e;
  Node* dir = nullptr;
  std::string last;
  // "C:" alone names the drive's current directory: nothing changes.
  if (int e = s_->walk(*d, rest, false, &dir, &last)) return e;
  if (!path || !*path) return dosPathNotFound;
  // The current directory must fit its 260-byte form.
  if (s_->pathOf(*d, dir).size() > kMaxPath) return dosPathNotFound;
  d->cwd = dir;
  s_->log("chdir", s_->pathOf(*d, dir));
  return 0;
}

int MemoryPlatform::makeDirectory(const char* path) {
  Drive* d;
  Node *dir, *n;
  std::string name;
  // "X:\" or "X:\DIR\.." name an existing directory.
  if (int e = s_->locate(path, true, dosAccessDenied, dosPathNotFound, &d, &dir, &name, &n)) return e;
  if (n) return dosAccessDenied;
  if (s_->childPath(*d, dir, name).size() > kMaxPath) return dosPathNotFound;
  auto nn = std::make_unique<Node>();
  nn->name = name;
  nn->attr = attrDirectory;
  nn->date = packDate(s_->date);
  nn->time = kNoonTime;
  s_->insert(dir, std::move(nn));
  s_->log("mkdir", s_->childPath(*d, dir, name));
  return 0;
}

int MemoryPlatform::removeDirectory(const char* path) {
  std::string_view rest;
  Drive* d = s_->driveOf(path ? path : "", &rest);
  if (!d) return dosPathNotFound;
  if (int e = s_->touch(*d, true, areaDirectory)) return e;
  Node* n = nullptr;
  std::string last;
  if (rest.empty() || s_->walk(*d, rest, false, &n, &last) != 0) return dosPathNotFound;
  if (!n->parent) return dosAccessDenied;
  if (s_->isCwdOfDrive(*d, n)) return dosCurrentDirectory;
  if (!n->children.empty() || (n->attr & attrReadOnly) || n->mountPoint) return dosAccessDenied;
  std::string p = s_->pathOf(*d, n);
  s_->destroy(n);
  s_->log("rmdir", p);
  return 0;
}

bool MemoryPlatform::fullPath(const char* text, char* out) {
  if (!text || !*text) return false;
  std::string_view rest;
  Drive* d = s_->driveOf(text, &rest);
  if (!d) return false;
  std::vector<std::string> cwd;
  for (const Node* p = d->cwd; p->parent; p = p->parent) cwd.insert(cwd.begin(), p->name);
  return composeFullPath(d->letter, cwd, rest, out);
}

// --- Searches -----------------------------------------------------------------

int MemoryPlatform::findFirst(const char* pattern, uint8_t attributes, FindData* data, FindDetail detail) {
  uint32_t oldSlot, oldPos;
  if (s_->searchOf(data, &oldSlot, &oldPos)) s_->release(data, oldSlot);
  std::memset(data, 0, sizeof *data);
  std::string_view text = pattern ? pattern : "";
  std::string_view rest;
  Drive* d = s_->driveOf(text, &rest);
  if (!d) return dosPathNotFound;
  if (int e = s_->touch(*d, false, areaDirectory)) return e;
  size_t cut = rest.find_last_of("\\/");
  std::string_view dirPart = cut == std::string_view::npos ? std::string_view() : rest.substr(0, cut + 1);
  std::string_view namePart = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
  Node* dir = d->cwd;
  std::string unused;
  if (!dirPart.empty() && s_->walk(*d, dirPart, false, &dir, &unused) != 0) return dosPathNotFound;
  if (dir->denied) return dosAccessDenied;
  s_->log("list", s_->pathOf(*d, dir));
  Fcb pat;
  if (!patternOf(namePart, &pat)) return dosFileNotFound;

  std::vector<Hit> hits;
  bool typesOnly = detail == FindDetail::typesOnly;
  auto add = [&](const std::string& name, const Node& n, uint8_t attr) {
    Hit h{};
    std::memcpy(h.name, name.c_str(), std::min<size_t>(name.size(), 12));
    h.attr = attr;
    h.time = n.time;
    h.date = n.date;
    h.size = n.isDir() ? 0 : n.size;
    if (&n != dir && &n != &d->root) h.host = n.host;
    hits.push_back(h);
  };
  if (attributes == attrVolumeLabel) {
    if (dir == &d->root && d->hasLabel) {
      std::string l = d->label.size() > 8 ? d->label.substr(0, 8) + "." + d->label.substr(8) : d->label;
      if (fcbMatch(pat.data(), fcbName(l.c_str()).data())) add(l, d->root, attrVolumeLabel);
    }
  } else {
    if (dir->parent && (attributes & attrDirectory)) {
      if (fcbMatch(pat.data(), fcbName(".").data())) add(".", *dir, dir->attr);
      if (fcbMatch(pat.data(), fcbName("..").data())) add("..", *dir, dir->attr);
    }
    for (const auto& c : dir->children) {
      if (!attributesAllow(c->attr, attributes)) continue;
      if (fcbMatch(pat.data(), fcbName(c->name.c_str()).data())) add(c->name, *c, c->attr);
    }
  }
  if (hits.empty()) return dosNoMoreFiles;
  uint32_t slot;
  if (!s_->freeSearches.empty()) {
    slot = s_->freeSearches.back();
    s_->freeSearches.pop_back();
  } else {
    slot = static_cast<uint32_t>(s_->searches.size());
    s_->searches.emplace_back();
  }
  Search& s = s_->searches[slot];
  s.live = true;
  s.typesOnly = typesOnly;
  s.dir = s_->pathOf(*d, dir);
  s.hits = std::move(hits);
  s.stamp = s_->stampOf(*d, dir);
  ++s_->liveSearches;
  s_->fill(data, slot, 0);
  return 0;
}

int MemoryPlatform::findNext(FindData* data) {
  uint32_t slot, position;
  Search* s = s_->searchOf(data, &slot, &position);
  if (!s) return dosNoMoreFiles;
  if (position >= s->hits.size()) {
    s_->release(data, slot);
    return dosNoMoreFiles;
  }
  s_->fill(data, slot, position);
  return 0;
}

int MemoryPlatform::findDetail(FindData* data) {
  uint32_t slot, next;
  Search* s = s_->searchOf(data, &slot, &next);
  if (!s || next == 0 || next > s->hits.size()) return dosNoMoreFiles;
  const Hit& h = s->hits[next - 1];
  std::string path = s->dir;
  if (path.empty() || path.back() != '\\') path += '\\';
  s_->log("detail", path + h.name);
  data->time = h.time;
  data->date = h.date;
  data->size = h.size;
  return 0;
}

const char* MemoryPlatform::findHostName(const FindData* data) {
  uint32_t slot, next;
  Search* s = s_->searchOf(const_cast<FindData*>(data), &slot, &next);
  if (!s || next == 0 || next > s->hits.size() || s->hits[next - 1].host.empty()) return data->name;
  return s->hits[next - 1].host.c_str();
}

int MemoryPlatform::findStamp(const FindData* data, DirStamp* out) {
  uint32_t slot, next;
  Search* s = s_->searchOf(data, &slot, &next);
  if (!s) return dosNoMoreFiles;
  *out = s->stamp;
  return dosOk;
}

void MemoryPlatform::findClose(FindData* data) {
  uint32_t slot, position;
  if (s_->searchOf(data, &slot, &position)) s_->release(data, slot);
}

bool MemoryPlatform::anyFileExists(uint8_t attributes) {
  Drive* d = s_->drive(s_->current);
  if (!d || s_->touch(*d, false, areaDirectory)) return false;
  s_->log("list", s_->pathOf(*d, d->cwd));
  for (const auto& c : d->cwd->children) {
    if (!c->isDir() && attributesAllow(c->attr, attributes)) return true;
  }
  return false;
}

int MemoryPlatform::deleteAllFiles(uint8_t attributes) {
  Drive* d = s_->drive(s_->current);
  if (!d || s_->touch(*d, true, areaDirectory)) return 0xFF;
  Node* dir = d->cwd;
  std::vector<Node*> doomed;
  for (const auto& c : dir->children) {
    if (c->isDir() || !attributesAllow(c->attr, attributes)) continue;
    if ((c->attr & attrReadOnly) || c->resist) continue;
    doomed.push_back(c.get());
  }
  for (Node* n : doomed) {
    s_->log("delete", s_->childPath(*d, dir, n->name));
    s_->destroy(n);
  }
  return doomed.empty() ? 0xFF : 0;
}

// --- Files and entries --------------------------------------------------------

int MemoryPlatform::deleteFile(const char* path) {
  Drive* d;
  Node *dir, *n;
  std::string name;
  if (int e = s_->locate(path, true, dosAccessDenied, dosFileNotFound, &d, &dir, &name, &n)) return e;
  if (!n) return dosFileNotFound;
  if (n->isDir() || (n->attr & attrReadOnly) || n->resist) return dosAccessDenied;
  s_->log("delete", s_->childPath(*d, dir, name));
  s_->destroy(n);
  return 0;
}

bool MemoryPlatform::isMountPoint(const char* path) {
  std::string_view rest;
  Drive* d = s_->driveOf(path ? path : "", &rest);
  if (!d || rest.empty() || d->notReady) return false;
  Node* dir = nullptr;
  std::string last;
  return s_->walk(*d, rest, false, &dir, &last) == 0 && dir->mountPoint;
}

int MemoryPlatform::changeStamp(const char* path, DirStamp* out) {
  std::string_view rest;
  Drive* d = s_->driveOf(path ? path : "", &rest);
  if (!d) return dosPathNotFound;
  // Not counted among the operations that failNext fails: a stamp that
  // cannot be taken only makes the next refresh read the directory.
  if (d->notReady) return dosCriticalFail;
  Node* dir = nullptr;
  std::string last;
  if (s_->walk(*d, rest, false, &dir, &last) != 0 || !dir->isDir()) return dosPathNotFound;
  *out = s_->stampOf(*d, dir);
  return dosOk;
}

int MemoryPlatform::getAttributes(const char* path, uint8_t* attributes) {
  std::string_view rest;
  Drive* d = s_->driveOf(path ? path : "", &rest);
  if (!d) return dosPathNotFound;
  if (int e = s_->touch(*d, false, areaDirectory)) return e;
  Node* dir = nullptr;
  std::string last;
  if (!rest.empty() && s_->walk(*d, rest, false, &dir, &last) == 0) {
    *attributes = dir->attr;
    return 0;
  }
  int e = s_->walk(*d, rest, true, &dir, &last);
  if (e == kNoName) return dosPathNotFound;
  if (e == kBadName) return dosFileNotFound;
  if (e) return e;
  Node* n = dir->child(last);
  if (!n) return dosFileNotFound;
  *attributes = n->attr;
  return 0;
}

int MemoryPlatform::setAttributes(const char* path, uint8_t attributes) {
  Drive* d;
  Node *dir, *n;
  std::string name;
  if (int e = s_->locate(path, true, dosAccessDenied, dosFileNotFound, &d, &dir, &name, &n)) return e;
  if (!n) return dosFileNotFound;
  n->attr = static_cast<uint8_t>((n->attr & attrDirectory) | (attributes & kSettable));
  s_->log("attrib", s_->childPath(*d, dir, name));
  return 0;
}

int MemoryPlatform::renameEntry(const char* from, const char* to) {
  Drive* d;
  Node *dir, *n, *toDir;
  std::string name, toName;
  if (int e = s_->locate(from, true, dosAccessDenied, dosFileNotFound, &d, &dir, &name, &n)) return e;
  if (int e = s_->target(*d, to, &toDir, &toName)) return e;
  if (!n) return dosFileNotFound;
  if (toDir->child(toName)) return dosAccessDenied;
  // A directory cannot move below itself.
  for (Node* p = toDir; p; p = p->parent) {
    if (p == n) return dosAccessDenied;
  }
  std::string fromPath = s_->childPath(*d, dir, name);
  std::string toPath = s_->childPath(*d, toDir, toName);
  if (s_->isCwdOfDrive(*d, n)) {
    // The current directory moves along; its new form must still fit.
    std::string cwd = s_->pathOf(*d, d->cwd);
    if (toPath.size() + cwd.size() - fromPath.size() > kMaxPath) return dosAccessDenied;
  }
  if (toDir == dir) {
    // Renamed in place: keeps its position in the directory.
    auto it = dir->index.find(name);
    auto pos = it->second;
    dir->index.erase(it);
    n->name = toName;
    n->host.clear();
    dir->index[toName] = pos;
    ++dir->changes;
  } else {
    std::unique_ptr<Node> owned = s_->detach(n);
    owned->name = toName;
    owned->host.clear();
    s_->insert(toDir, std::move(owned));
  }
  s_->log("rename", fromPath + " " + toPath);
  return 0;
}

int MemoryPlatform::replaceFile(const char* from, const char* to) {
  Drive* d;
  Node *dir, *n, *toDir;
  std::string name, toName;
  if (int e = s_->locate(from, true, dosAccessDenied, dosFileNotFound, &d, &dir, &name, &n)) return e;
  if (int e = s_->target(*d, to, &toDir, &toName)) return e;
  if (!n) return dosFileNotFound;
  if (n->isDir()) return dosAccessDenied;
  Node* old = toDir->child(toName);
  if (old == n) return 0;
  if (old && old->isDir()) return dosAccessDenied;
  std::string fromPath = s_->childPath(*d, dir, name);
  std::unique_ptr<Node> owned = s_->detach(n);
  owned->name = toName;
  if (old) {
    // Takes the old file's place in the directory order.
    auto it = toDir->index.find(toName);
    s_->files.erase(old->id);
    *it->second = std::move(owned);
    (*it->second)->parent = toDir;
  } else {
    s_->insert(toDir, std::move(owned));
  }
  s_->log("replace", fromPath + " " + s_->childPath(*d, toDir, toName));
  return 0;
}

int MemoryPlatform::diskSpace(int drive, DiskSpace* out) {
  Drive* d = s_->drive(drive == 0 ? s_->current : drive);
  if (!d) return dosInvalidDrive;
  if (int e = s_->touch(*d, false, areaFat)) return e;
  *out = d->space;
  return 0;
}

// --- File contents ------------------------------------------------------------

int MemoryPlatform::openFile(const char* path, FileMode mode, int* error) {
  auto fail = [&](int e) {
    if (error) *error = e;
    return -1;
  };
  std::string_view text = path ? path : "";
  size_t cut = text.find_last_of("\\/:");
  Device dev = deviceOf(cut == std::string_view::npos ? text : text.substr(cut + 1));
  Handle h;
  h.open = true;
  h.mode = mode;
  h.device = dev;
  bool write = mode != FileMode::read;
  Drive* d;
  Node *dir, *n;
  std::string name;
  int e = s_->locate(path, write, dosAccessDenied, dosPathNotFound, &d, &dir, &name, &n);
  if (dev != Device::none) {
    // Devices are found in every existing directory, under any extension.
    if (e == dosPathNotFound || e == dosCriticalFail) return fail(e);
    if (dev == Device::printer && !s_->printerReady) return fail(dosFileNotFound);
  } else {
    if (e) return fail(e);
    if (n && n->isDir()) return fail(dosAccessDenied);
    if (mode == FileMode::read) {
      if (!n) return fail(dosFileNotFound);
    } else {
      if (n && (n->attr & attrReadOnly)) return fail(dosAccessDenied);
      if (!n) n = s_->makeFile(dir, name);
      if (mode == FileMode::write) {
        n->content.clear();
        n->size = 0;
        n->date = packDate(s_->date);
        n->time = kNoonTime;
        n->attr |= attrArchive;
      }
    }
    s_->log(mode == FileMode::read ? "open" : "write", s_->childPath(*d, dir, name));
    h.file = n->id;
    h.drive = d->letter - 'A' + 1;
    if (mode == FileMode::append) h.position = n->content.size();
  }
  for (size_t i = 0; i < s_->handles.size(); ++i) {
    if (!s_->handles[i].open) {
      s_->handles[i] = h;
      return static_cast<int>(i) + 5;
    }
  }
  s_->handles.push_back(h);
  return static_cast<int>(s_->handles.size()) + 4;
}

namespace {
Handle* handleOf(std::vector<Handle>& handles, int handle) {
  if (handle < 5 || static_cast<size_t>(handle - 5) >= handles.size()) return nullptr;
  Handle& h = handles[handle - 5];
  return h.open ? &h : nullptr;
}
}  // namespace

long MemoryPlatform::readFile(int handle, void* buffer, size_t size) {
  Handle* h = handleOf(s_->handles, handle);
  if (!h || h->mode != FileMode::read) return -1;
  if (h->device != Device::none) return 0;
  auto it = s_->files.find(h->file);
  if (it == s_->files.end()) return -1;
  if (Drive* d = s_->drive(h->drive); !d || s_->touch(*d, false, areaData)) return -1;
  const std::string& c = it->second->content;
  size_t n = h->position >= c.size() ? 0 : std::min(size, c.size() - h->position);
  if (n) std::memcpy(buffer, c.data() + h->position, n);
  h->position += n;
  return static_cast<long>(n);
}

long MemoryPlatform::writeFile(int handle, const void* buffer, size_t size) {
  Handle* h = handleOf(s_->handles, handle);
  if (!h || h->mode == FileMode::read) return -1;
  const char* bytes = static_cast<const char*>(buffer);
  switch (h->device) {
    case Device::printer:
      s_->printed.append(bytes, size);
      return static_cast<long>(size);
    case Device::console:
      s_->output.append(bytes, size);
      return static_cast<long>(size);
    case Device::null:
      return static_cast<long>(size);
    case Device::none:
      break;
  }
  auto it = s_->files.find(h->file);
  if (it == s_->files.end()) return -1;
  if (Drive* d = s_->drive(h->drive); !d || s_->touch(*d, true, areaData)) return -1;
  Node* n = it->second;
  if (h->position > n->content.size()) h->position = n->content.size();
  n->content.replace(h->position, std::min(size, n->content.size() - h->position), bytes, size);
  h->position += size;
  n->size = static_cast<uint32_t>(n->content.size());
  n->date = packDate(s_->date);
  n->time = kNoonTime;
  n->attr |= attrArchive;
  return static_cast<long>(size);
}

int MemoryPlatform::closeFile(int handle) {
  Handle* h = handleOf(s_->handles, handle);
  if (!h) return dosInvalidHandle;
  h->open = false;
  if (h->device == Device::none && h->mode != FileMode::read && s_->files.count(h->file)) {
    if (Drive* d = s_->drive(h->drive)) {
      if (int e = s_->touch(*d, true, areaData)) return e;
    }
  }
  return 0;
}

// --- Keyboard, console, date, environment -------------------------------------

bool MemoryPlatform::keyWaiting() { return s_->keyPos < s_->keys.size(); }

int MemoryPlatform::readKey() {
  if (s_->keyPos >= s_->keys.size()) return 27;
  return static_cast<unsigned char>(s_->keys[s_->keyPos++]);
}

void MemoryPlatform::writeOutput(const char* text, size_t size) { s_->output.append(text, size); }
void MemoryPlatform::flushOutput() {}
bool MemoryPlatform::outputIsConsole() { return s_->outputIsConsole; }
void MemoryPlatform::setOutputIsConsole(bool console) { s_->outputIsConsole = console; }
DosDate MemoryPlatform::today() { return s_->date; }

const char* MemoryPlatform::environment(const char* name) {
  auto it = s_->env.find(name);
  return it == s_->env.end() ? nullptr : it->second.c_str();
}

bool MemoryPlatform::currentDirectoryEnterable() {
  Drive* d = s_->drive(s_->current);
  if (!d || d->notReady) return false;
  for (const Node* n = d->cwd; n; n = n->parent)
    if (n->denied) return false;
  return true;
}

void MemoryPlatform::setTreeFileHome(char letter, const char* dir) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') s_->treeHome[letter - 'A'] = dir;
}

const char* MemoryPlatform::treeFileHome(char letter) {
  char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  if (upper < 'A' || upper > 'Z' || s_->treeHome[upper - 'A'].empty()) return Platform::treeFileHome(letter);
  return s_->treeHome[upper - 'A'].c_str();
}

bool MemoryPlatform::publishCurrentDirectory() {
  char buf[260];
  if (currentDirectory(0, buf) != 0) return false;
  s_->published = currentDirectoryEnterable() ? buf : "";
  return true;
}

void MemoryPlatform::addHostDirectory(const char* path) { s_->hostDirectories.emplace_back(path); }

int MemoryPlatform::locateHostDirectory(const char* text, char* out) {
  std::string path = text ? text : "";
  if (path == "~" || path.rfind("~/", 0) == 0) path = "/dos/c" + path.substr(1);
  if (path.empty()) return 0;
  if (path[0] != '/') {
    Drive* d = s_->drive(s_->current);
    if (!d) return 0;
    std::string here;
    for (const Node* n = d->cwd; n && n->parent; n = n->parent) here = "/" + n->name + here;
    path = std::string("/dos/") + static_cast<char>(d->letter - 'A' + 'a') + here + "/" + path;
  }
  std::vector<std::string> parts;
  for (size_t at = 0; at < path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string p = path.substr(at, end - at);
    at = end + 1;
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(p);
  }
  std::string joined;
  for (const std::string& p : parts) joined += "/" + p;
  if (joined.empty()) joined = "/";
  Drive* d = parts.size() < 2 || parts[0] != "dos" || parts[1].size() != 1 ? nullptr
                                                                           : s_->drive((parts[1][0] & ~0x20) - 'A' + 1);
  if (!d && parts.size() == 1 && parts[0] == "dos") return 2;  // the top of every drive
  if (!d)
    return std::find(s_->hostDirectories.begin(), s_->hostDirectories.end(), joined) != s_->hostDirectories.end() ? 2
                                                                                                                  : 0;
  const Node* at = &d->root;
  std::string dos{d->letter, ':'};
  for (size_t k = 2; k < parts.size(); ++k) {
    const Node* next = nullptr;
    for (const auto& c : at->children)
      if (c->isDir() && (c->host == parts[k] || (c->host.empty() && c->name == parts[k]))) next = c.get();
    if (!next) return 0;
    at = next;
    dos += "\\" + at->name;
  }
  if (parts.size() == 2) dos += "\\";
  if (dos.size() > kMaxPath) return 0;
  std::memcpy(out, dos.c_str(), dos.size() + 1);
  return 1;
}

int MemoryPlatform::hostPathOf(const char* dosPath, char* out, size_t size) {
  std::string_view rest;
  Drive* d = s_->driveOf(dosPath ? dosPath : "", &rest);
  Node* dir = nullptr;
  std::string unused;
  if (!d || s_->walk(*d, rest, false, &dir, &unused) != 0) return dosPathNotFound;
  std::string host;
  for (const Node* n = dir; n && n->parent; n = n->parent) host = "/" + (n->host.empty() ? n->name : n->host) + host;
  host = std::string("/dos/") + static_cast<char>(d->letter - 'A' + 'a') + host;
  if (host.size() >= size) return dosOutOfMemory;
  std::memcpy(out, host.c_str(), host.size() + 1);
  return dosOk;
}

bool MemoryPlatform::publishHostDirectory(const char* text) {
  s_->published = std::string("host:") + text;
  return true;
}

bool MemoryPlatform::publishStartDirectory() {
  s_->published = kStartDirectory;
  return true;
}
