/*
 * Drives BlockArray through its public calls and checks both the results and the fields behind
 * them, such as the shifts and the block table. Contents are compared with a std::vector that
 * undergoes the same edits, or with bytes computed anew from the position. Comparison functions
 * further down replace the default one, to tell equal elements apart or to watch the sort at work.
 * Each test creates and destroys its own array, so order does not matter; only FirstCompare keeps
 * static state, which its test sets again before each sort.
 */
#include "foundation/block_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Record = std::array<uint8_t, 22>;

// The id goes in high byte first, so byte-wise order equals numeric order: 300 gives 1, 44 and
// sorts after 255, which gives 0, 255. The other bytes depend on the id too, so a record copied
// only in part shows up.
Record recordOf(uint16_t id) {
  Record r{};
  r[0] = static_cast<uint8_t>(id >> 8);
  r[1] = static_cast<uint8_t>(id);
  for (size_t k = 2; k < r.size(); ++k) r[k] = static_cast<uint8_t>(id * 7 + k);
  return r;
}

// The bytes of every position, for comparing an array with a model.
std::vector<std::vector<uint8_t>> contents(BlockArray* a) {
  std::vector<std::vector<uint8_t>> out;
  // The counter is 16 bits wide, so the array must hold fewer than 65,536 records. Reading through
  // element() allocates blocks not yet touched but leaves `count` alone.
  for (uint16_t i = 0, n = a->count; i < n; ++i) {
    auto* p = static_cast<uint8_t*>(a->element(i));
    out.emplace_back(p, p + a->elementSize);
  }
  return out;
}

int allocatedBlocks(const BlockArray* a) {
  int n = 0;
  // The table can grow, so its size is taken from `tableShift` at each call.
  for (uint32_t b = 0; b < (1u << a->tableShift); ++b) n += a->blocks[b] != nullptr;
  return n;
}

TEST(BlockArray, GeometryFollowsTheSizeClasses) {
  struct Row {
    uint16_t size;
    int blockShift, tableShift;
  };
  // Sizes stand on both sides of each change of class, such as 15 and 16. For 22 bytes, shifts 8
  // and 7 mean 256 elements a block and 128 table entries, together 32,768 positions before the
  // table must grow.
  const Row rows[] = {
      {1, 9, 6},    {15, 9, 6},    {16, 8, 7},    {22, 8, 7},    {31, 8, 7},    {32, 7, 7},    {63, 7, 7},
      {64, 6, 7},   {127, 6, 7},   {128, 6, 6},   {255, 6, 6},   {256, 5, 6},   {511, 5, 6},   {512, 4, 6},
      {1023, 4, 6}, {1024, 3, 6},  {2047, 3, 6},  {2048, 2, 6},  {4095, 2, 6},  {4096, 2, 5},  {8191, 2, 5},
      {8192, 1, 5}, {16383, 1, 5}, {16384, 0, 5}, {32767, 0, 5}, {32768, 0, 4}, {40000, 0, 4}, {65535, 0, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    BlockArray* a = BlockArray::create(r.size);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->elementSize, r.size);
    EXPECT_EQ(a->blockShift, r.blockShift);
    EXPECT_EQ(a->tableShift, r.tableShift);
    EXPECT_EQ(a->blockMask, (1u << r.blockShift) - 1);
    EXPECT_EQ(a->capacity(), BlockArray::kMaxRecords);
    EXPECT_LE(uint32_t{1} << (a->tableShift + a->blockShift), 32768u);  // the first table
    // The tightest row is 65,535 bytes at one element a block, which just fits.
    EXPECT_LT(uint32_t{r.size} << a->blockShift, 65536u);
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(a->lastCompare, 1);
    EXPECT_EQ(a->compare, &compareBytes);
    EXPECT_EQ(allocatedBlocks(a), 0);
    BlockArray::destroy(a);
  }
  BlockArray::destroy(nullptr);
}

