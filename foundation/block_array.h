// BlockArray: the one container of both programs.
//
// A growable array of fixed-size records whose storage is split into equal
// blocks reached through a table of block pointers, so that no block exceeds
// 65,535 bytes; an array holds up to kMaxRecords (4,194,304) records, its
// table growing with it (it starts at the size its geometry gives and doubles
// when a position beyond it is first touched). Blocks are
// allocated when an element in them is first touched and never move until
// `clear` or `destroy`, so the address of a position stays valid while the
// array lives (insertion and removal move contents between positions, so an
// address names a position, not a record).
//
// The array knows its records only by size; order comes from `compare`,
// which the owner may replace at any time. Positions and counts are 32-bit.
// Staying below `capacity()` is the owner's duty; the only guard is that
// element(i) past the capacity gives nullptr, and an insertion into a full
// array does nothing, instead of writing past the block table. Every
// allocation is non-throwing: a block or a table that cannot be had makes the
// access that needed it fail (nullptr, or no change), never the program.
#pragma once

#include <cstddef>
#include <cstdint>

struct BlockArray;

// Negative, zero or positive as `a` (an element or a search key) sorts before,
// equal to or after the element `b`. Only the sign is used.
using CompareFn = int (*)(const void* a, const void* b, const BlockArray* array);

// The default comparison: `elementSize` bytes as unsigned bytes.
int compareBytes(const void* a, const void* b, const BlockArray* array);

struct BlockArray {
  // The most records any array holds.
  static constexpr uint32_t kMaxRecords = uint32_t{1} << 22;
  // insertSorted's result without a key.
  static constexpr uint32_t kNoPosition = 0xFFFFFFFF;

  uint16_t elementSize;
  int16_t tableShift;   // the block table has 2^tableShift entries (grows)
  int16_t blockShift;   // a block holds 2^blockShift elements
  uint16_t blockMask;   // 2^blockShift - 1
  uint32_t count;       // owners read it directly
  uint32_t limit;       // the most elements; kMaxRecords, an owner may lower it
  int16_t lastCompare;  // set by search and insertSorted, see there
  // Counts the calls that write, move or drop elements (clear, put,
  // insertAt, removeAt, removeLast, swap and so sort and insertSorted, and
  // an element() that appends), wrapping; a write through a pointer that
  // element() gave is not counted. Owners that derive data from the
  // elements compare it to see whether that data still holds.
  uint32_t changes;
  CompareFn compare;  // owners may assign it directly
  uint8_t** blocks;   // 2^tableShift pointers, null until first needed

  // A new empty array, or nullptr when memory runs out (nothing then stays
  // allocated). Geometry follows the element size; see block_array.cc.
  static BlockArray* create(uint16_t elementSize);
  // Releases blocks, table and record; nullptr is ignored.
  static void destroy(BlockArray* array);

  // Releases every block and sets `count` to 0; geometry and `compare` stay.
  void clear();
  // Address of position i. Reading past the end appends: `count` becomes
  // i + 1 (positions in between hold whatever their block holds). Allocates
  // the block of i on first use; returns nullptr only when that allocation
  // fails, and `count` then stays as it was.
  void* element(uint32_t i) {
    // Inline for a position the array already holds in an allocated block.
    if (i < count)
      if (uint8_t* block = blocks[i >> blockShift]) return block + static_cast<size_t>(i & blockMask) * elementSize;
    return reach(i);
  }
  // Copies `elementSize` bytes from source into element(i); returns it.
  void* put(uint32_t i, const void* source);
  // Inserts at i, moving i ... count-1 up one place; without a source,
  // position i keeps its old bytes. At or past the end nothing shifts and
  // `count` becomes i + 1. Returns i. When a block the shift needs cannot be
  // allocated nothing moves and `count` stays (the only sign of the failure).
  uint32_t insertAt(uint32_t i, const void* source);
  // Removes position i, moving the later elements down; ignored past the end
  // (and, like insertAt, when a block cannot be allocated).
  void removeAt(uint32_t i);
  // Drops the last element (bytes and blocks stay); ignored when empty.
  void removeLast();
  // In-place iterative quicksort by `compare` (not stable).
  void sort();
  // Binary search of a sorted array. Afterwards `lastCompare` is 0 when found
  // (the result is the first equal element), > 0 when the key belongs after
  // the result, < 0 when it belongs before it (only at position 0). An empty
  // array gives 0 with `lastCompare` 1.
  uint32_t search(const void* key);
  // Inserts a copy of key before the elements equal to it and returns its
  // position; kNoPosition and no change for a null key.
  uint32_t insertSorted(const void* key);
  // Exchanges the bytes of positions a and b.
  void swap(uint32_t a, uint32_t b);

  // The most elements the array can hold (`limit`).
  uint32_t capacity() const { return limit; }

 private:
  // element() for a position past the end or in a block not yet allocated.
  void* reach(uint32_t i);
};
