// The pieces of the stamp records that the refresh (tree_refresh.cc) and
// the records' own code (tree_stamps.cc) share: keys and checks, the table
// of old records, the stamp file's place and its reading. Internal to tree/.
#ifndef KIV_TREE_STAMP_RECORDS_H
#define KIV_TREE_STAMP_RECORDS_H

#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "tree/dir_tree.h"

namespace stamp_records {

// A directory at this depth or deeper is listed by no scan (the walker's
// 32 levels below the base).
constexpr int kListedBelow = 32;
constexpr uint8_t kListAttributes = attrDirectory | attrHidden | attrSystem | attrReadOnly | attrArchive;
// The start of every hash of names (FNV-1a's offset basis).
constexpr uint64_t kOffset = 0xCBF29CE484222325ull;
constexpr DirStamp kUnknown = {0, 0, DirStamp::kUnsettled};

// The key of the base path's record, and of a child's from its parent's.
uint64_t rootKey(const char* base);
uint64_t childKey(uint64_t parent, const char* name);
// What else decides a scan's children: the sort mode and the skip patterns.
uint64_t settingsOf(const DirTree* tree);
// A record's check from the hash of the children, the stamp and the settings;
// 0 (vouching for nothing) for an unsettled stamp.
uint64_t checkOf(uint64_t children, const DirStamp& s, uint64_t settings);
// A directory's children as a record sees them: each name with its host
// name, so that a record never vouches for a host name the tree got
// elsewhere (a refresh finds the children by their host names).
uint64_t feedChild(uint64_t h, const DirTree* tree, const DirNode* x);

// A growable array of plain records without exceptions.
template <typename T>
struct Grow {
  T* data = nullptr;
  uint32_t count = 0, room = 0;
  Grow() = default;
  Grow(const Grow&) = delete;
  Grow& operator=(const Grow&) = delete;
  ~Grow() { std::free(data); }
  bool push(const T& x) {
    if (count == room) {
      uint32_t more = room ? room * 2 : 64;
      auto* p = static_cast<T*>(std::realloc(data, sizeof(T) * more));
      if (!p) return false;
      data = p;
      room = more;
    }
    data[count++] = x;
    return true;
  }
  T* release() {
    T* p = data;
    data = nullptr;
    count = room = 0;
    return p;
  }
};

// Old records by path, open addressing.
struct StampTable {
  StampRecord* slots = nullptr;
  uint64_t mask = 0;
  StampTable() = default;
  StampTable(const StampTable&) = delete;
  StampTable& operator=(const StampTable&) = delete;
  ~StampTable() { std::free(slots); }
  bool make(uint32_t n) {
    uint64_t size = 64;
    while (size < 2ull * n) size *= 2;
    slots = static_cast<StampRecord*>(std::calloc(size, sizeof(StampRecord)));
    mask = size - 1;
    return slots != nullptr;
  }
  void add(const StampRecord& r) {
    if (!r.pathKey) return;
    for (uint64_t k = r.pathKey & mask;; k = (k + 1) & mask) {
      if (!slots[k].pathKey || slots[k].pathKey == r.pathKey) {
        slots[k] = r;
        return;
      }
    }
  }
  uint64_t find(uint64_t key) const {
    if (!slots) return 0;
    for (uint64_t k = key & mask; slots[k].pathKey; k = (k + 1) & mask)
      if (slots[k].pathKey == key) return slots[k].check;
    return 0;
  }
};

// Reads the stamp file into a table; false (empty table) when there is none
// or it is damaged.
bool readStampFile(const char* path, StampTable* table);
// The stamp file's path beside the tree file of `letter`; false when the
// tree file's name has no stamp file name or the path is too long.
bool stampPath(const char* treeFileDirectory, const DirTree* tree, char letter, char* out);

}  // namespace stamp_records

#endif  // KIV_TREE_STAMP_RECORDS_H