TEST(BlockArray, BlocksAreAllocatedOnFirstTouchAndReleasedByClear) {
  BlockArray* a = BlockArray::create(22);
  ASSERT_NE(a, nullptr);
  // Reading past the end appends: count becomes i + 1, only i's block exists.
  void* p = a->element(300);
  EXPECT_EQ(a->count, 301);
  EXPECT_EQ(allocatedBlocks(a), 1);
  EXPECT_NE(a->blocks[1], nullptr);
  // 300 >> 8 is block 1 and 300 & 255 is 44, so the address lies 968 bytes into that block.
  EXPECT_EQ(p, a->blocks[1] + (300 - 256) * 22);
  EXPECT_EQ(a->element(300), p);  // positions do not move

  // The argument is worked out before the call: 301 + 5 = 306, and appending there makes the count
  // 307. Position 306 is still in block 1.
  a->element(a->count + 5);
  EXPECT_EQ(a->count, 307);

  // insertAt past the end shifts nothing.
  Record r = recordOf(7);
  // This touches block 0 for the first time. Position 400 below falls in block 1 again, which is
  // why two blocks are expected later.
  a->put(0, r.data());
  Record s = recordOf(9);
  EXPECT_EQ(a->insertAt(400, s.data()), 400);
  EXPECT_EQ(a->count, 401);
  EXPECT_EQ(std::memcmp(a->element(0), r.data(), 22), 0);
  EXPECT_EQ(std::memcmp(a->element(400), s.data(), 22), 0);

  a->removeLast();
  EXPECT_EQ(a->count, 400);
  EXPECT_EQ(allocatedBlocks(a), 2);  // removing never releases

  a->clear();
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(allocatedBlocks(a), 0);
  EXPECT_EQ(a->blockShift, 8);
  // On an empty array the unsigned count must stay 0 and not wrap round.
  a->removeLast();
  EXPECT_EQ(a->count, 0);
  BlockArray::destroy(a);
}

TEST(BlockArray, InsertAndRemoveShiftAcrossBlockBoundaries) {
  struct Row {
    uint16_t size;  // 22: 256 a block, 8192: 2 a block, 16384: 1 a block
    uint16_t count;
    uint16_t position;
  };
  // The positions lie at the start, at the end and on either side of a block boundary. With 256
  // records of 22 bytes block 0 is exactly full, so an insertion has to push the last record into
  // a block not allocated before.
  const Row rows[] = {
      {22, 300, 10}, {22, 300, 0},   {22, 300, 255}, {22, 300, 256}, {22, 300, 299},
      {22, 256, 3},  {22, 256, 255}, {22, 255, 0},   {22, 512, 1},   {22, 1, 0},
      {8192, 9, 0},  {8192, 9, 3},   {8192, 8, 5},   {16384, 5, 0},  {16384, 5, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.size << "/" << r.count << "/" << r.position);
    BlockArray* a = BlockArray::create(r.size);
    ASSERT_NE(a, nullptr);
    std::vector<uint8_t> bytes(r.size);
    for (uint16_t i = 0; i < r.count; ++i) {
      std::fill(bytes.begin(), bytes.end(), static_cast<uint8_t>(i * 13 + 1));
      // The first two bytes hold the position, so no two records are alike and any misplaced one
      // is noticed.
      bytes[0] = static_cast<uint8_t>(i >> 8);
      bytes[1] = static_cast<uint8_t>(i);
      a->put(i, bytes.data());
    }
    auto model = contents(a);
    auto original = model;

    std::vector<uint8_t> marker(r.size, 0xEE);
    EXPECT_EQ(a->insertAt(r.position, marker.data()), r.position);
    model.insert(model.begin() + r.position, marker);
    EXPECT_EQ(contents(a), model);

    // Without a source the position keeps its old bytes (now also one up).
    a->insertAt(r.position, nullptr);
    // The marker now stands at the position and one above it. std::vector allows the inserted
    // value to be one of its own elements.
    model.insert(model.begin() + r.position, model[r.position]);
    EXPECT_EQ(contents(a), model);

    // Both markers go by removing the same position twice, as the second one moves down into it.
    a->removeAt(r.position);
    a->removeAt(r.position);
    EXPECT_EQ(contents(a), original);

    a->removeAt(r.count);  // past the end: ignored
    EXPECT_EQ(a->count, r.count);
    BlockArray::destroy(a);
  }
}

TEST(BlockArray, ThreeHundredRecordsMoveOverTheBoundaryAndBack) {
  BlockArray* a = BlockArray::create(22);
  ASSERT_NE(a, nullptr);
  for (uint16_t i = 0; i < 300; ++i) a->put(i, recordOf(i).data());
  Record x = recordOf(999);
  a->insertAt(10, x.data());
  EXPECT_EQ(a->count, 301);
  // Record 255 was the last of block 0; the insertion carried it into the first place of block 1.
  EXPECT_EQ(std::memcmp(a->element(256), recordOf(255).data(), 22), 0);
  EXPECT_EQ(std::memcmp(a->element(10), x.data(), 22), 0);
  a->removeAt(10);
  EXPECT_EQ(a->count, 300);
  for (uint16_t i = 0; i < 300; ++i) ASSERT_EQ(std::memcmp(a->element(i), recordOf(i).data(), 22), 0) << i;
  BlockArray::destroy(a);
}

