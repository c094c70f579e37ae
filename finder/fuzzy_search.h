// The fuzzy search: files ranked by a weighted edit distance between a key
// made from the mask and each file's 8.3 name.
//
// The costs make a character the key lacks cheap (insertCost 1) and a key
// character the name lacks expensive (deleteCost 4, substituteCost 3), so a
// name that holds the key with additions ranks before one missing part of it.
//
// A FuzzyContext lives for one run: `hits` is created with it; the key and
// the work area are set up by `prepare` only when fuzzy search is enabled.
// During the walk `record` keeps the `maxHits` closest files seen so far,
// ascending by distance, the later of equal distances first.
#pragma once

#include <cstdint>

#include "foundation/block_array.h"

struct FileWalker;

extern const uint16_t insertCost;
extern const uint16_t deleteCost;
extern const uint16_t substituteCost;

// The distance when no table could be used.
constexpr uint16_t kNoDistance = 0xFFFF;

#pragma pack(push, 1)
struct FuzzyHit {  // 266 bytes: 32 per block, 2,048 in the list at most
  uint16_t distance;
  uint32_t fileLength;
  char fullName[260];  // directory path and name; cut to 259 characters
};
#pragma pack(pop)
static_assert(sizeof(FuzzyHit) == 266);

// Weighted Levenshtein distance, key along the rows, name along the columns,
// bytes compared exactly. `work` (room for `workCells` 16-bit cells) is used
// when the table of (key length + 1) x (name length + 1) cells fits in it;
// otherwise a table is allocated and released for this call. kNoDistance when
// the table would need 32,752 cells or more, or cannot be allocated. Sums
// that would pass 65,535 stay at 65,535.
uint16_t fuzzyDistance(const char* key, const char* name, uint16_t* work = nullptr, uint32_t workCells = 0);

// -1, 0 or 1 as hit a's distance is below, equal to or above b's; reads
// nothing but the two `distance` fields.
int compareHitDistance(const void* a, const void* b, const BlockArray* array);

// The key of a mask: its characters without "*" and "?", a-z upper-cased, at
// most 31 of them (the mask is scanned for 1,000 characters at most). `key`
// has room for 32 bytes. "*.txt" gives ".TXT", "read*.?e" "READ.E".
void makeSearchKey(const char* mask, char* key);

struct FuzzyContext {
  static constexpr int kMaxKey = 31;

  BlockArray* hits;    // FuzzyHit, ascending by distance
  uint16_t* workArea;  // (key length + 2) x 16 cells, or nullptr
  uint32_t workCells;
  uint16_t maxHits;  // hits kept; never more than the list's room allows
  char key[kMaxKey + 1];

  // An empty hit list and no key or work area; nullptr when out of memory.
  static FuzzyContext* create();
  static void destroy(FuzzyContext* context);

  // Builds the key from the walker's (upper-cased) fileMask, allocates the
  // work area (a failure leaves it nullptr, and distances are then computed
  // with a table per file), keeps `count` hits (a count above 2,047 keeps
  // 2,047: the list has room for 2,048 and holds one more while inserting)
  // and makes this context the walker's callback argument.
  void prepare(FileWalker* walker, int16_t count);
  // Ranks the walker's current file (its name only; the stored full name is
  // the walker's path followed by the name). With `withLength` the file's
  // length is completed (FileWalker::completeCurrent) when the file is kept
  // at least for now: a file that drops out at once is never looked at.
  void record(FileWalker& walker, bool withLength = false);
  void releaseWorkArea();
};
