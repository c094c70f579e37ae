// The DOS services both programs are written against.
//
// Everything the programs need from the operating system goes through one
// `Platform` object: drives and per-drive current directories, directory
// searches with 8.3 names and attributes, file and directory changes, text
// files and devices, the keyboard, standard output, the date and the hand-off
// of the final directory. Each operation notes the DOS service it stands for.
//
// Two implementations exist: the POSIX one (platform_posix), which shows host
// directories as DOS drives as described in the README, and the in-memory one
// (platform_memory, memory_platform.h) for tests. The program's entry point
// installs one with `setPlatform`; everything above this folder calls
// `platform()` and never the host system directly.
//
// Paths handed to operations are DOS paths: an optional drive "C:", then an
// absolute ("\DOS\UTIL") or relative ("UTIL", "..\X") part; "/" is accepted as
// a separator too. Names are resolved against the directory's DOS view, never
// pasted into a host path. Names are case-insensitive as on DOS.
//
// Results follow DOS: 0 is success, otherwise a DOS error code (`DosError`).
// Device errors (drive not ready, write protection, I/O errors) first go to the
// installed critical-error handler (`setCriticalErrorHandler`), which answers
// retry or fail; on fail the operation returns its DOS error.
//
// Single-threaded. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>

// DOS error codes as the INT 21h services return them.
enum DosError : int {
  dosOk = 0,
  dosInvalidFunction = 1,
  dosFileNotFound = 2,
  dosPathNotFound = 3,
  dosTooManyOpenFiles = 4,
  dosAccessDenied = 5,
  dosInvalidHandle = 6,
  dosOutOfMemory = 8,
  dosInvalidDrive = 15,
  dosCurrentDirectory = 16,  // attempt to remove the current directory
  dosNotSameDevice = 17,
  dosNoMoreFiles = 18,
  dosFileExists = 80,
  dosCannotMake = 82,
  dosCriticalFail = 83,  // a critical error answered with fail
};

// Attribute bits of directory entries.
enum : uint8_t {
  attrReadOnly = 0x01,
  attrHidden = 0x02,
  attrSystem = 0x04,
  attrVolumeLabel = 0x08,
  attrDirectory = 0x10,
  attrArchive = 0x20,
};

// The 43-byte find data of a directory search (the DOS disk transfer area of
// functions 4Eh/4Fh). `reserved` holds the search state: the record must not
// move or be reused while its search is still running.
#pragma pack(push, 1)
struct FindData {
  uint8_t reserved[21];
  uint8_t attribute;
  uint16_t time;  // hours 15-11, minutes 10-5, seconds/2 4-0
  uint16_t date;  // years since 1980 15-9, month 8-5, day 4-0
  uint32_t size;  // bytes; larger host files are clamped to 0xFFFFFFFF
  char name[13];  // 8.3 name with its dot, NUL-terminated, upper case
};
#pragma pack(pop)
static_assert(sizeof(FindData) == 43);

// How much of the find data a search must fill. A directory-only walk needs
// just names and the directory bit, which come with the listing itself; the
// rest costs a stat per entry on a host file system.
enum class FindDetail : uint8_t {
  full,       // attribute, time, date and size of every entry
  typesOnly,  // name and attribute bits only; time, date and size are 0
  // As full for every entry but a directory (".." and "." too), which comes
  // as typesOnly gives it: a walk that adds up files needs no stat of the
  // directories it passes.
  files,
  // As typesOnly, for a walk that lists directories alone: after the first
  // entry it returns, a search may pass over every entry that is not a
  // directory (the first is returned whatever it is, so that a search ends,
  // and holds its stamp, where one of every entry would).
  directories,
};

// INT 21h function 36h, widened: today's disks overflow 16-bit cluster counts.
// As on DOS, total - free is what is used; clusters reserved for the system
// (root's reserve on a host disk) count as neither.
struct DiskSpace {
  uint32_t sectorsPerCluster;
  uint32_t bytesPerSector;
  uint64_t freeClusters;
  uint64_t totalClusters;
};

// What tells whether a directory's list of entries can have changed: which
// directory it is (device and inode, so one replaced by another is noticed)
// and the time its entries or its own status last changed (adding, removing
// or renaming an entry in it changes that time, and so does a change of its
// permissions, which decide whether it can be read; changes below it do
// not). No DOS service.
struct DirStamp {
  uint64_t device;
  uint64_t inode;
  int64_t modified;  // nanoseconds; kUnsettled when it could not tell a change made now
  static constexpr int64_t kUnsettled = -1;
  bool operator==(const DirStamp&) const = default;
  // Two stamps show the same entries: equal and settled.
  bool sameAs(const DirStamp& o) const { return modified != kUnsettled && *this == o; }
};