TEST(BlockArray, ShiftingThroughUntouchedBlocksIsSafe) {
  // element(600) makes 601 positions but allocates only the block of 600.
  BlockArray* a = BlockArray::create(22);
  ASSERT_NE(a, nullptr);
  Record r = recordOf(600);
  a->put(600, r.data());
  // Position 600 is in block 2, so blocks 0 and 1 are still null here. The shift has to allocate
  // them before it can move bytes through them.
  a->removeAt(0);
  EXPECT_EQ(a->count, 600);
  EXPECT_EQ(std::memcmp(a->element(599), r.data(), 22), 0);
  a->insertAt(0, r.data());
  EXPECT_EQ(a->count, 601);
  EXPECT_EQ(std::memcmp(a->element(600), r.data(), 22), 0);
  BlockArray::destroy(a);
}

// The real limit, with 1-byte records (4 MiB): the table grows from its first
// 64 entries to the 8,192 that cover 4,194,304 places, positions past 16 bits
// keep their bytes, and nothing goes past the last place.
TEST(BlockArray, HoldsFourMillionRecordsAndNothingPast) {
  BlockArray* a = BlockArray::create(1);
  ASSERT_NE(a, nullptr);
  const uint32_t n = BlockArray::kMaxRecords;
  ASSERT_EQ(a->capacity(), n);
  for (uint32_t i = 0; i < n; ++i) {
    // i * 7 alone repeats every 256 positions, so a position cut to 16 bits would go unnoticed.
    // Adding i >> 16 gives positions 65,536 apart different bytes.
    auto v = static_cast<uint8_t>(i * 7 + (i >> 16));
    ASSERT_NE(a->put(i, &v), nullptr) << i;
  }
  EXPECT_EQ(a->count, n);
  // One-byte records lie 512 to a block, and 4,194,304 / 512 = 8,192 = 2^13 entries.
  EXPECT_EQ(a->tableShift, 13);
  EXPECT_EQ(a->element(n), nullptr);
  EXPECT_EQ(a->count, n);
  uint8_t extra = 1;
  // Position 5 is valid, but the array is full; the loop below shows that no record moved.
  a->insertAt(5, &extra);
  EXPECT_EQ(a->count, n);
  bool same = true;
  for (uint32_t i = 0; i < n && same; ++i)
    same = *static_cast<uint8_t*>(a->element(i)) == static_cast<uint8_t>(i * 7 + (i >> 16));
  EXPECT_TRUE(same);
  // Removing near the start moves every later record down across 8,191
  // block boundaries; an insertion at the same place moves them back.
  a->removeAt(3);
  EXPECT_EQ(a->count, n - 1);
  // The last record, once at n - 1, is now at n - 2 and still carries the value computed from its
  // old position.
  EXPECT_EQ(*static_cast<uint8_t*>(a->element(n - 2)), static_cast<uint8_t>((n - 1) * 7 + ((n - 1) >> 16)));
  uint8_t three = static_cast<uint8_t>(3 * 7);
  a->insertAt(3, &three);
  EXPECT_EQ(a->count, n);
  // `same` carries over from the first loop, so an earlier mismatch skips this pass and fails the
  // check again.
  for (uint32_t i = 0; i < n && same; ++i)
    same = *static_cast<uint8_t*>(a->element(i)) == static_cast<uint8_t>(i * 7 + (i >> 16));
  EXPECT_TRUE(same);
  BlockArray::destroy(a);
}

// A lowered limit (owners may lower it) guards the same way.
TEST(BlockArray, NothingIsWrittenPastTheCapacity) {
  BlockArray* a = BlockArray::create(16384);  // 1 a block
  ASSERT_NE(a, nullptr);
  // At one element a block the first table has 32 entries, so this limit equals what that table
  // covers. Position 32 must be refused rather than make the table grow.
  a->limit = 32;
  ASSERT_EQ(a->capacity(), 32u);
  std::vector<uint8_t> bytes(16384);
  for (uint16_t i = 0; i < 32; ++i) {
    bytes[0] = static_cast<uint8_t>(i);
    a->put(i, bytes.data());
  }
  EXPECT_EQ(a->element(32), nullptr);
  EXPECT_EQ(a->count, 32);
  a->insertAt(0, bytes.data());
  EXPECT_EQ(a->count, 32);
  // Had the refused insertion shifted anything, the last position would hold 30, moved up from
  // position 30.
  EXPECT_EQ(static_cast<uint8_t*>(a->element(31))[0], 31);
  BlockArray::destroy(a);
}

