#include "foundation/string_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Stores a NUL-terminated text as its callers do: length plus one.
int setText(StringList* l, uint16_t i, const char* s) {
  return l->set(i, s, static_cast<uint16_t>(std::strlen(s) + 1));
}

TEST(StringList, LengthLimitsAndEvenSpaces) {
  StringList* l = StringList::create(4);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->capacity, 32);
  EXPECT_EQ(l->startOf(4), 0);

  std::string text253(252, 'x');
  EXPECT_EQ(setText(l, 0, text253.c_str()), 1);  // 253 bytes
  EXPECT_EQ(l->startOf(1), 254);
  EXPECT_EQ(l->capacity, 256);  // grown in steps of 32
  std::string text254(253, 'y');
  EXPECT_EQ(setText(l, 1, text254.c_str()), 0);  // 254 bytes
  EXPECT_EQ(setText(l, 4, "A"), 0);              // no such slot
  EXPECT_EQ(l->startOf(4), 254);

  struct Row {
    uint16_t n;
    uint16_t space;
  };
  for (Row r : {Row{0, 0}, Row{1, 2}, Row{2, 2}, Row{3, 4}, Row{253, 254}}) {
    ASSERT_EQ(l->set(0, text253.c_str(), r.n), 1);
    EXPECT_EQ(l->startOf(1), r.space) << r.n;
  }
  EXPECT_EQ(setText(l, 0, "AB"), 1);
  EXPECT_EQ(l->startOf(1), 4);  // two characters and the NUL take 4 bytes
  EXPECT_STREQ(l->at(0), "AB");
  StringList::destroy(l);
  StringList::destroy(nullptr);
}

TEST(StringList, LaterSlotsMoveWithTheirTextIntact) {
  StringList* l = StringList::create(8);
  ASSERT_NE(l, nullptr);
  const char* names[] = {"ROOT", "DOS", "UTIL", "X", "LONGERNAME", "EXE"};
  for (uint16_t i = 0; i < 6; ++i) ASSERT_EQ(setText(l, i, names[i]), 1);
  auto expectRest = [&] {
    for (uint16_t i = 1; i < 6; ++i) EXPECT_STREQ(l->at(i), names[i]) << i;
  };

  ASSERT_EQ(setText(l, 0, "A MUCH LONGER FIRST SLOT THAN BEFORE"), 1);
  expectRest();
  const uint16_t grown = l->capacity;
  EXPECT_GT(grown, 32);
  EXPECT_EQ(grown % 32, 0);

  ASSERT_EQ(setText(l, 0, "S"), 1);
  expectRest();
  EXPECT_EQ(l->capacity, grown);  // storage never shrinks
  EXPECT_EQ(l->startOf(1), 2);

  // An emptied slot has no bytes: its address is the next slot's text.
  ASSERT_EQ(l->clear(2), 1);
  EXPECT_EQ(l->at(2), l->at(3));
  EXPECT_STREQ(l->at(3), "X");

  l->clearAll();
  EXPECT_EQ(l->startOf(8), 0);
  EXPECT_EQ(l->capacity, grown);
  StringList::destroy(l);
}

TEST(StringList, AFailedGrowthLeavesTheListUnchanged) {
  StringList* l = StringList::create(300);
  ASSERT_NE(l, nullptr);
  std::string big(252, 'z');
  for (uint16_t i = 0; i < 257; ++i) ASSERT_EQ(setText(l, i, big.c_str()), 1) << i;
  EXPECT_EQ(l->startOf(300), 257 * 254);
  EXPECT_EQ(l->capacity, 65280);
  // One more would need 65,536 bytes of storage: refused, nothing changes.
  EXPECT_EQ(setText(l, 257, big.c_str()), 0);
  EXPECT_EQ(l->capacity, 65280);
  EXPECT_EQ(l->lengths[257], 0);
  EXPECT_EQ(l->startOf(300), 257 * 254);
  EXPECT_STREQ(l->at(256), big.c_str());
  // What still fits into the allocated storage is taken.
  EXPECT_EQ(setText(l, 257, "A"), 1);
  EXPECT_STREQ(l->at(257), "A");
  StringList::destroy(l);
}

TEST(StringList, SourceMayBeTheListsOwnStorage) {
  StringList* l = StringList::create(3);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(setText(l, 0, "0123456789ABCDEFGHIJKLMNOPQRS"), 1);  // 30 bytes of 32
  // Copying slot 0 into slot 1 grows (and moves) the storage.
  ASSERT_EQ(l->set(1, l->at(0), 30), 1);
  EXPECT_STREQ(l->at(1), "0123456789ABCDEFGHIJKLMNOPQRS");
  // Copying a later slot into an earlier one moves the source's bytes.
  ASSERT_EQ(setText(l, 2, "TAIL"), 1);
  ASSERT_EQ(l->set(0, l->at(2), 5), 1);
  EXPECT_STREQ(l->at(0), "TAIL");
  EXPECT_STREQ(l->at(2), "TAIL");
  StringList::destroy(l);
}

TEST(StringList, ATextOfTheSameSpaceStaysInPlace) {
  StringList* l = StringList::create(4);
  ASSERT_NE(l, nullptr);
  // Slots of 16 + 14 + 2 bytes fill the 32 bytes of storage exactly.
  ASSERT_EQ(setText(l, 0, "ABCDEFGHIJKLMNO"), 1);
  ASSERT_EQ(setText(l, 1, "0123456789ABC"), 1);
  ASSERT_EQ(setText(l, 2, "Z"), 1);
  ASSERT_EQ(l->capacity, 32);
  const char* storage = l->text;
  struct Row {
    uint16_t slot;
    const char* text;  // of the slot's old space
  };
  for (Row r : {Row{0, "abcdefghijklmn"}, Row{1, "XYZXYZXYZXYZ"}, Row{2, "Q"}, Row{0, "PONMLKJIHGFEDCB"}}) {
    SCOPED_TRACE(r.text);
    std::string before[3] = {l->at(0), l->at(1), l->at(2)};
    before[r.slot] = r.text;
    ASSERT_EQ(setText(l, r.slot, r.text), 1);
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(l->at(i), before[i]) << i;
    EXPECT_EQ(l->text, storage);  // no new storage
    EXPECT_EQ(l->capacity, 32);
  }
  EXPECT_EQ(l->spaceOf(0), 16);
  EXPECT_EQ(l->spaceOf(2), 2);
  EXPECT_EQ(l->spaceOf(3), 0);
  EXPECT_EQ(l->spaceOf(4), 0);  // no such slot
  // A source overlapping the slot itself: its own text moved down by one.
  ASSERT_EQ(l->set(0, l->at(0) + 1, 15), 1);
  EXPECT_STREQ(l->at(0), "ONMLKJIHGFEDCB");
  EXPECT_STREQ(l->at(1), "XYZXYZXYZXYZ");

  // clearFrom empties the tail and leaves the slots below where they are.
  l->clearFrom(1);
  EXPECT_EQ(l->lengths[0], 15);
  EXPECT_EQ(l->lengths[1] + l->lengths[2] + l->lengths[3], 0);
  EXPECT_EQ(l->startOf(4), 16);
  l->clearFrom(4);  // nothing at and above the slot count
  EXPECT_EQ(l->startOf(4), 16);
  StringList::destroy(l);
}

}  // namespace
