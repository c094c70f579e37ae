/*
 * Carries out drive, directory and file operations on trees of Node objects, one tree per drive,
 * all reached through the shared state s_. An operation on a path first resolves the text to a
 * drive and a node, then tests the reasons to refuse, and only then changes the tree and logs the
 * full path. A second group of methods translates between DOS paths and host paths of the form
 * "/dos/x/...", where a node goes by its host name if it has one and by its DOS name otherwise.
 * Keyboard, console and environment calls just read or update fields of the same state.
 */
#include "platform/memory_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_limits.h"
#include "platform/dos_names.h"
#include "platform/memory_state.h"

using namespace memory_platform;

// --- Drives and directories ---------------------------------------------------

int MemoryPlatform::currentDrive() { return s_->current; }

void MemoryPlatform::selectDrive(int drive) {
  // A number without a drive is ignored, so s_->current stays on the drive it had.
  if (s_->drive(drive)) s_->current = drive;
}

uint32_t MemoryPlatform::driveMask() {
  uint32_t mask = 0;
  for (int i = 0; i < 26; ++i) {
    // Bit i stands for drives[i]: entries 0 and 2 present give 5.
    if (s_->drives[i]) mask |= 1u << i;
  }
  return mask;
}

int MemoryPlatform::currentDirectory(int drive, char* out) {
  Drive* d = s_->drive(drive == 0 ? s_->current : drive);
  if (!d) return dosInvalidDrive;
  std::string p = s_->pathOf(*d, d->cwd);
  // out must hold kMaxPath bytes and the terminator. Drive 0 means the current drive, other
  // numbers count from 1 for A.
  size_t n = std::min(p.size(), kMaxPath);  // kept below by chdir, mkdir and rename
  std::memcpy(out, p.c_str(), n);
  out[n] = '\0';
  return 0;
}