// Two-byte records ordered by their first byte only, so that equal elements
// can still be told apart by the second.
int compareKey(const void* a, const void* b, const BlockArray*) {
  // Both bytes are promoted to int, so the difference stays within -255 to 255 and cannot wrap.
  return *static_cast<const uint8_t*>(a) - *static_cast<const uint8_t*>(b);
}

int sign(int v) { return (v > 0) - (v < 0); }

TEST(BlockArray, SearchAndInsertSorted) {
  struct Row {
    uint8_t key;
    uint16_t position;
    int lastCompare;  // sign
    uint16_t inserted;
  };
  // The elements are 10, 20, 20, 20, 30. Key 20 finds the first equal element at 1 and is inserted
  // there. Key 25 stops at 3, the last 20, with a positive `lastCompare`, so it goes in at 4. Only
  // key 5 gives a negative sign, at position 0.
  const Row rows[] = {
      {5, 0, -1, 0}, {10, 0, 0, 0}, {15, 0, 1, 1}, {20, 1, 0, 1}, {25, 3, 1, 4}, {30, 4, 0, 4}, {35, 4, 1, 5},
  };
  const uint8_t keys[] = {10, 20, 20, 20, 30};
  for (const Row& r : rows) {
    SCOPED_TRACE(int{r.key});
    BlockArray* a = BlockArray::create(2);
    ASSERT_NE(a, nullptr);
    a->compare = compareKey;
    for (uint16_t i = 0; i < 5; ++i) {
      const uint8_t e[2] = {keys[i], static_cast<uint8_t>(i)};
      a->put(i, e);
    }
    // The second byte marks the new record, since the existing ones hold 0 to 4 there.
    const uint8_t key[2] = {r.key, 0xAA};
    EXPECT_EQ(a->search(key), r.position);
    EXPECT_EQ(sign(a->lastCompare), r.lastCompare);
    EXPECT_EQ(a->insertSorted(key), r.inserted);
    EXPECT_EQ(a->count, 6);
    auto* at = static_cast<uint8_t*>(a->element(r.inserted));
    EXPECT_EQ(at[0], r.key);
    EXPECT_EQ(at[1], 0xAA);  // before the elements equal to it
    for (uint16_t i = 1; i < 6; ++i) EXPECT_LE(compareKey(a->element(i - 1), a->element(i), a), 0);
    BlockArray::destroy(a);
  }
}

TEST(BlockArray, SearchEdgeCases) {
  BlockArray* a = BlockArray::create(2);
  ASSERT_NE(a, nullptr);
  a->compare = compareKey;
  const uint8_t key[2] = {7, 1};
  // A new array already has 1 here, so it is set to 0 to prove that the search itself writes the
  // 1.
  a->lastCompare = 0;
  EXPECT_EQ(a->search(key), 0);
  EXPECT_EQ(a->lastCompare, 1);
  EXPECT_EQ(a->insertSorted(nullptr), BlockArray::kNoPosition);
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(a->insertSorted(key), 0);  // an empty array takes the key at 0
  EXPECT_EQ(a->count, 1);

  // A run of equal elements spanning a block boundary: the first one is found.
  a->clear();
  // The 7s fill positions 100 to 1099. At 512 records a block they cross the boundaries at 512 and
  // 1024, and a search that stopped at any match would end inside the run.
  for (uint16_t i = 0; i < 1200; ++i) {
    const uint8_t e[2] = {static_cast<uint8_t>(i < 100 ? 1 : i < 1100 ? 7 : 9), 0};
    a->put(i, e);
  }
  EXPECT_EQ(a->search(key), 100);
  EXPECT_EQ(a->lastCompare, 0);
  BlockArray::destroy(a);
}

// Only the sign counts, also when it lies above the low 16 bits.
int compareScaled(const void* a, const void* b, const BlockArray*) {
  // The low 16 bits of each result are zero, so cutting it to the 16-bit `lastCompare` would make
  // every key look found. The largest value, 255 * 65536, still fits in an int.
  return (*static_cast<const uint8_t*>(a) - *static_cast<const uint8_t*>(b)) * 65536;
}

TEST(BlockArray, LastCompareKeepsTheSignOfWideResults) {
  BlockArray* a = BlockArray::create(1);
  ASSERT_NE(a, nullptr);
  a->compare = compareScaled;
  for (uint8_t v : {10, 20, 30}) a->insertSorted(&v);
  const uint8_t bigger = 25, smaller = 5;
  EXPECT_EQ(a->search(&bigger), 1);
  EXPECT_GT(a->lastCompare, 0);
  EXPECT_EQ(a->search(&smaller), 0);
  EXPECT_LT(a->lastCompare, 0);
  EXPECT_EQ(a->insertSorted(&bigger), 2);
  BlockArray::destroy(a);
}

