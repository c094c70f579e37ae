/*
 * Decides, before a counted call is passed on to the wrapped platform, whether an armed fault
 * makes it fail. Each counted method hands its drive and path to strike(), which advances the
 * counter of that kind and compares it with the one fault armed for it. A nonzero result becomes
 * the method's own form of failure; zero lets the call through. Two maps remember the drive of an
 * open handle and the pattern of a running search, which later calls do not receive. The remaining
 * methods only forward.
 */
#include "platform/fault_platform.h"

#include <cstring>

#include "platform/dos_names.h"

namespace {

// Indexed by the numeric value of FaultKind, so the order must match the enum; the assertion below
// checks the number of names, not their order.
const char* const kKindNames[] = {
    "changeDirectory", "makeDirectory", "removeDirectory", "findFirst",     "findNext",    "anyFileExists",
    "deleteAllFiles",  "deleteFile",    "getAttributes",   "setAttributes", "renameEntry", "replaceFile",
    "diskSpace",       "openFile",      "readFile",        "writeFile",     "closeFile",   "changeStamp"};
static_assert(sizeof kKindNames / sizeof *kKindNames == static_cast<size_t>(FaultKind::count));

// strike() combines this with the caller's flag when it reports a critical error. openFile is
// absent because its direction depends on the mode, which the caller passes in that flag.
bool isWriteKind(FaultKind kind) {
  switch (kind) {
    case FaultKind::makeDirectory:
    case FaultKind::removeDirectory:
    case FaultKind::deleteAllFiles:
    case FaultKind::deleteFile:
    case FaultKind::setAttributes:
    case FaultKind::renameEntry:
    case FaultKind::replaceFile:
    case FaultKind::writeFile:
    case FaultKind::closeFile:
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* faultKindName(FaultKind kind) { return kind < FaultKind::count ? kKindNames[static_cast<int>(kind)] : "?"; }

// Adding the count so far makes n relative: after 3 calls of the kind, n = 1 stores 4, the number
// the next call will get.
void FaultPlatform::failCall(FaultKind kind, int n, int error) {
  faults_[static_cast<int>(kind)] = {calls(kind) + n, error, false};
}

void FaultPlatform::raiseAt(FaultKind kind, int n, int code) {
  faults_[static_cast<int>(kind)] = {calls(kind) + n, code, true};
}

void FaultPlatform::disarm() {
  for (Fault& f : faults_) f = Fault{};
}

// Setting the handler at each access lets one installed on the wrapper later still reach the
// wrapped platform. Using inner_ directly would skip that.
Platform& FaultPlatform::inner() {
  inner_.setCriticalErrorHandler(criticalErrorHandler());
  return inner_;
}

// Drives count from 1, so "c:\x" gives 'C' - 'A' + 1 = 3. A null or empty path, or one without a
// drive letter, falls back to the current drive.
int FaultPlatform::driveOf(const char* path) {
  if (path && path[0] && path[1] == ':') {
    char c = dosUpper(path[0]);
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  }
  return inner().currentDrive();
}

int FaultPlatform::strike(FaultKind kind, int drive, bool write, const char* path, bool pattern) {
  for (;;) {
    Fault& f = faults_[static_cast<int>(kind)];
    // The first call gets number 1, so an unarmed fault, with at = 0, does not match. As the
    // counter moves on, a fault strikes once without being cleared, and a retried call goes
    // through unless the handler has armed another.
    int call = ++calls_[static_cast<int>(kind)];
    if (call != f.at) return 0;
    ++struck_;
    struckPath_.clear();
    char full[260];
    if (path && inner().fullPath(path, full)) {
      struckPath_ = full;
      if (pattern) {
        size_t cut = struckPath_.rfind('\\');
        // Cuts the file part off: "C:\DOS\*.*" has its last backslash at 6 and becomes "C:\DOS";
        // "C:\*.*" has it at 2 and keeps 3 characters, so the root stays "C:\".
        if (cut != std::string::npos) struckPath_.resize(cut <= 2 ? 3 : cut);
      }
    }
    if (!f.critical) return f.error;
    int area = kind == FaultKind::readFile || kind == FaultKind::writeFile ? areaData : areaDirectory;
    if (!raiseCriticalError(drive ? drive : inner().currentDrive(), write || isWriteKind(kind), area, f.error))
      return dosCriticalFail;
    // RETRY: the call runs again as a new one.
  }
}

int FaultPlatform::currentDrive() { return inner().currentDrive(); }
void FaultPlatform::selectDrive(int drive) { inner().selectDrive(drive); }
uint32_t FaultPlatform::driveMask() { return inner().driveMask(); }
int FaultPlatform::currentDirectory(int drive, char* out) { return inner().currentDirectory(drive, out); }
bool FaultPlatform::fullPath(const char* text, char* out) { return inner().fullPath(text, out); }

int FaultPlatform::changeDirectory(const char* path) {
  if (int e = strike(FaultKind::changeDirectory, driveOf(path), false, path)) return e;
  return inner().changeDirectory(path);
}

int FaultPlatform::makeDirectory(const char* path) {
  if (int e = strike(FaultKind::makeDirectory, driveOf(path), true, path)) return e;
  return inner().makeDirectory(path);
}

int FaultPlatform::removeDirectory(const char* path) {
  if (int e = strike(FaultKind::removeDirectory, driveOf(path), true, path)) return e;
  return inner().removeDirectory(path);
}

int FaultPlatform::findFirst(const char* pattern, uint8_t attributes, FindData* data, FindDetail detail) {
  // The caller may reuse the same FindData, so the old pattern goes first; a search that fails
  // then leaves no entry behind.
  searchOf_.erase(data);
  if (int e = strike(FaultKind::findFirst, driveOf(pattern), false, pattern, true)) return e;
  int rc = inner().findFirst(pattern, attributes, data, detail);
  char full[260];
  // Stored in full, so that a findNext after a change of directory still reports the directory
  // where the search began.
  if (rc == dosOk) searchOf_[data] = inner().fullPath(pattern, full) ? full : "";
  return rc;
}

int FaultPlatform::findFirstIn(int dir, uint8_t attributes, FindData* data, FindDetail detail) {
  searchOf_.erase(data);
  // There is no pattern to pass or record here, so later findNext calls on this data also count on
  // the current drive and report no path.
  if (int e = strike(FaultKind::findFirst, 0, false, nullptr)) return e;
  return inner().findFirstIn(dir, attributes, data, detail);
}

int FaultPlatform::findNext(FindData* data) {
  auto it = searchOf_.find(data);
  std::string pattern = it == searchOf_.end() ? std::string() : it->second;
  if (int e = strike(FaultKind::findNext, driveOf(pattern.c_str()), false, pattern.empty() ? nullptr : pattern.c_str(),
                     true)) {
    // The wrapper's own findClose releases the wrapped search and forgets the recorded pattern
    // together.
    findClose(data);
    return e;
  }
  int rc = inner().findNext(data);
  if (rc != dosOk) searchOf_.erase(data);
  return rc;
}

void FaultPlatform::findClose(FindData* data) {
  searchOf_.erase(data);
  inner().findClose(data);
}

bool FaultPlatform::anyFileExists(uint8_t attributes) {
  if (strike(FaultKind::anyFileExists, 0, false, ".")) return false;
  return inner().anyFileExists(attributes);
}

int FaultPlatform::deleteAllFiles(uint8_t attributes) {
  if (strike(FaultKind::deleteAllFiles, 0, true, ".")) return 0xFF;
  return inner().deleteAllFiles(attributes);
}

int FaultPlatform::deleteFile(const char* path) {
  if (int e = strike(FaultKind::deleteFile, driveOf(path), true, path)) return e;
  return inner().deleteFile(path);
}

int FaultPlatform::getAttributes(const char* path, uint8_t* attributes) {
  if (int e = strike(FaultKind::getAttributes, driveOf(path), false, path)) return e;
  return inner().getAttributes(path, attributes);
}

int FaultPlatform::changeStamp(const char* path, DirStamp* out) {
  if (int e = strike(FaultKind::changeStamp, driveOf(path), false, path)) return e;
  return inner().changeStamp(path, out);
}

int FaultPlatform::setAttributes(const char* path, uint8_t attributes) {
  if (int e = strike(FaultKind::setAttributes, driveOf(path), true, path)) return e;
  return inner().setAttributes(path, attributes);
}

int FaultPlatform::renameEntry(const char* from, const char* to) {
  if (int e = strike(FaultKind::renameEntry, driveOf(from), true, from)) return e;
  return inner().renameEntry(from, to);
}

int FaultPlatform::replaceFile(const char* from, const char* to) {
  // The target decides the drive and the reported path here, whereas renameEntry uses the source.
  if (int e = strike(FaultKind::replaceFile, driveOf(to), true, to)) return e;
  return inner().replaceFile(from, to);
}

int FaultPlatform::diskSpace(int drive, DiskSpace* out) {
  if (int e = strike(FaultKind::diskSpace, drive, false, nullptr)) return e;
  return inner().diskSpace(drive, out);
}

int FaultPlatform::openFile(const char* path, FileMode mode, int* error) {
  if (int e = strike(FaultKind::openFile, driveOf(path), mode != FileMode::read, path)) {
    if (error) *error = e;
    return -1;
  }
  int handle = inner().openFile(path, mode, error);
  // Reads, writes and closes get only a handle, so its drive is kept for a critical error to name.
  if (handle >= 0) handleDrive_[handle] = driveOf(path);
  return handle;
}

long FaultPlatform::readFile(int handle, void* buffer, size_t size) {
  auto it = handleDrive_.find(handle);
  if (strike(FaultKind::readFile, it == handleDrive_.end() ? 0 : it->second, false, nullptr)) return -1;
  return inner().readFile(handle, buffer, size);
}

long FaultPlatform::writeFile(int handle, const void* buffer, size_t size) {
  auto it = handleDrive_.find(handle);
  if (strike(FaultKind::writeFile, it == handleDrive_.end() ? 0 : it->second, true, nullptr)) return -1;
  return inner().writeFile(handle, buffer, size);
}

int FaultPlatform::closeFile(int handle) {
  auto it = handleDrive_.find(handle);
  int drive = it == handleDrive_.end() ? 0 : it->second;
  // Forgotten whatever the outcome, because the wrapped handle is closed in either case and its
  // number may be given out again.
  if (it != handleDrive_.end()) handleDrive_.erase(it);
  int e = strike(FaultKind::closeFile, drive, true, nullptr);
  int rc = inner().closeFile(handle);
  return e ? e : rc;
}

bool FaultPlatform::keyWaiting() { return inner().keyWaiting(); }
int FaultPlatform::readKey() { return inner().readKey(); }
void FaultPlatform::writeOutput(const char* text, size_t size) { inner().writeOutput(text, size); }
void FaultPlatform::flushOutput() { inner().flushOutput(); }
int FaultPlatform::finishOutput() { return inner().finishOutput(); }
bool FaultPlatform::outputFailed() { return inner().outputFailed(); }
bool FaultPlatform::outputIsConsole() { return inner().outputIsConsole(); }
void FaultPlatform::showPrompt(const char* text) { inner().showPrompt(text); }
DosDate FaultPlatform::today() { return inner().today(); }
const char* FaultPlatform::environment(const char* name) { return inner().environment(name); }
bool FaultPlatform::currentDirectoryEnterable() { return inner().currentDirectoryEnterable(); }
bool FaultPlatform::publishCurrentDirectory() { return inner().publishCurrentDirectory(); }
bool FaultPlatform::publishStartDirectory() { return inner().publishStartDirectory(); }
