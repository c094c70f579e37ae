// DirWalker: the depth-first directory iterator of kiv.
//
// The caller drives it: call `next` in a loop and look at `current` after
// each call; the walker never calls back. It walks by moving the process
// itself (through its PathBuf) and reads each directory completely into
// memory when it enters it (one BlockArray of DirEntry per level), so changes
// on disk during the walk (deleting files, removing reported directories)
// never disturb it. See dir_walker.cc for the states.
//
// Listings are streamed: an unsorted listing is held `chunk` entries at a
// time (plus, without reportDirs, the directories that follow the last file
// at hand), with the level's platform search kept open while the walk is
// below it, so a directory of any size is walked whole in bounded memory. A
// sorted listing is read whole (at most the 4,194,304 entries a BlockArray
// holds; the rest of a larger host directory is dropped).
//
// Limits: 32 levels (a directory at level 31 is reported but not entered,
// like one that cannot be entered). Level arrays are created on first use
// and reused until `destroy`; a walk given up in the middle keeps up to one
// platform search per level open until the next `start` or `destroy`.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/block_array.h"
#include "foundation/path_buf.h"
#include "platform/platform.h"

struct EmptyDirs;

// Walker marks in DirEntry::attributes, besides the platform's bits.
enum : uint8_t {
  firstInListing = 0x80,
  lastInListing = 0x40,
};

#pragma pack(push, 1)
struct DirEntry {  // 22 bytes
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];
  uint8_t attributes;
};
#pragma pack(pop)
static_assert(sizeof(DirEntry) == 22);

// A listed entry as a level keeps it: the entry, and where its host name
// (Platform::findHostName) lies in the level's host-name text; 0 when it is
// the DOS name itself, else its offset + 1.
#pragma pack(push, 1)
struct WalkEntry {
  DirEntry entry;
  uint32_t host;
};
#pragma pack(pop)

// Whether the directory a search has just returned in `entry` matches one
// of `patterns` (DirWalker::skipPatterns), by its DOS name or its host name.
bool matchesSkipPatterns(const char* patterns, const FindData* entry);

// Byte-wise comparison of the two `name` fields.
int compareEntryNames(const void* a, const void* b, const BlockArray* array);

struct DirWalker {
  static constexpr int kLevels = 32;
  static constexpr uint32_t kChunk = 4096;  // entries of an unsorted listing at hand

  BlockArray* levels[kLevels];  // WalkEntry; created on first use, kept until destroy
  // Per level: the host names of its entries that differ from their DOS
  // names, one after another, each NUL-terminated (malloc'd, grown).
  char* hostText[kLevels];
  uint32_t hostUsed[kLevels];
  uint32_t hostCapacity[kLevels];
  PathBuf* path;         // the directory being walked; also the process's
  bool listFiles;        // default set
  bool reportDirs;       // pre-order report; default clear
  bool reportDirsAfter;  // post-order report; default clear
  bool recurse;          // default set
  bool detail;           // listed files carry time, date and size; default set
  // With detail, listed directories carry their time and date too (default
  // set); clear, they come with 0 and cost no stat on a host disk.
  bool directoryDetail;
  // Stays on the file system of the start directory (default clear): a
  // directory where another one is mounted (Platform::isMountPoint) is not
  // entered, as one that cannot be entered. Set for walks that delete or add
  // up sizes; a tree scan shows mounted directories too.
  bool oneFileSystem;
  // The current entry is such a directory, passed without entering it: set
  // from its pre-order report on (oneFileSystem only). Read-only.
  bool mountPoint;
  bool skip;
  bool sorted;
  uint8_t sortMode;
  int16_t state;  // 1 list, 2 advance, 3 directory, 4 level end, 5 end
  uint32_t positions[kLevels];
  int16_t level;  // level of the directory holding the current entry
  CompareFn compare;
  // Where the walk began, to come back to after a move that went astray.
  int16_t startDrive;
  int16_t startDepth;
  char startNames[kLevels][14];
  uint32_t chunk;  // entries held at a time; kChunk (tests lower it)
  // Directories kept out of the walk, with all they hold: upper-case name
  // patterns with * and ?, separated by ";", matched against the DOS name
  // and the host name (in upper case); nullptr or "" keeps nothing out.
  // Borrowed; default nullptr.
  const char* skipPatterns;
  // Directories found empty (walk/empty_dirs.h), both borrowed, default
  // nullptr. With `noteEmpty` and listFiles, every directory the walk lists
  // and finds holding nothing but "." and ".." is added to it. With
  // `passEmpty`, a directory in it is neither asked about (isMountPoint)
  // nor entered: the walk reports it as it reports a directory it entered
  // and found empty, with `passedOver` set from its pre-order report on.
  EmptyDirs* noteEmpty;
  const EmptyDirs* passEmpty;
  bool passedOver;  // read-only
  // The key (EmptyDirs::keyOf) of each level's directory, and of the
  // current entry when it is a directory; kept only while one of the sets
  // is given.
  uint64_t keys[kLevels];
  uint64_t entryKey;
  bool sawEntry;  // the listing being read holds more than "." and ".."
  // Each level's platform search, every record on an aligned address (the
  // platform fills the 16-bit fields of the packed record through pointers).
  struct LevelSearch {
    alignas(8) FindData data;
  } searches[kLevels];
  // The stamp of the directory listed last (Platform::findStamp; device
  // and inode 0 and the time unsettled when its search gave none) and the
  // number of listings since `start`. A directory is listed right after its
  // pre-order report (the start directory by the first `next`), before
  // anything else is reported: a caller that sees `listings` change after
  // `next` has the stamp of the directory reported before. Read-only.
  DirStamp listedStamp;
  uint32_t listings;
  bool more[kLevels];          // its search has entries not read yet
  uint32_t released[kLevels];  // entries at hand that may be reported
  bool firstMarked[kLevels];   // the listing's firstInListing was given

  static DirWalker* create();
  static void destroy(DirWalker* walker);

  // Begins a walk at `startPath` (nullptr: the current directory). 1/0.
  // Settings stay as they are. After a failed start (the path cannot be
  // resolved or entered) `path` describes the current directory and `next`
  // returns 0: nothing is walked in place of the start directory.
  int start(const char* startPath);
  // 0 = directory order, 1 = sorted by name.
  void setSort(int mode);
  // 1 when standing on an entry to report, 0 when the walk is over (also when
  // a listing cannot be stored for lack of memory). A normal end leaves the
  // process in the start directory. A move that fails (into a subdirectory,
  // or back up) can leave the process in another directory, since every move
  // goes from the root one name at a time: the walker then goes back to the
  // directory of its listing before it goes on, and ends the walk when it
  // cannot, so that nothing is listed, entered or reported as lying in a
  // directory it does not lie in.
  int next();
  // The current entry; valid until the next `next`. `level` is the level of
  // the directory that holds it (0 = the start directory).
  DirEntry* current();
  // The host's own name of the current entry ("Documents" for DOCUME~1;
  // its DOS name when the host has no other); nullptr without one.
  const char* currentHostName();
  // The composed directory holding the current entry (PathBuf::compose).
  const char* directory() const;
};

// A DirWalker owned by its holder: DirWalkerPtr walker = makeDirWalker();
// empty when out of memory.
struct DirWalkerDeleter {
  void operator()(DirWalker* walker) const { DirWalker::destroy(walker); }
};
using DirWalkerPtr = std::unique_ptr<DirWalker, DirWalkerDeleter>;
inline DirWalkerPtr makeDirWalker() { return DirWalkerPtr(DirWalker::create()); }
