#include "foundation/block_array.h"

#include <cstdlib>
#include <cstring>
#include <new>

int compareBytes(const void* a, const void* b, const BlockArray* array) {
  return std::memcmp(a, b, array->elementSize);
}

namespace {

// Size classes: elements per block and table entries before normalisation.
struct SizeClass {
  uint32_t below;  // the class holds sizes below this bound
  int16_t blockShift;
  int16_t tableShift;
};

constexpr SizeClass kClasses[] = {
    {16, 9, 7},   {32, 8, 7},   {64, 7, 7},   {128, 6, 7},   {256, 6, 6},   {512, 5, 6},        {1024, 4, 6},
    {2048, 3, 6}, {4096, 2, 6}, {8192, 2, 5}, {16384, 1, 5}, {32768, 0, 5}, {0x7FFFFFFF, 0, 4},
};

// Makes the block table cover table index b, doubling it as often as needed;
// false when the larger table cannot be allocated (the old one then stays).
bool coverBlock(BlockArray* a, uint32_t b) {
  if (b < (uint32_t{1} << a->tableShift)) return true;
  int16_t shift = a->tableShift;
  while (b >= (uint32_t{1} << shift)) ++shift;
  auto* table = static_cast<uint8_t**>(std::calloc(size_t{1} << shift, sizeof(uint8_t*)));
  if (!table) return false;
  std::memcpy(table, a->blocks, (size_t{1} << a->tableShift) * sizeof(uint8_t*));
  std::free(a->blocks);
  a->blocks = table;
  a->tableShift = shift;
  return true;
}

// The block at table index b, allocated when it is still empty; nullptr only
// when that allocation (or the table's growth) fails.
uint8_t* ensureBlock(BlockArray* a, uint32_t b) {
  if (!coverBlock(a, b)) return nullptr;
  uint8_t*& block = a->blocks[b];
  if (!block) block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(a->elementSize) << a->blockShift));
  return block;
}

// Shifting touches every block between two positions, and positions below
// `count` may lie in blocks that were never touched (element(i) far past the
// end allocates only i's block), so all of them are made present first.
bool ensureBlocks(BlockArray* a, uint32_t first, uint32_t last) {
  for (uint32_t b = first; b <= last; ++b)
    if (!ensureBlock(a, b)) return false;
  return true;
}

}  // namespace

BlockArray* BlockArray::create(uint16_t elementSize) {
  auto* a = static_cast<BlockArray*>(std::malloc(sizeof(BlockArray)));
  if (!a) return nullptr;
  a->elementSize = elementSize;
  a->blockShift = 0;
  a->tableShift = 4;
  for (const SizeClass& c : kClasses) {
    if (elementSize < c.below) {
      a->blockShift = c.blockShift;
      a->tableShift = c.tableShift;
      break;
    }
  }
  // Normalise: no block of 64 KiB or more and a first table of at most 8,192
  // entries covering at most 32,768 elements; the table grows from there as
  // the array does, up to `limit`.
  if (a->tableShift > 13) a->tableShift = 13;
  while (static_cast<uint32_t>(elementSize) << a->blockShift >= 65536u && a->blockShift > 0) --a->blockShift;
  while (a->tableShift + a->blockShift >= 16) {
    if (a->tableShift > 3) --a->tableShift;
    if (a->tableShift + a->blockShift >= 16 && a->blockShift > 0) --a->blockShift;
  }
  a->blockMask = static_cast<uint16_t>((1u << a->blockShift) - 1);
  a->blocks = static_cast<uint8_t**>(std::calloc(size_t{1} << a->tableShift, sizeof(uint8_t*)));
  if (!a->blocks) {
    std::free(a);
    return nullptr;
  }
  a->count = 0;
  a->changes = 0;
  a->limit = kMaxRecords;
  a->lastCompare = 1;
  a->compare = compareBytes;
  return a;
}

void BlockArray::destroy(BlockArray* array) {
  if (!array) return;
  array->clear();
  std::free(array->blocks);
  std::free(array);
}

void BlockArray::clear() {
  for (uint32_t b = 0; b < (1u << tableShift); ++b) {
    std::free(blocks[b]);
    blocks[b] = nullptr;
  }
  count = 0;
  ++changes;
}

void* BlockArray::reach(uint32_t i) {
  if (i >= capacity()) return nullptr;  // past the limit
  uint8_t* block = ensureBlock(this, i >> blockShift);
  if (!block) return nullptr;  // count stays: no position was made
  if (i >= count) count = i + 1;
  ++changes;
  return block + static_cast<size_t>(i & blockMask) * elementSize;
}

void* BlockArray::put(uint32_t i, const void* source) {
  void* e = element(i);
  ++changes;
  if (e) std::memcpy(e, source, elementSize);
  return e;
}