std::vector<Record> pattern(const char* kind, int n, std::mt19937& rng) {
  std::vector<Record> v(n);
  for (int i = 0; i < n; ++i) {
    uint16_t id = 0;
    // The + 2 keeps the divisor above zero for small n and leaves at least two possible ids; 100
    // records draw from 27.
    if (!std::strcmp(kind, "random")) id = static_cast<uint16_t>(rng() % (n / 4 + 2));  // with duplicates
    if (!std::strcmp(kind, "sorted")) id = static_cast<uint16_t>(i);
    if (!std::strcmp(kind, "reversed")) id = static_cast<uint16_t>(n - i);
    if (!std::strcmp(kind, "equal")) id = 42;
    // Rises to the middle and falls again: for n = 8 the ids are 0 1 2 3 4 3 2 1.
    if (!std::strcmp(kind, "organ")) id = static_cast<uint16_t>(i < n / 2 ? i : n - i);
    if (!std::strcmp(kind, "sawtooth")) id = static_cast<uint16_t>(i % 9);
    v[i] = recordOf(id);
  }
  return v;
}

TEST(BlockArray, SortMatchesStdSort) {
  std::mt19937 rng(1234);
  for (const char* kind : {"random", "sorted", "reversed", "equal", "organ", "sawtooth"}) {
    // The sizes surround the switch between insertion sort and partitioning at 8, the block
    // boundary at 256 and the 32,768 positions of the first table; 70,000 needs positions wider
    // than 16 bits.
    for (int n : {0, 1, 2, 7, 8, 9, 16, 100, 255, 256, 257, 1000, 32768, 70000}) {
      SCOPED_TRACE(::testing::Message() << kind << " " << n);
      auto model = pattern(kind, n, rng);
      BlockArray* a = BlockArray::create(22);
      ASSERT_NE(a, nullptr);
      for (int i = 0; i < n; ++i) a->put(static_cast<uint32_t>(i), model[i].data());
      a->sort();
      // std::array compares its unsigned bytes in order, as the array's default comparison does.
      // Equal records are identical in every byte, so an unstable sort still has only one right
      // result.
      std::sort(model.begin(), model.end());
      ASSERT_EQ(a->count, static_cast<uint32_t>(n));
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(std::memcmp(a->element(static_cast<uint32_t>(i)), model[i].data(), 22), 0) << i;
      BlockArray::destroy(a);
    }
  }
}

// Records the positions of the first comparison a sort makes.
struct FirstCompare {
  // The state is static because `compare` is a plain function pointer and cannot carry an object.
  static inline BlockArray* array;
  static inline int first, second;
  static int position(const void* p) {
    // Matches by address, so a pointer to a copy outside the array gives -1.
    for (uint16_t i = 0; i < array->count; ++i)
      if (array->element(i) == p) return i;
    return -1;
  }
  static int compare(const void* a, const void* b, const BlockArray* arr) {
    // A negative `first` means nothing is recorded yet; later comparisons leave the pair alone.
    if (first < 0) {
      first = position(a);
      second = position(b);
    }
    return compareBytes(a, b, arr);
  }
};

TEST(BlockArray, SevenElementsAreInsertionSortedEightArePartitioned) {
  struct Row {
    uint8_t n;
    int first, second;  // positions of the first comparison
  };
  // Insertion starts with positions 0 and 1; a partition with the median of
  // three, lo + 1 against hi - 1.
  const Row rows[] = {{7, 0, 1}, {8, 1, 7}, {9, 1, 8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int{r.n});
    BlockArray* a = BlockArray::create(1);
    ASSERT_NE(a, nullptr);
    for (uint8_t i = 0; i < r.n; ++i) {
      // Values fall from n to 1, so the sort has to move records and must leave i + 1 at position
      // i.
      uint8_t v = static_cast<uint8_t>(r.n - i);
      a->put(i, &v);
    }
    FirstCompare::array = a;
    // Without this reset the pair from the previous row would remain. `array` must also be set
    // before sorting, because the first comparison scans it.
    FirstCompare::first = -1;
    a->compare = FirstCompare::compare;
    a->sort();
    EXPECT_EQ(FirstCompare::first, r.first);
    EXPECT_EQ(FirstCompare::second, r.second);
    for (uint8_t i = 0; i < r.n; ++i) EXPECT_EQ(*static_cast<uint8_t*>(a->element(i)), i + 1);
    BlockArray::destroy(a);
  }
}

}  // namespace