// INT 21h function 2Ah.
struct DosDate {
  uint16_t year;    // 1980 ...
  uint8_t month;    // 1-12
  uint8_t day;      // 1-31
  uint8_t weekDay;  // 0 = Sunday
};

enum class FileMode : uint8_t {
  read,    // existing file, from its start
  write,   // created or truncated
  append,  // created if missing, written at its end
};

// The critical-error handler (INT 24h): given the DOS device status word
// (bits 0-7 drive, 0 = A; bit 8 write; bits 9-10 area; bit 15 not a disk) and
// the error code (0 write protect, 2 not ready, 10 write fault, 11 read fault,
// ...), it answers 1 = retry or 3 = fail.
using CriticalErrorHandler = int (*)(uint16_t status, uint8_t code);

enum : int { criticalRetry = 1, criticalFail = 3 };

// Disk areas for the status word (bits 9-10).
enum : int { areaDos = 0, areaFat = 1, areaDirectory = 2, areaData = 3 };

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Drives and current directories --------------------------------------

  // 19h: the current drive, 1 = A.
  virtual int currentDrive() = 0;
  // 0Eh: makes drive n (1 = A) current; a drive that does not exist leaves the
  // current drive unchanged (callers read it back). Touches no disk.
  virtual void selectDrive(int drive) = 0;
  // Bit n-1 set for every existing drive n (listDrives walks 0Eh/19h instead;
  // this serves the POSIX set-up and tests).
  virtual uint32_t driveMask() = 0;
  // 47h: the current directory of `drive` (0 = current) as "C:\DOS" or "C:\"
  // into `out` (room for 260 bytes). Touches no disk. dosInvalidDrive when
  // the drive does not exist.
  virtual int currentDirectory(int drive, char* out) = 0;
  // A token of where the process stands, the current drive and its current
  // directory: it differs whenever either differs from what it was when the
  // token was read, so that whoever saw the process stand in a directory
  // under token T knows it still does while the token is T, without reading
  // the current directory. 0: the platform gives none. No DOS service.
  virtual uint64_t placeToken() { return 0; }
  // 3Bh: changes the current directory of the path's drive (the current drive
  // when the path has none; the current drive itself does not change).
  virtual int changeDirectory(const char* path) = 0;
  // 39h / 3Ah.
  virtual int makeDirectory(const char* path) = 0;
  virtual int removeDirectory(const char* path) = 0;
  // Run-time full-path function: `text` made absolute against its drive's
  // current directory, "." and ".." resolved, "/" taken as "\", no trailing
  // "\" except at the root, upper-cased. Fails (false) on an empty text, ".."
  // above the root, an unknown drive, or a result over 259 characters. Pure
  // text work: touches no disk. `out` has room for 260 bytes.
  virtual bool fullPath(const char* text, char* out) = 0;

  // --- Directory searches ---------------------------------------------------

  // 4Eh: first entry matching `pattern` (a path whose last part may hold DOS
  // wildcards, "*.*" matching every name) among the entries whose attributes
  // are within `attributes` (files always; directories, hidden and system
  // entries only when asked). With attrVolumeLabel alone, finds the drive's
  // label. "." and ".." come first in subdirectories, as on DOS.
  // Returns 0, dosFileNotFound, dosPathNotFound or dosNoMoreFiles.
  virtual int findFirst(const char* pattern, uint8_t attributes, FindData* data,
                        FindDetail detail = FindDetail::full) = 0;
  // 4Fh: the next entry of the search held in `data`; dosNoMoreFiles at the end
  // (the search's resources are then released).
  virtual int findNext(FindData* data) = 0;
  // The time, date, size and read-only bit of the entry that a search made
  // with FindDetail::typesOnly has just returned in `data`, as a full search
  // would have filled them in: a caller that needs them for a few entries
  // only asks for those. 0, or dosNoMoreFiles when the search has ended or
  // the entry is gone (then `data` keeps what it had). No DOS service.
  virtual int findDetail(FindData* data) = 0;
  // The host's own name of the entry that the search in `data` has just
  // returned: any bytes but "/" and NUL (a Linux name such as "Documents"
  // or "my-project-2024", where `data->name` holds its 8.3 form), valid
  // until the next call with this record. The DOS name itself where the
  // host has no other (DOS, ".", "..", the volume label) and for a record
  // whose search has ended. No DOS service.
  virtual const char* findHostName(const FindData* data);
  // The stamp (see changeStamp) of the directory that the running search in
  // `data` lists, as it was when the search read its entries: a walk gets
  // the stamp of each directory it lists without asking the disk again.
  // 0, or dosNoMoreFiles when the search has ended. No DOS service.
  virtual int findStamp(const FindData* data, DirStamp* out);
  // Releases a search that was not run to its end (DOS needs no such call;
  // here it frees the listing). Harmless on a finished or unused record.
  virtual void findClose(FindData* data) = 0;

  // 11h with an extended FCB for "????????.???" and `attributes`: whether the
  // current directory of the current drive holds any file.
  virtual bool anyFileExists(uint8_t attributes) = 0;
  // 13h with the same FCB: deletes every file of the current directory of the
  // current drive within `attributes` that DOS may delete (not read-only).
  // 0 when at least one was deleted, else 0xFF.
  virtual int deleteAllFiles(uint8_t attributes) = 0;

  // --- Files and entries ----------------------------------------------------

  // 41h: deletes one file (never a directory; a symbolic link as itself).
  virtual int deleteFile(const char* path) = 0;
  // 4300h / 4301h. Only read-only, hidden, system and archive can be set.
  virtual int getAttributes(const char* path, uint8_t* attributes) = 0;
  virtual int setAttributes(const char* path, uint8_t attributes) = 0;
  // 56h: renames a file or directory within one drive; dosAccessDenied when
  // the new name exists.
  virtual int renameEntry(const char* from, const char* to) = 0;
  // Atomically puts file `from` in the place of file `to`, replacing it when
  // it exists (no DOS service; safe saving of tree files). The new file gets
  // the replaced one's mode and, where the process may set it, its owner; a
  // `to` that is a symbolic link stays one and the file it leads to is
  // replaced instead, atomically within that file's own directory.
  virtual int replaceFile(const char* from, const char* to) = 0;
  // No DOS service: file `path` (a DOS path), which the caller is about to
  // create and write as a temporary file, is removed when a signal ends the
  // process, until guardTemporary(nullptr): a save cut short leaves no
  // temporary file behind. One file at a time.
  virtual void guardTemporary(const char* path) { (void)path; }
  // No DOS service: forgets what the host said about earlier failures, so
  // that failureText() tells about the ones that follow.
  virtual void clearFailure() {}
  // No DOS service: what the host said when an operation failed last since
  // clearFailure, in a few words for a message, UTF-8, German unless
  // English messages are set ("Datenträger voll"); nullptr when nothing
  // failed or the platform cannot tell.
  virtual const char* failureText() { return nullptr; }
  // 36h for drive n (0 = current).
  virtual int diskSpace(int drive, DiskSpace* out) = 0;
  // No DOS service: whether directory `path` is where another file system is
  // mounted (a file system other than its parent's, or a mount of part of one,
  // such as a bind mount). Walks that delete or add up sizes do not enter
  // such a directory. false for anything else, also when it cannot be told
  // (then entering it fails as well). Touches the disk, raises no critical
  // error.
  virtual bool isMountPoint(const char* path) = 0;
  // No DOS service: a hint that the walks from now on pass every directory
  // once (a scan that builds a tree, a file search), so that what the
  // platform read of a directory need not be kept once the walk has left it
  // and memory grows with the depth of a walk, not with the size of the disk.
  // true (the default) keeps what was read, for walks that come back.
  virtual void keepListings(bool keep) { (void)keep; }
  // No DOS service: the stamp of directory `path` (its drive's root too).
  // A time too close to the host's clock to tell a change made in the same
  // moment is given as DirStamp::kUnsettled, so that a later comparison
  // reads the directory again. 0, dosPathNotFound when the path names no
  // directory, or a DOS error; device errors go to the critical-error
  // handler.
  virtual int changeStamp(const char* path, DirStamp* out) = 0;

  // --- Directories by host name (no DOS service) ---------------------------

  // For walks that know the host names along their way (a refresh of a
  // stored tree): a directory is opened inside the open one above it by its
  // host name (findHostName's form) and its stamp taken there, so that no
  // DOS name is looked up and no listing read but those searched. A handle
  // (>= 0) names, until closeDirectory, the directory found under its name
  // once it is searched or has a child opened, wherever that moves then
  // (before, the platform may look the name up again, so a directory moved
  // away meanwhile is not found). Results as for changeStamp: 0, dosPathNotFound when the
  // name holds no directory (gone, a file, a link), or a DOS error; device
  // errors go to the critical-error handler.
  //
  // Opens directory `path` (a DOS path; a drive's root too) into *handle.
  virtual int openDirectory(const char* path, DirStamp* stamp, int* handle) = 0;
  // Opens directory `hostName` inside open directory `parent`. Without
  // `stamp` (nullptr) the platform may look nothing up before the handle
  // is used: a name that holds no directory then fails there.
  virtual int openChild(int parent, const char* hostName, DirStamp* stamp, int* handle) = 0;
  // The stamp of directory `hostName` inside `parent`, without opening it.
  virtual int childStamp(int parent, const char* hostName, DirStamp* out) = 0;
  // findFirst of every entry ("*.*") of open directory `dir`, "." and ".."
  // first below a drive's root; findNext, findHostName, findStamp and
  // findClose go on from there.
  virtual int findFirstIn(int dir, uint8_t attributes, FindData* data, FindDetail detail) = 0;
  // Harmless on -1.
  virtual void closeDirectory(int handle) = 0;
  // The stamps of many directories below open directory `base` at once, as
  // a tree lists them in pre-order: entry k is directory `hostNames[k]`
  // inside the entry of depth depths[k] - 1 that comes last before it (for
  // depth 1, `base` itself). results[k] as childStamp answers for it
  // (dosPathNotFound too when the entry above it is no directory), but
  // without asking the critical-error handler: a caller that must know
  // asks again one by one. The platform may take them on several threads.
  virtual void childStamps(int base, uint32_t n, const uint8_t* depths, const char* const* hostNames, DirStamp* out,
                           int* results);

  // --- File contents --------------------------------------------------------

  // Opens a file or device ("PRN", "LPT1", "NUL", "CON"; the printer pipes to
  // the system's print spooler). Returns a handle >= 0, or -1 and the DOS error
  // in `*error` when it is given. Bytes pass unchanged (files keep CP437).
  virtual int openFile(const char* path, FileMode mode, int* error = nullptr) = 0;
  // Bytes read (0 at the end), or -1 on an error.
  virtual long readFile(int handle, void* buffer, size_t size) = 0;
  // Bytes written (all of them unless an error happened), or -1.
  virtual long writeFile(int handle, const void* buffer, size_t size) = 0;
  // 0, or the DOS error of the final write-back.
  virtual int closeFile(int handle) = 0;

  // --- Keyboard, console, date, environment ---------------------------------

  // 0Bh: a key is waiting (never blocks; false at the end of input). Meant
  // to be called after every step of long work: a host platform may ask the
  // keyboard only every few milliseconds (a key typed is then seen a moment
  // later) and shows output written meanwhile on a terminal.
  virtual bool keyWaiting() = 0;
  // 08h: reads one key byte without echo, waiting for it; an extended key
  // arrives as 0 followed by its scan code. At the end of input: 27 (Esc).
  virtual int readKey() = 0;
  // A whole key through readKey: the character, or for an extended key (0,
  // then its scan code) the scan code in the high byte and 0 in the low
  // byte, so that the scan code is never taken for a key of its own. A 0
  // with no scan code waiting is 0.
  uint16_t readWholeKey();
  // From now on the keyboard leaves the terminal's modes as they are (no
  // raw mode: on a terminal, keys then arrive once their line is entered),
  // for runs that must not touch the terminal. No DOS service.
  virtual void keepTerminalModes() {}
  // Standard output. `text` is CP437; it appears in UTF-8.
  virtual void writeOutput(const char* text, size_t size) = 0;
  void writeOutput(const char* text);
  virtual void flushOutput() = 0;
  // Progress on standard output that the next progress text replaces (a
  // line ending in "\r", such as the name of the directory a scan reads):
  // written and flushed, except that a host terminal is given the newest
  // one at most every few tens of milliseconds, since a write per
  // directory would cost more than reading it. No DOS service.
  virtual void writeProgress(const char* text, size_t size) {
    writeOutput(text, size);
    flushOutput();
  }
  // Flushes standard output and, where it is not the terminal, closes it:
  // the error number of the first write or of the close that failed, or 0.
  // Called once, as a program's very last output step; what is written
  // after it is dropped. No DOS service (DOS reports no such failure).
  virtual int finishOutput() {
    flushOutput();
    return 0;
  }
  // A write to standard output has failed (a full disk, a reader gone):
  // nothing written from now on arrives. No DOS service.
  virtual bool outputFailed() { return false; }
  // Host text (host names and paths, bytes as the host has them, UTF-8 as
  // a rule) on standard output, passed unchanged. No DOS service.
  virtual void writeHostText(const char* text, size_t size) { writeOutput(text, size); }
  // 4400h on handle 1 (device information, bits 7 and 1): standard output is
  // the console, a terminal, rather than a file or a pipe.
  virtual bool outputIsConsole() = 0;
  // A prompt written to standard output that is not the terminal (a file, a
  // pipe) is not seen while its key is waited for: this shows `text` (CP437)
  // on the terminal as well, on standard error where that is one, and
  // nullptr takes it away again. Nothing where standard output is the
  // terminal. No DOS service.
  virtual void showPrompt(const char* text) { (void)text; }
  // 2Ah.
  virtual DosDate today() = 0;
  // The environment variable's value, or nullptr.
  virtual const char* environment(const char* name) = 0;

  // The directory (DOS form, ending in "\") where drive `letter`'s tree file
  // belongs unless options say otherwise: the drive's root, or a directory
  // the platform keeps such files in (POSIX without DOSDRIVES: the user's
  // state directory, made when missing). Static buffer, overwritten by the
  // next call.
  virtual const char* treeFileHome(char letter);

  // Whether the current directory of the current drive can be entered by
  // the user's shell: it exists, and it and every directory above it allow
  // entering (POSIX: search permission; a change of directory here may
  // succeed without it). No DOS service: on DOS every directory can be.
  virtual bool currentDirectoryEnterable() = 0;
  // Hands a directory to the calling shell at exit (KIV_CWD_FILE on POSIX),
  // never one that cannot be entered (the shell then stays where it is):
  // the current directory of the current drive, after a choice; the
  // directory the process was started in, when the run chose none (Esc,
  // help, no match), so that a file used before never keeps an older
  // answer. False, after one line on standard error, when the hand-off
  // could not be written.
  virtual bool publishCurrentDirectory() = 0;
  virtual bool publishStartDirectory() = 0;

  // The language of the few messages the platform prints itself (the hint
  // that the shell function is missing, a refused hand-off file): German
  // unless set.
  void setEnglishMessages(bool english) { englishMessages_ = english; }
  bool englishMessages() const { return englishMessages_; }

  // --- Host paths (no DOS service) -----------------------------------------

  // A directory the user named by its host path ("/home/ann/src", "./x",
  // "../y", "~/src", ".", ".."; a relative one from the directory the
  // process started in, "~" the home directory). 1 when it lies in a
  // mapped drive, with its DOS path in `out` (room for 260 bytes); 2 when it is a
  // directory outside every drive; 3 when it lies in a mapped drive deeper
  // than the DOS view holds (more than 32 names or 259 characters in DOS
  // form); 4 when it lies in a mapped drive below a directory the process
  // may not read, so that the DOS view cannot name it; 0 when there is no
  // such directory.
  // Touches the disk, raises no critical error.
  virtual int locateHostDirectory(const char* text, char* out);
  // The host path of DOS directory `dosPath` ("C:\DOCUME~1\" is
  // "/home/ann/Documents"; a drive's root is its mapped directory) into
  // `out` of `size` bytes: 0, or a DOS error (dosPathNotFound; dosOutOfMemory
  // when it does not fit). Raises no critical error.
  virtual int hostPathOf(const char* dosPath, char* out, size_t size);
  // Makes directory `hostName` (any bytes but "/" and NUL, as the host
  // takes them, up to 255) in DOS directory `dosDirectory` (which may end
  // in "\"); its DOS name follows from the platform's alias rule, and
  // findHostName gives `hostName` for it. 0, or a DOS error: dosAccessDenied
  // when the name exists or the host refuses it, dosPathNotFound for a
  // directory that is not there or a new one deeper than DOS paths go.
  virtual int makeHostDirectory(const char* dosDirectory, const char* hostName);
  // Renames entry `dosPath` to host name `hostName` in its own directory,
  // its DOS name following as above. dosAccessDenied also for the root and
  // for a directory that is a drive's current directory or holds one.
  virtual int renameToHostName(const char* dosPath, const char* hostName);
  // Hands that directory, one outside every drive, to the calling shell as
  // publishCurrentDirectory does. False, after one line on standard error,
  // when the hand-off could not be written.
  virtual bool publishHostDirectory(const char* text);

  // --- Critical errors -------------------------------------------------------

  // 25h for INT 24h. nullptr restores the default (fail without asking).
  void setCriticalErrorHandler(CriticalErrorHandler handler) { handler_ = handler; }
  CriticalErrorHandler criticalErrorHandler() const { return handler_; }

 protected:
  // For implementations: reports a device error on drive n (1 = A) to the
  // handler (fail without one). True means retry the operation; false means
  // fail it with dosCriticalFail.
  bool raiseCriticalError(int drive, bool write, int area, int code);

 private:
  CriticalErrorHandler handler_ = nullptr;
  bool englishMessages_ = false;
};

// The process's platform. Requires: setPlatform was called.
Platform& platform();
// Installs `p` (not owned) and returns the previous one.
Platform* setPlatform(Platform* p);