uint32_t BlockArray::insertAt(uint32_t i, const void* source) {
  ++changes;
  if (i >= count) {
    if (source)
      put(i, source);
    else
      element(i);
    return i;
  }
  // Shift i ... count-1 up by one, block by block from the last one down.
  uint32_t last = count - 1;
  uint32_t block = last >> blockShift;
  const uint32_t firstBlock = i >> blockShift;
  if (count >= capacity()) return i;                                        // full: the last element has nowhere to go
  if (!ensureBlocks(this, firstBlock, (last + 1) >> blockShift)) return i;  // nothing moved
  ++count;
  if ((last & blockMask) == blockMask) {
    // The last element moves into slot 0 of the next block.
    std::memcpy(blocks[block + 1], blocks[block] + static_cast<size_t>(blockMask) * elementSize, elementSize);
  }
  for (;; --block) {
    uint8_t* base = blocks[block];
    int from = block == firstBlock ? static_cast<int>(i & blockMask) : 0;
    int top = block == (last >> blockShift) ? static_cast<int>(last & blockMask) : blockMask;
    if (top == blockMask) --top;  // the last slot was carried to the next block
    if (top >= from)
      std::memmove(base + static_cast<size_t>(from + 1) * elementSize, base + static_cast<size_t>(from) * elementSize,
                   static_cast<size_t>(top - from + 1) * elementSize);
    if (block > firstBlock) {
      // Carry the previous block's last slot into slot 0 of this one.
      std::memcpy(base, blocks[block - 1] + static_cast<size_t>(blockMask) * elementSize, elementSize);
    }
    if (block == firstBlock) break;
  }
  if (source) std::memcpy(blocks[firstBlock] + static_cast<size_t>(i & blockMask) * elementSize, source, elementSize);
  return i;
}

void BlockArray::removeAt(uint32_t i) {
  if (i >= count) return;
  ++changes;
  uint32_t last = count - 1;
  uint32_t lastBlock = last >> blockShift;
  if (!ensureBlocks(this, i >> blockShift, lastBlock)) return;  // nothing moved
  for (uint32_t block = i >> blockShift; block <= lastBlock; ++block) {
    uint8_t* base = blocks[block];
    int from = block == (i >> blockShift) ? static_cast<int>(i & blockMask) : 0;
    int top = block == lastBlock ? static_cast<int>(last & blockMask) : blockMask;
    if (top > from)
      std::memmove(base + static_cast<size_t>(from) * elementSize, base + static_cast<size_t>(from + 1) * elementSize,
                   static_cast<size_t>(top - from) * elementSize);
    if (block < lastBlock)
      std::memcpy(base + static_cast<size_t>(blockMask) * elementSize, blocks[block + 1], elementSize);
  }
  removeLast();
}

void BlockArray::removeLast() {
  ++changes;
  if (count) --count;
}

void BlockArray::swap(uint32_t a, uint32_t b) {
  if (a == b) return;
  ++changes;
  auto* x = static_cast<uint8_t*>(element(a));
  auto* y = static_cast<uint8_t*>(element(b));
  if (!x || !y) return;
  for (uint16_t k = 0; k < elementSize; ++k) {
    uint8_t t = x[k];
    x[k] = y[k];
    y[k] = t;
  }
}

void BlockArray::sort() {
  auto cmp = [this](uint32_t a, uint32_t b) { return compare(element(a), element(b), this); };
  struct Range {
    uint32_t lo, hi;
  };
  Range stack[40];
  int top = 0;
  uint32_t lo = 0, hi = count;
  for (;;) {
    while (hi - lo > 7) {
      uint32_t l = lo, h = hi;
      swap(l + (h - l) / 2, l);
      if (cmp(l + 1, h - 1) > 0) swap(l + 1, h - 1);
      if (cmp(l, h - 1) > 0) swap(l, h - 1);
      if (cmp(l + 1, l) > 0) swap(l + 1, l);
      uint32_t i = l + 1, j = h - 1;
      for (;;) {
        do ++i;
        while (cmp(i, l) < 0);
        do --j;
        while (cmp(j, l) > 0);
        if (j < i) break;
        swap(i, j);
      }
      swap(l, j);
      // Continue with the smaller part, defer the larger one.
      if (h - i < j - l) {
        stack[top++] = {l, j};
        lo = i;
      } else {
        stack[top++] = {i, h};
        hi = j;
      }
    }
    for (uint32_t k = lo + 1; k < hi; ++k) {
      for (uint32_t m = k - 1; cmp(m, m + 1) > 0; --m) {
        swap(m, m + 1);
        if (m == lo) break;
      }
    }
    if (top == 0) return;
    --top;
    lo = stack[top].lo;
    hi = stack[top].hi;
  }
}

uint32_t BlockArray::search(const void* key) {
  lastCompare = 1;
  if (count == 0) return 0;
  uint32_t lo = 0, hi = count, mid = 0;
  while (lo < hi) {
    mid = (lo + hi) / 2;
    int r = compare(key, element(mid), this);
    lastCompare = static_cast<int16_t>(r < 0 ? -1 : r > 0 ? 1 : 0);
    if (r < 0) hi = mid;
    if (r > 0) lo = mid + 1;
    if (r == 0) break;
  }
  int r = compare(key, element(mid), this);
  lastCompare = static_cast<int16_t>(r < 0 ? -1 : r > 0 ? 1 : 0);
  if (r == 0) {
    while (mid > 0 && compare(key, element(mid - 1), this) == 0) --mid;
    lastCompare = 0;
  } else if (r < 0) {
    while (mid > 0) {
      --mid;
      r = compare(key, element(mid), this);
      lastCompare = static_cast<int16_t>(r < 0 ? -1 : r > 0 ? 1 : 0);
      if (r >= 0) break;
    }
  }
  return mid;
}

uint32_t BlockArray::insertSorted(const void* key) {
  if (!key) return kNoPosition;
  uint32_t i = search(key);
  // An empty array also reports "after position 0"; the key then goes to 0.
  if (lastCompare > 0 && count > 0) {
    ++i;
    while (i < count) {
      int r = compare(key, element(i), this);
      lastCompare = static_cast<int16_t>(r < 0 ? -1 : r > 0 ? 1 : 0);
      if (r <= 0) break;
      ++i;
    }
  }
  return insertAt(i, key);
}
