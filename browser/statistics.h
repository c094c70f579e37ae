// Directory statistics (F9, F10): one walk over a directory counts its files
// in total and in five classes of names, sorts them by date into 60
// half-month slots, and the result is shown as one message box with the
// drive's used and free space, the class table and a bar chart of the dates.
//
// `DirectoryStatistics` is the pure part: counters filled entry by entry and
// the message text built from them, so both are tested without a disk or a
// screen. `showDirectoryStatistics` is the command around it.
//
// Widths: a file size is 32 bits (the walker's entries), every sum of sizes
// and every disk figure is 64 bits, because today's directories and disks
// hold far more than 4 GiB; the text keeps its columns and only grows when a
// figure needs more digits.
#pragma once

#include <cstddef>
#include <cstdint>

struct AppState;
struct DirEntry;

// Half-month index of a DOS packed date: years since 1980 x 24 + (month - 1)
// x 2, plus 1 from the 16th on. January 1-15 1980 is 0.
int halfMonthOf(uint16_t dosDate);

struct StatRow {
  uint32_t files;
  uint64_t bytes;
  uint64_t allocated;  // sizes rounded up to whole clusters
};

struct DirectoryStatistics {
  static constexpr int kRows = 6;    // all files, programs, documents, temporary, sources, archives
  static constexpr int kSlots = 60;  // half-months, slot 0 the current one
  static constexpr size_t kTextSize = 1500;

  StatRow rows[kRows];
  uint32_t slots[kSlots];
  uint32_t slotMaximum;
  uint32_t outside;  // dated 60 or more half-months back, or in the future
  uint32_t bytesPerSector;
  uint32_t clusterBytes;  // 0 when the drive gave no figures: no rounding
  uint64_t freeBytes;
  uint64_t totalBytes;
  int today;  // half-month index of the current date

  // Every counter and figure 0, `today` set.
  void clear(int todayIndex);
  // Counts one file: its size into every row whose patterns its name
  // matches, its date into a slot or `outside`.
  void addFile(const DirEntry& file);
  // The message text (lines separated by "\n", no "|") into `out`, which has
  // room for `size` bytes; `path` is cut to 60 characters. Returns the
  // length, cut to size - 1 when the text does not fit.
  size_t format(const char* path, bool withSubdirectories, char* out, size_t size, bool english = false) const;
  // The host view's text: format's as host text (UTF-8, lines separated by
  // "\n"), its third line the host path `hostPath`, which keeps its end
  // after "…" when it is wider than 60 cells. Returns the length.
  static constexpr size_t kHostTextSize = 3 * kTextSize + 1024;
  size_t formatHost(const char* hostPath, bool withSubdirectories, char* out, size_t size, bool english = false) const;
};

// The command: walks the directory of app->currentNode (with its
// subdirectories when asked, but not into a directory where another file
// system is mounted, as du -x) in a disk section, showing the scan window
// through the tree's progress callback, and shows the result. A key during
// the walk asks whether to cancel. Changes nothing in the AppState; does
// nothing when the current node is not a node of the tree.
void showDirectoryStatistics(AppState* app, bool withSubdirectories);