uint64_t MemoryPlatform::placeToken() {
  // The place itself, hashed: it differs whenever the place does.
  char text[260];
  if (currentDirectory(0, text) != 0) return 0;
  uint64_t h = 14695981039346656037ull;
  for (const char* c = text; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  // Setting the lowest bit keeps a token from being 0, the value returned when there is no current
  // directory; a hash of 0x10 becomes 0x11.
  return h | 1;
}

int MemoryPlatform::changeDirectory(const char* path) {
  Drive* d = nullptr;
  Node* dir = nullptr;
  // "C:" alone names the drive's current directory: nothing changes.
  if (int e = s_->locateDirectory(path, &d, &dir)) return e;
  // Tested after locateDirectory, so an error from that call takes precedence over this one for a
  // null or empty path.
  if (!path || !*path) return dosPathNotFound;
  // The current directory must fit its 260-byte form.
  if (s_->pathOf(*d, dir).size() > kMaxPath) return dosPathNotFound;
  // Each drive has its own cwd and s_->current is left alone: changing to "D:\X" while on C: does
  // not switch drives.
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
  // locate yields the parent, the name and the entry of that name; a null n means the name is
  // still free.
  if (n) return dosAccessDenied;
  // Checked before the entry is made, so a refusal leaves the tree as it was.
  if (s_->childPath(*d, dir, name).size() > kMaxPath) return dosPathNotFound;
  s_->makeEntry(dir, name, attrDirectory);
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
  // The root is the one node without a parent, and it cannot be removed.
  if (!n->parent) return dosAccessDenied;
  if (s_->isCwdOfDrive(*d, n)) return dosCurrentDirectory;
  if (!n->children.empty() || (n->attr & attrReadOnly) || n->mountPoint) return dosAccessDenied;
  // The path must be built while n is still in the tree; after destroy there is no node to climb
  // from.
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
  // Climbs from the current directory and puts each name in front, so C:\A\B gives {"A", "B"}; the
  // root adds nothing. The text itself is not looked up, so the path need not exist.
  for (const Node* p = d->cwd; p->parent; p = p->parent) cwd.insert(cwd.begin(), p->name);
  return composeFullPath(d->letter, cwd, rest, out);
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
  Drive* d = nullptr;
  bool named = false;
  const Node* dir = s_->directoryAt(path, &d, &named);
  return dir && named && !d->notReady && dir->mountPoint;
}

int MemoryPlatform::changeStamp(const char* path, DirStamp* out) {
  Drive* d = nullptr;
  Node* dir = s_->directoryAt(path, &d);
  // d is tested apart from dir, so a missing directory on a drive that is not ready reports
  // dosCriticalFail rather than dosPathNotFound.
  if (!d) return dosPathNotFound;
  // Not counted among the operations that failNext fails: a stamp that
  // cannot be taken only makes the next refresh read the directory.
  if (d->notReady) return dosCriticalFail;
  if (!dir) return dosPathNotFound;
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
  // The whole path is first tried as a directory, which covers a root or a path ending in "..",
  // where the last part is no entry name. Only when that fails is the path split into a parent and
  // a last name, to find a file.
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
  // The node's directory bit survives whatever the caller passes. Its other old bits are replaced,
  // not merged, so one that is not passed again is cleared.
  n->attr = static_cast<uint8_t>((n->attr & attrDirectory) | (attributes & kSettable));
  s_->log("attrib", s_->childPath(*d, dir, name));
  return 0;
}

int MemoryPlatform::renameEntry(const char* from, const char* to) {
  Drive* d;
  Node *dir, *n, *toDir;
  std::string name, toName;
  if (int e = s_->locate(from, true, dosAccessDenied, dosFileNotFound, &d, &dir, &name, &n)) return e;
  // Runs before the test of n, so a bad target is reported even when the source is missing too.
  if (int e = s_->target(*d, to, &toDir, &toName)) return e;
  if (!n) return dosFileNotFound;
  // Renaming an entry to the name it already has is refused as well, because child then finds the
  // entry itself.
  if (toDir->child(toName)) return dosAccessDenied;
  // A directory cannot move below itself.
  for (Node* p = toDir; p; p = p->parent) {
    // The climb starts at toDir itself: moving C:\A to C:\A\B\C meets A on the way up from B.
    // Without this the subtree would hang below itself, cut off from the drive.
    if (p == n) return dosAccessDenied;
  }
  std::string fromPath = s_->childPath(*d, dir, name);
  std::string toPath = s_->childPath(*d, toDir, toName);
  if (s_->isCwdOfDrive(*d, n)) {
    // The current directory moves along; its new form must still fit.
    std::string cwd = s_->pathOf(*d, d->cwd);
    // Swaps the old prefix length for the new one: "C:\A" renamed to "C:\LONG" with "C:\A\SUB"
    // current gives 7 + 8 - 4 = 11, the length of "C:\LONG\SUB".
    if (toPath.size() + cwd.size() - fromPath.size() > kMaxPath) return dosAccessDenied;
  }
  if (toDir == dir) {
    // Renamed in place: keeps its position in the directory.
    auto it = dir->index.find(name);
    auto pos = it->second;
    // The index maps a name to a position among the children. Only the key changes here; the
    // position is copied out first because erase invalidates the iterator.
    dir->index.erase(it);
    n->name = toName;
    n->host.clear();
    dir->index[toName] = pos;
    // This branch bypasses detach and insert, so the change that directory stamps rely on is
    // counted by hand.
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
  // Replacing a file by itself succeeds without a log line. Going on would detach the file, and
  // the lookup of toName below would then find no entry.
  if (old == n) return 0;
  if (old && old->isDir()) return dosAccessDenied;
  std::string fromPath = s_->childPath(*d, dir, name);
  std::unique_ptr<Node> owned = s_->detach(n);
  owned->name = toName;
  if (old) {
    // Takes the old file's place in the directory order.
    auto it = toDir->index.find(toName);
    // The old file's id is needed here, so this comes before the assignment below, which frees the
    // old node.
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
  // Comes before the copy, so a drive that fails leaves *out unwritten.
  if (int e = s_->touch(*d, false, areaFat)) return e;
  *out = d->space;
  return 0;
}

// --- Keyboard, console, date, environment -------------------------------------

bool MemoryPlatform::keyWaiting() { return s_->keyPos < s_->keys.size(); }

int MemoryPlatform::readKey() {
  // At the end of the script keyPos does not move, so every further read gives Esc until more keys
  // are pushed.
  if (s_->keyPos >= s_->keys.size()) return 27;
  // The cast keeps bytes above 127 positive: 0x84 is returned as 132. An extended key takes two
  // reads, first 0 and then its scan code.
  return static_cast<unsigned char>(s_->keys[s_->keyPos++]);
}

void MemoryPlatform::writeOutput(const char* text, size_t size) { s_->output.append(text, size); }
void MemoryPlatform::flushOutput() {}
bool MemoryPlatform::outputIsConsole() { return s_->outputIsConsole; }
void MemoryPlatform::setOutputIsConsole(bool console) { s_->outputIsConsole = console; }
void MemoryPlatform::showPrompt(const char* text) {
  if (s_->outputIsConsole) return;
  // A null text clears the prompt without counting; an empty string counts as a prompt shown.
  s_->promptShown = text ? text : "";
  if (text) ++s_->promptsShown;
}
const std::string& MemoryPlatform::promptShown() const { return s_->promptShown; }
int MemoryPlatform::promptsShown() const { return s_->promptsShown; }
DosDate MemoryPlatform::today() { return s_->date; }

const char* MemoryPlatform::environment(const char* name) {
  auto it = s_->env.find(name);
  // The result points into the stored value, so it is good only until that variable is changed or
  // removed.
  return it == s_->env.end() ? nullptr : it->second.c_str();
}

bool MemoryPlatform::currentDirectoryEnterable() {
  Drive* d = s_->drive(s_->current);
  if (!d || d->notReady) return false;
  // Checks every ancestor too: with C:\A\B current, a denied A is enough to answer false.
  for (const Node* n = d->cwd; n; n = n->parent)
    if (n->denied) return false;
  return true;
}

void MemoryPlatform::setTreeFileHome(char letter, const char* dir) {
  letter = dosUpper(letter);
  if (letter >= 'A' && letter <= 'Z') s_->treeHome[letter - 'A'] = dir;
}

const char* MemoryPlatform::treeFileHome(char letter) {
  char upper = dosUpper(letter);
  // No home set for the drive, or a letter outside A-Z, leaves the choice to the base class.
  if (upper < 'A' || upper > 'Z' || s_->treeHome[upper - 'A'].empty()) return Platform::treeFileHome(letter);
  return s_->treeHome[upper - 'A'].c_str();
}

bool MemoryPlatform::publishCurrentDirectory() {
  char buf[260];
  if (currentDirectory(0, buf) != 0) return false;
  // A directory that cannot be entered is published as "" and still counts as success; false is
  // kept for having no current directory.
  s_->published = currentDirectoryEnterable() ? buf : "";
  return true;
}

void MemoryPlatform::addHostDirectory(const char* path) { s_->hostDirectories.emplace_back(path); }

// Returns 1 with the DOS path in out, 2 for a host directory that has no DOS path, 4 when a denied
// directory lies on the way and 0 when nothing is found. out is written only for 1.
int MemoryPlatform::locateHostDirectory(const char* text, char* out) {
  std::string path = text ? text : "";
  // Dropping the "~" keeps the slash, so "~/x" becomes "/dos/c/x"; "~x" is an ordinary relative
  // name.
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
      // ".." is resolved on the text alone: "/dos/c/A/../B" becomes "/dos/c/B" whether or not A
      // exists, and at the top it has no effect.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(p);
  }
  std::string joined;
  for (const std::string& p : parts) joined += "/" + p;
  if (joined.empty()) joined = "/";
  // A drive needs the part "dos" followed by a single letter; "c" gives drive number 3.
  Drive* d = parts.size() < 2 || parts[0] != "dos" || parts[1].size() != 1 ? nullptr
                                                                           : s_->drive(dosUpper(parts[1][0]) - 'A' + 1);
  if (!d && parts.size() == 1 && parts[0] == "dos") return 2;  // the top of every drive
  // Added directories are compared as whole strings with the normalised path, so they must be
  // added without a trailing slash, and their parents and children are not implied.
  if (!d)
    return std::find(s_->hostDirectories.begin(), s_->hostDirectories.end(), joined) != s_->hostDirectories.end() ? 2
                                                                                                                  : 0;
  const Node* at = &d->root;
  std::string dos{d->letter, ':'};
  for (size_t k = 2; k < parts.size(); ++k) {
    // Tested before looking inside, so a denied directory is still found as the last part and only
    // blocks what lies below it.
    if (at->denied) return 4;
    const Node* next = nullptr;
    for (const auto& c : at->children)
      if (c->isDir() && (c->host == parts[k] || (c->host.empty() && c->name == parts[k]))) next = c.get();
    if (!next) return 0;
    at = next;
    dos += "\\" + at->name;
  }
  // Each level below the root brought its own backslash; the root alone still reads "C:" and needs
  // one.
  if (parts.size() == 2) dos += "\\";
  if (dos.size() > kMaxPath) return 0;
  std::memcpy(out, dos.c_str(), dos.size() + 1);
  return 1;
}

int MemoryPlatform::hostPathOf(const char* dosPath, char* out, size_t size) {
  Drive* d = nullptr;
  const Node* dir = s_->directoryAt(dosPath, &d);
  if (!dir) return dosPathNotFound;
  std::string host;
  // Climbs to the root putting each part in front: C:\DOCUME~1 with host name "Documents" ends as
  // "/dos/c/Documents".
  for (const Node* n = dir; n && n->parent; n = n->parent) host = "/" + (n->host.empty() ? n->name : n->host) + host;
  host = std::string("/dos/") + static_cast<char>(d->letter - 'A' + 'a') + host;
  // ">=" leaves room for the terminator: a path of 10 characters needs a size of 11.
  if (host.size() >= size) return dosOutOfMemory;
  std::memcpy(out, host.c_str(), host.size() + 1);
  return dosOk;
}

namespace {

// The DOS name of host name `host` in `dir` (`self`, when it is renamed,
// keeps its own): its upper-case form when that is an 8.3 name no other
// entry has, else the first free "BASE~N" of up to six of its DOS
// characters.
std::string memoryAlias(const Node* dir, const std::string& host, const Node* self) {
  auto isFree = [&](const std::string& name) {
    const Node* c = dir->child(name);
    return !c || c == self;
  };
  char dos[13];
  if (::toDosName(host, dos) && isFree(dos)) return dos;
  std::string base;
  for (char ch : host) {
    char u = dosUpper(ch);
    // Dots and characters no DOS name may hold are skipped, so "My Documents" gives "MYDOCU".
    if (base.size() < 6 && u != '.' && isDosNameChar(static_cast<unsigned char>(u))) base += u;
  }
  if (base.empty()) base = "DIR";
  for (int n = 1;; ++n) {
    char number[16];
    int digits = std::snprintf(number, sizeof number, "~%d", n);
    // digits counts the "~" as well, so base and number together stay within 8: "MYDOCU" becomes
    // "MYDOCU~1", and at n = 10 "MYDOC~10".
    std::string alias = base.substr(0, 8 - static_cast<size_t>(digits));
    alias += number;
    if (isFree(alias)) return alias;
  }
}

bool validHostName(const char* name) {
  // Scanning stops at 256 bytes, enough to tell an over-long name from one of the permitted 255.
  size_t n = name ? strnlen(name, 256) : 0;
  return n > 0 && n <= 255 && !std::memchr(name, '/', n) && std::strcmp(name, ".") && std::strcmp(name, "..");
}

// Compares exactly, case included: beside "Docs", stored as DOCS, a new "docs" is not taken and
// gets the alias DOCS~1.
bool hostNameTaken(const Node* dir, const std::string& host, const Node* self) {
  for (const auto& c : dir->children)
    if (c.get() != self && (c->host.empty() ? c->name : c->host) == host) return true;
  return false;
}

}  // namespace

int MemoryPlatform::makeHostDirectory(const char* dosDirectory, const char* hostName) {
  if (!validHostName(hostName)) return dosAccessDenied;
  std::string_view rest;
  Drive* d = s_->driveOf(dosDirectory ? dosDirectory : "", &rest);
  Node* dir = nullptr;
  std::string unused;
  if (!d) return dosPathNotFound;
  if (int e = s_->touch(*d, true, areaDirectory)) return e;
  if (s_->walk(*d, rest, false, &dir, &unused) != 0 || !dir->isDir()) return dosPathNotFound;
  if (hostNameTaken(dir, hostName, nullptr)) return dosAccessDenied;
  std::string name = memoryAlias(dir, hostName, nullptr);
  if (s_->childPath(*d, dir, name).size() > kMaxPath) return dosPathNotFound;
  // An empty host means that the DOS name is the host name too, which is how hostNameTaken and
  // hostPathOf read it.
  s_->makeEntry(dir, name, attrDirectory)->host = name == hostName ? "" : hostName;
  s_->log("mkdir", s_->childPath(*d, dir, name) + " " + hostName);
  return 0;
}

int MemoryPlatform::renameToHostName(const char* dosPath, const char* hostName) {
  if (!validHostName(hostName)) return dosAccessDenied;
  Drive* d;
  Node *dir, *n;
  std::string name;
  if (int e = s_->locate(dosPath, true, dosAccessDenied, dosFileNotFound, &d, &dir, &name, &n)) return e;
  if (!n) return dosFileNotFound;
  // Unlike renameEntry, this refuses the current directory instead of letting it move along.
  if (s_->isCwdOfDrive(*d, n) || hostNameTaken(dir, hostName, n)) return dosAccessDenied;
  std::string to = memoryAlias(dir, hostName, n);
  std::string fromPath = s_->childPath(*d, dir, name);
  auto it = dir->index.find(name);
  auto pos = it->second;
  // The old key goes before the new one is set, since an entry may keep its alias: with to equal
  // to name, the other order would erase the entry just stored.
  dir->index.erase(it);
  n->name = to;
  n->host = to == hostName ? "" : hostName;
  dir->index[to] = pos;
  ++dir->changes;
  s_->log("rename", fromPath + " " + s_->childPath(*d, dir, to) + " " + hostName);
  return 0;
}

bool MemoryPlatform::publishHostDirectory(const char* text) {
  // The prefix tells a host path from the DOS paths that publishCurrentDirectory stores in the
  // same field.
  s_->published = std::string("host:") + text;
  return true;
}

bool MemoryPlatform::publishStartDirectory() {
  s_->published = kStartDirectory;
  return true;
}
