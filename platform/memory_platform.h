// MemoryPlatform: drives, directories and files held in memory, for tests.
//
// A test builds its drives in a few lines, installs the platform with
// setPlatform, and afterwards inspects what was written and asked. Entries of
// a directory are listed in the order they were added (the "directory
// order"; a renamed entry keeps its place, one moved in from elsewhere comes
// last, a replacing file takes the replaced one's place); names are stored
// upper case as DOS shows them. The clock is fixed
// (31 Jan 1993 unless set). Keys come from a script; at its end no key is
// waiting and a read returns Esc, as on the POSIX platform at end of input.
//
// Faults can be injected: the next N disk operations on a drive raise a
// critical error with a given code (through the installed handler, honouring
// retry and fail), a drive can be "not ready" until further notice, and a file
// can resist deletion.
//
// Choices where DOS leaves room (the POSIX platform makes the same ones):
// a name is an 8.3 name of the characters A-Z 0-9 ! # $ % & ' ( ) - @ ^ _ `
// { } ~ (letters in either case, stored upper case; a final "." is dropped as
// DOS drops it). A longer base or extension, a second dot, a blank, a control
// or non-ASCII byte makes it invalid: the operation fails with
// dosPathNotFound rather than cutting the name as DOS cut it. Search patterns
// follow the same rule ("*" and "?" added; an invalid one gives
// dosFileNotFound). An unknown drive in a path is
// dosPathNotFound too; a search that matches nothing returns dosNoMoreFiles.
// A search reads its directory once, at findFirst (into a table entry named
// by the find data's reserved bytes, together with the position), so changes
// during a search do not disturb it and any number of searches may run at
// once. Files the programs create or write get today's date and the time
// 12:00:00. A fixture file given a size but no content reports that size and
// reads as empty.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

class MemoryPlatform : public Platform {
 public:
  MemoryPlatform();
  ~MemoryPlatform() override;

  // --- Building the fixture --------------------------------------------------
  // A drive with an empty root; `label` nullptr = no volume label (at most 11
  // characters kept, upper-cased). The first drive added becomes the current
  // drive. Adding a drive again keeps its contents and sets its label.
  // Fixture paths are absolute DOS paths; one that cannot be made (no
  // such drive, an invalid name, a file in the way) is reported on standard
  // error and ignored, so the test's expectations fail visibly.
  void addDrive(char letter, const char* label = nullptr);
  // "C:\DOS\UTIL": makes the directory and any missing parents.
  void addDirectory(const char* path, uint8_t attributes = attrDirectory, uint16_t date = 0x1A3F,
                    uint16_t time = 0x4A60);
  // A file (parents made as needed). `attributes` without attrDirectory.
  void addFile(const char* path, uint32_t size = 0, uint8_t attributes = attrArchive, uint16_t date = 0x1A3F,
               uint16_t time = 0x4A60, std::string_view content = {});
  // The week day is computed from the date; the one given is ignored.
  void setDate(DosDate date);
  void setDiskSpace(char drive, DiskSpace space);
  void setEnvironment(const char* name, const char* value);  // value nullptr unsets
  // Where treeFileHome puts drive `letter`'s tree file ("X:\DIR\"); "" (the
  // default) is the drive's root.
  void setTreeFileHome(char letter, const char* dir);
  // Appends key bytes to the keyboard script (extended keys as 0, scan code).
  void pushKeys(std::string_view keys);
  // While clear, opening PRN or LPT1-3 fails with dosFileNotFound, as on the
  // POSIX platform when no print spooler can be started.
  void setPrinterReady(bool ready);
  // Whether standard output is the console (set, the default) or redirected
  // to a file or pipe.
  void setOutputIsConsole(bool console);
  // What showPrompt has on the terminal now ("" when nothing), and how many
  // prompts it has shown.
  const std::string& promptShown() const;
  int promptsShown() const;

  // --- Faults ----------------------------------------------------------------
  // The next `count` operations that touch drive `letter`'s disk raise the
  // critical error `code`; each retry counts as a new operation.
  void failNext(char letter, int count, int code = 2);
  // While set, every disk operation on the drive raises "drive not ready".
  void setNotReady(char letter, bool notReady);
  // The directory may not be entered, as a host directory without any
  // permission for the process: changing into it works (as on POSIX), but
  // nothing inside it can be listed or looked up (dosAccessDenied, or
  // dosPathNotFound where a path leads through it), and it is not
  // currentDirectoryEnterable.
  void denyEntry(const char* path);
  // The file cannot be deleted (not by deleteFile, not by deleteAllFiles).
  void resistDeletion(const char* path);
  // The entry's host name (findHostName), as a host would show "Documents"
  // for DOCUME~1; nullptr or the DOS name itself drops it. A rename gives
  // the entry its new DOS name as its only name.
  void setHostName(const char* path, const char* hostName);
  // The directory (made with its parents when missing) is where another file
  // system is mounted: isMountPoint answers true, and it cannot be removed.
  void addMountPoint(const char* path);

