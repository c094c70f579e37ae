// The in-memory platform's state, shared by the files that implement it:
// memory_tree.cc (the drives' trees of nodes: walking paths, building the
// fixture, inspecting it), memory_platform.cc (drives, directories, entries,
// console and host directories), memory_search.cc (searches) and
// memory_files.cc (file handles and devices). Nothing else includes it.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/memory_platform.h"

namespace memory_platform {

constexpr uint8_t kSettable = attrReadOnly | attrHidden | attrSystem | attrArchive;
constexpr uint16_t kNoonTime = 12 << 11;
constexpr char kSearchMagic[4] = {'M', 'S', 'R', 'C'};
// Internal results of path walks, never returned to callers.
constexpr int kNoName = -1;
constexpr int kBadName = -2;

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
  bool typesOnly = false;        // time, date and size only through findDetail
  bool filesOnly = false;        // so for directories only
  bool directoriesOnly = false;  // findNext passes over other entries
  std::string dir;               // the directory searched, for the journal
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

// The FCB form of a name and of a search pattern; "." and ".." are patterns
// for the entries of that name.
Fcb fcbName(const char* name);
bool patternOf(std::string_view part, Fcb* out);
// An 8.3 name as the fixtures and paths give it (a final "." dropped).
bool toDosName(std::string_view part, std::string* out);
inline bool isSeparator(char c) { return c == '\\' || c == '/'; }
inline uint16_t packDate(const DosDate& d) {
  return static_cast<uint16_t>(((d.year - 1980) << 9) | (d.month << 5) | d.day);
}

}  // namespace memory_platform

struct MemoryPlatform::State {
  using Drive = memory_platform::Drive;
  using Node = memory_platform::Node;
  using Search = memory_platform::Search;
  using Hit = memory_platform::Hit;
  using Handle = memory_platform::Handle;

  MemoryPlatform* self = nullptr;
  // The drives and their trees (memory_tree.cc).
  std::array<std::unique_ptr<Drive>, 26> drives;
  int current = 0;
  uint64_t nextId = 1;
  std::unordered_map<uint64_t, Node*> files;  // by Node::id
  // Searches (memory_search.cc).
  std::vector<Search> searches;
  std::vector<uint32_t> freeSearches;
  size_t liveSearches = 0;
  // Handles and devices (memory_files.cc).
  std::vector<Handle> handles;
  std::string printed;
  bool printerReady = true;
  // Keyboard, console, clock, environment and the hand-off (memory_platform.cc).
  std::string keys;
  size_t keyPos = 0;
  std::string output;
  bool outputIsConsole = true;
  std::string promptShown;  // showPrompt's text on the terminal
  int promptsShown = 0;
  std::vector<std::string> journal;
  std::string published;
  std::vector<std::string> hostDirectories;  // outside every drive
  DosDate date{1993, 1, 31, 0};
  std::map<std::string, std::string> env;
  std::string treeHome[26];
  // Directories opened by host name (memory_search.cc): their drive and
  // node, nullptr when closed (or removed meanwhile).
  std::vector<std::pair<Drive*, Node*>> dirHandles;

  Drive* drive(int n) const { return n >= 1 && n <= 26 ? drives[n - 1].get() : nullptr; }

  // A path's drive: its "X:" prefix or the current drive; `rest` is what
  // follows the prefix. nullptr for an unknown drive.
  Drive* driveOf(std::string_view path, std::string_view* rest) const;

  // Raises the pending faults of the drive; 0 to go on, dosCriticalFail when
  // the handler answered fail.
  int touch(Drive& d, bool write, int area);

  // Walks `rest` from the drive's root or current directory. With `wantLast`
  // the final component is not entered but returned in `*last` (normalised)
  // with its directory in `*dir`: kNoName when the path names a directory
  // itself ("C:\", "X\.", ".."), kBadName when its last part is no valid
  // name; the callers turn these into the DOS error of their operation.
  // Without `wantLast` the whole path must name a directory. A trailing
  // separator is dropped either way.
  int walk(Drive& d, std::string_view rest, bool wantLast, Node** dir, std::string* last) const;

  // The directory a whole path names (walk without wantLast), or nullptr;
  // `drv` takes the path's drive even then, and `named` whether anything
  // follows its "X:" prefix ("C:" alone is the current directory).
  Node* directoryAt(const char* path, Drive** drv = nullptr, bool* named = nullptr) const;
  // The entry, file or directory, a path names inside its directory, or nullptr.
  Node* entryAt(const char* path) const;

  // "C:\DIR\SUB" of a node; childPath: of a name inside directory `dir`.
  std::string pathOf(const Drive& d, const Node* n) const;
  std::string childPath(const Drive& d, const Node* dir, const std::string& name) const;
  void log(std::string verb, const std::string& path) { journal.push_back(verb + " " + path); }

  // Children come and go through insert and detach, which keep the
  // directory's index, its count of changes and the files by id.
  Node* insert(Node* dir, std::unique_ptr<Node> n);
  std::unique_ptr<Node> detach(Node* n);
  void destroy(Node* n);
  // Whether n is the drive's current directory or one of its ancestors.
  bool isCwdOfDrive(const Drive& d, const Node* n) const;
  // A new entry `name` in `dir` (a file unless `attr` says otherwise), dated
  // today at noon.
  Node* makeEntry(Node* dir, const std::string& name, uint8_t attr = attrArchive);
  DirStamp stampOf(const Drive& d, Node* dir);

  // Starts a search of directory `dir` with pattern `pat` into `data`.
  int beginSearch(Drive* d, Node* dir, const memory_platform::Fcb& pat, uint8_t attributes, FindDetail detail,
                  FindData* data);
  Node* dirHandle(int h, Drive** d) {
    if (h < 0 || static_cast<size_t>(h) >= dirHandles.size() || !dirHandles[h].second) return nullptr;
    *d = dirHandles[h].first;
    return dirHandles[h].second;
  }
  int newDirHandle(Drive* d, Node* dir) {
    size_t h = 0;
    while (h < dirHandles.size() && dirHandles[h].second) ++h;
    if (h == dirHandles.size()) dirHandles.emplace_back();
    dirHandles[h] = {d, dir};
    return static_cast<int>(h);
  }
  // The child directory whose host name is `host` of open directory
  // `parent`: 0, or the DOS error.
  int childDirectory(int parent, const char* host, Drive** d, Node** out);

  // The search a find data names (its slot and next position), or nullptr.
  Search* searchOf(const FindData* data, uint32_t* slot, uint32_t* position);
  void release(FindData* data, uint32_t slot);
  void fill(FindData* data, uint32_t slot, uint32_t position);

  // Builds a fixture path, making missing directories; nullptr (with a note
  // on standard error, since the test is wrong) for a path that cannot be.
  Node* fixtureDir(const char* path, Drive** drv, std::string* last, bool wantLast);

  // Resolves `path` to an existing entry: its drive, directory and node.
  // The drive is touched (faults) before anything is looked up.
  // `noName` and `badName` are the operation's errors for a path that names
  // a directory itself and for an invalid last name.
  int locate(const char* path, bool write, int noName, int badName, Drive** drv, Node** dir, std::string* name,
             Node** node);
  // Resolves `path` to an existing directory, for reading: its drive,
  // touched first, and the directory. 0, or the DOS error.
  int locateDirectory(const char* path, Drive** drv, Node** dir);

  // The target of a rename or replace: on the source's drive, in an
  // existing directory, a valid name.
  int target(const Drive& from, const char* path, Node** dir, std::string* name) const;
};
