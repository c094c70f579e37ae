// FaultPlatform: a wrapper over another platform (the in-memory or the POSIX
// one) that makes a chosen call fail, so that every failure path of the code
// above can be reached in a test.
//
// Calls are counted per kind (FaultKind). `failCall(kind, n, error)` makes
// the n-th call of that kind from now on (1 = the next one) fail with the DOS
// error as the operation reports it: the error code, -1 for a handle or a
// byte count, false for anyFileExists, 0xFF for deleteAllFiles. A failing
// findNext releases the search first, as DOS does at the end of a search; a
// failing closeFile still closes the handle. The wrapped platform is not
// called for a failing call, so nothing it would have done happens.
//
// `raiseAt(kind, n, code)` instead raises the critical error `code` on the
// call's drive through the handler installed on this platform: RETRY runs the
// call again (counted as a new call), FAIL makes it fail with
// dosCriticalFail as above. The wrapped platform's own critical errors reach
// the same handler.
//
// Text-only calls (fullPath, currentDirectory, currentDrive, selectDrive,
// driveMask), findDetail, findStamp, the directories opened by host name
// (but for findFirstIn, counted as findFirst), isMountPoint (whose only
// failure is a "no"), the keyboard, the console, the date and the
// environment pass through uncounted. Not owned: the wrapped platform must outlive the wrapper.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/platform.h"

enum class FaultKind : uint8_t {
  changeDirectory,
  makeDirectory,
  removeDirectory,
  findFirst,
  findNext,
  anyFileExists,
  deleteAllFiles,
  deleteFile,
  getAttributes,
  setAttributes,
  renameEntry,
  replaceFile,
  diskSpace,
  openFile,
  readFile,
  writeFile,
  closeFile,
  changeStamp,
  count,
};

// "findFirst" and so on, for test messages.
const char* faultKindName(FaultKind kind);

class FaultPlatform : public Platform {
 public:
  explicit FaultPlatform(Platform& inner) : inner_(inner) {}

  // Arms one fault; a later call for the same kind replaces it.
  void failCall(FaultKind kind, int n, int error);
  void raiseAt(FaultKind kind, int n, int code);
  // Disarms every fault; the counts stay.
  void disarm();
  // Calls of `kind` so far (including failed and retried ones).
  int calls(FaultKind kind) const { return calls_[static_cast<int>(kind)]; }
  // Faults that struck (failed or raised) so far.
  int struck() const { return struck_; }
  // The full path of the last call that a fault struck ("" without a path,
  // or for a handle): for a search, the directory searched.
  const std::string& struckPath() const { return struckPath_; }

  int currentDrive() override;
  void selectDrive(int drive) override;
  uint32_t driveMask() override;
  int currentDirectory(int drive, char* out) override;
  uint64_t placeToken() override { return inner().placeToken(); }
  int changeDirectory(const char* path) override;
  int makeDirectory(const char* path) override;
  int removeDirectory(const char* path) override;
  bool fullPath(const char* text, char* out) override;
  int findFirst(const char* pattern, uint8_t attributes, FindData* data, FindDetail detail = FindDetail::full) override;
  int findNext(FindData* data) override;
  void findClose(FindData* data) override;
  int findDetail(FindData* data) override { return inner().findDetail(data); }
  const char* findHostName(const FindData* data) override { return inner().findHostName(data); }
  int findStamp(const FindData* data, DirStamp* out) override { return inner().findStamp(data, out); }
  int locateHostDirectory(const char* text, char* out) override { return inner().locateHostDirectory(text, out); }
  bool publishHostDirectory(const char* text) override { return inner().publishHostDirectory(text); }
  int makeHostDirectory(const char* dosDirectory, const char* hostName) override {
    return inner().makeHostDirectory(dosDirectory, hostName);
  }
  int renameToHostName(const char* dosPath, const char* hostName) override {
    return inner().renameToHostName(dosPath, hostName);
  }
  int hostPathOf(const char* dosPath, char* out, size_t size) override {
    return inner().hostPathOf(dosPath, out, size);
  }
  bool anyFileExists(uint8_t attributes) override;
  int deleteAllFiles(uint8_t attributes) override;
  int deleteFile(const char* path) override;
  int getAttributes(const char* path, uint8_t* attributes) override;
  int setAttributes(const char* path, uint8_t attributes) override;
  int renameEntry(const char* from, const char* to) override;
  int replaceFile(const char* from, const char* to) override;
  int diskSpace(int drive, DiskSpace* out) override;
  bool isMountPoint(const char* path) override { return inner().isMountPoint(path); }
  int changeStamp(const char* path, DirStamp* out) override;
  int openDirectory(const char* path, DirStamp* stamp, int* handle) override {
    return inner().openDirectory(path, stamp, handle);
  }
  int openChild(int parent, const char* hostName, DirStamp* stamp, int* handle) override {
    return inner().openChild(parent, hostName, stamp, handle);
  }
  int childStamp(int parent, const char* hostName, DirStamp* out) override {
    return inner().childStamp(parent, hostName, out);
  }
  int findFirstIn(int dir, uint8_t attributes, FindData* data, FindDetail detail) override;
  void closeDirectory(int handle) override { inner().closeDirectory(handle); }
  int openFile(const char* path, FileMode mode, int* error = nullptr) override;
  long readFile(int handle, void* buffer, size_t size) override;
  long writeFile(int handle, const void* buffer, size_t size) override;
  int closeFile(int handle) override;
  bool keyWaiting() override;
  int readKey() override;
  using Platform::writeOutput;
  void writeOutput(const char* text, size_t size) override;
  void flushOutput() override;
  int finishOutput() override;
  bool outputFailed() override;
  bool outputIsConsole() override;
  void showPrompt(const char* text) override;
  DosDate today() override;
  const char* environment(const char* name) override;
  bool currentDirectoryEnterable() override;
  bool publishCurrentDirectory() override;
  bool publishStartDirectory() override;

 private:
  struct Fault {
    int at = 0;  // call number that fails; 0 = none
    int error = 0;
    bool critical = false;
  };
  // Counts a call of `kind` on drive `drive` (1 = A; 0 = current) and
  // decides it: 0 to go ahead, else the DOS error to fail with. `path` (or,
  // with `pattern`, the directory of that search pattern) is what struckPath
  // reports.
  int strike(FaultKind kind, int drive, bool write, const char* path, bool pattern = false);
  // The wrapped platform, with this platform's critical-error handler.
  Platform& inner();
  int driveOf(const char* path);

  Platform& inner_;
  int calls_[static_cast<int>(FaultKind::count)] = {};
  Fault faults_[static_cast<int>(FaultKind::count)];
  int struck_ = 0;
  std::string struckPath_;
  std::map<int, int> handleDrive_;                   // open handle -> drive
  std::map<const FindData*, std::string> searchOf_;  // running search -> its pattern, made full
};