  // --- Inspection ------------------------------------------------------------
  bool exists(const char* path) const;
  bool isDirectory(const char* path) const;
  // The file's bytes; empty when missing.
  std::string fileContent(const char* path) const;
  // Names in a directory, in directory order ("." and ".." left out).
  std::vector<std::string> list(const char* path) const;
  // Everything written to standard output, as CP437 bytes.
  const std::string& output() const;
  void clearOutput();
  // Operations that touched a disk, one line each: "list DIR" (findFirst,
  // anyFileExists), "chdir DIR", "mkdir DIR", "rmdir DIR", "delete FILE"
  // (also one per file deleteAllFiles deletes), "attrib PATH" (set),
  // "rename FROM TO", "replace FROM TO", "open FILE" (read), "write FILE"
  // (write or append), "detail FILE" (findDetail), all as full upper-case paths; a test can show what was
  // (not) done. Attribute reads, disk space and file data are not logged.
  const std::vector<std::string>& journal() const;
  void clearJournal();
  // The directory last handed to publishCurrentDirectory ("" when none, or
  // when it could not be entered), or kStartDirectory after
  // publishStartDirectory.
  static constexpr const char* kStartDirectory = "(start directory)";
  const std::string& published() const;
  // Keys of the script not read yet.
  size_t keysLeft() const;
  // Everything written to the printer devices PRN and LPT1-3, as CP437 bytes.
  const std::string& printed() const;
  // Searches begun and neither run to their end nor closed (a walker that
  // forgets findClose shows here).
  size_t openSearches() const;

  // --- Platform --------------------------------------------------------------
  int currentDrive() override;
  void selectDrive(int drive) override;
  uint32_t driveMask() override;
  int currentDirectory(int drive, char* out) override;
  uint64_t placeToken() override;
  int changeDirectory(const char* path) override;
  int makeDirectory(const char* path) override;
  int removeDirectory(const char* path) override;
  bool fullPath(const char* text, char* out) override;
  int findFirst(const char* pattern, uint8_t attributes, FindData* data, FindDetail detail = FindDetail::full) override;
  int findNext(FindData* data) override;
  int findDetail(FindData* data) override;
  const char* findHostName(const FindData* data) override;
  int findStamp(const FindData* data, DirStamp* out) override;
  void findClose(FindData* data) override;
  bool anyFileExists(uint8_t attributes) override;
  int deleteAllFiles(uint8_t attributes) override;
  int deleteFile(const char* path) override;
  int getAttributes(const char* path, uint8_t* attributes) override;
  int setAttributes(const char* path, uint8_t attributes) override;
  int renameEntry(const char* from, const char* to) override;
  int replaceFile(const char* from, const char* to) override;
  int diskSpace(int drive, DiskSpace* out) override;
  bool isMountPoint(const char* path) override;
  // The drive's letter, a number per directory (a directory made again gets
  // a new one; a moved one keeps its own) and a count of the entries added,
  // removed or renamed in it. Not journalled, and not failed by failNext.
  int changeStamp(const char* path, DirStamp* out) override;
  int openDirectory(const char* path, DirStamp* stamp, int* handle) override;
  int openChild(int parent, const char* hostName, DirStamp* stamp, int* handle) override;
  int childStamp(int parent, const char* hostName, DirStamp* out) override;
  int findFirstIn(int dir, uint8_t attributes, FindData* data, FindDetail detail) override;
  void closeDirectory(int handle) override;
  int openFile(const char* path, FileMode mode, int* error = nullptr) override;
  long readFile(int handle, void* buffer, size_t size) override;
  long writeFile(int handle, const void* buffer, size_t size) override;
  int closeFile(int handle) override;
  bool keyWaiting() override;
  int readKey() override;
  using Platform::writeOutput;
  void writeOutput(const char* text, size_t size) override;
  void flushOutput() override;
  bool outputIsConsole() override;
  void showPrompt(const char* text) override;
  DosDate today() override;
  const char* environment(const char* name) override;
  const char* treeFileHome(char letter) override;
  bool currentDirectoryEnterable() override;
  bool publishCurrentDirectory() override;
  bool publishStartDirectory() override;
  // Host paths of the in-memory disk: drive X's root is "/dos/x", below it
  // each directory by its host name (or its DOS name); "~" is "/dos/c"; a relative
  // path starts at the current directory. Other host directories exist
  // only when added with addHostDirectory. A published one reads "host:"
  // and its path.
  int locateHostDirectory(const char* text, char* out) override;
  bool publishHostDirectory(const char* text) override;
  int hostPathOf(const char* dosPath, char* out, size_t size) override;
  int makeHostDirectory(const char* dosDirectory, const char* hostName) override;
  int renameToHostName(const char* dosPath, const char* hostName) override;
  void addHostDirectory(const char* path);

 private:
  struct State;
  std::unique_ptr<State> s_;
};
