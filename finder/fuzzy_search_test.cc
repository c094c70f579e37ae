#include "finder/fuzzy_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "finder/file_walker.h"

namespace {

struct DistanceCase {
  const char* key;
  const char* name;
  uint16_t expected;
};

const DistanceCase kDistances[] = {
    {"README", "README", 0},   {"README", "README.TXT", 4},
    {"READ", "README.TXT", 6}, {"READMEE", "README", 4},
    {"RXADME", "README", 3},   {".TXT", "A.TXT", 1},
    {"ABC", "XYZ", 9},         {"", "README.TXT", 10},
    {"ABC", "", 12},           {"", "", 0},
    {"abc", "ABC", 9},
};

TEST(FuzzyDistance, ExamplesWithAndWithoutWorkArea) {
  for (const DistanceCase& c : kDistances) {
    EXPECT_EQ(fuzzyDistance(c.key, c.name), c.expected) << c.key << " / " << c.name;
    uint32_t cells = static_cast<uint32_t>(std::strlen(c.key) + 2) * 16;
    std::vector<uint16_t> work(cells, 0xAAAA);
    EXPECT_EQ(fuzzyDistance(c.key, c.name, work.data(), cells), c.expected) << c.key << " / " << c.name;
  }
}

TEST(FuzzyDistance, TableLimit) {
  // (n + 1) x (m + 1) at 32,752 cells or more cannot be computed.
  std::string key31(31, 'K');
  std::string name1023(1023, 'N');  // 32 x 1024 = 32,768
  EXPECT_EQ(fuzzyDistance(key31.c_str(), name1023.c_str()), kNoDistance);
  std::string name32751(32751, 'N');  // 1 x 32,752
  EXPECT_EQ(fuzzyDistance("", name32751.c_str()), kNoDistance);
  std::string name32750(32750, 'N');  // 1 x 32,751: still computed
  EXPECT_EQ(fuzzyDistance("", name32750.c_str()), 32750);
}

TEST(FuzzyDistance, NameLongerThanWorkAreaUsesItsOwnTable) {
  // The work area of a two-character key holds names of up to 15 characters;
  // a longer name must not be written past it (ASan watches the exact size).
  uint32_t cells = (2 + 2) * 16;
  auto* work = static_cast<uint16_t*>(std::malloc(cells * sizeof(uint16_t)));
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(fuzzyDistance("AB", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", work, cells), 24);
  std::free(work);
}

TEST(CompareHitDistance, UnsignedOrder) {
  struct Case {
    uint16_t a, b;
    int expected;
  } cases[] = {{1, 2, -1}, {2, 1, 1}, {7, 7, 0}, {0xFFFF, 1, 1}, {0, 0xFFFF, -1}};
  for (const Case& c : cases) {
    FuzzyHit x{}, y{};
    x.distance = c.a;
    y.distance = c.b;
    std::strcpy(x.fullName, "Z");  // nothing but the distances may count
    EXPECT_EQ(compareHitDistance(&x, &y, nullptr), c.expected) << c.a << " " << c.b;
  }
}

TEST(MakeSearchKey, Table) {
  struct Case {
    const char* mask;
    const char* key;
  } cases[] = {
      {"*.txt", ".TXT"},
      {"read*.?e", "READ.E"},
      {"*", ""},
      {"??", ""},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
  };
  for (const Case& c : cases) {
    char key[FuzzyContext::kMaxKey + 1];
    makeSearchKey(c.mask, key);
    EXPECT_STREQ(key, c.key) << c.mask;
  }
}

// A walker standing on one file in `path`, without any platform: record()
// reads only the tops of the two stacks.
class FakeWalker {
 public:
  explicit FakeWalker(const char* mask) {
    walker.init();
    walker.setMask(mask);
    walker.findStack = &find_;
    find_ = FindNode{};
  }
  ~FakeWalker() { std::free(walker.pathStack); }
  void standOn(const char* path, const char* name, uint32_t size) {
    std::free(walker.pathStack);
    walker.pathStack = static_cast<PathNode*>(std::malloc(sizeof(PathNode) + std::strlen(path)));
    walker.pathStack->below = nullptr;
    std::strcpy(walker.pathStack->text, path);
    std::strcpy(find_.record.name, name);
    find_.record.size = size;
  }
  FileWalker walker;

 private:
  FindNode find_;
};

std::vector<std::string> hitNames(FuzzyContext* context) {
  std::vector<std::string> names;
  for (uint16_t i = 0; i < context->hits->count; ++i)
    names.push_back(static_cast<FuzzyHit*>(context->hits->element(i))->fullName);
  return names;
}

TEST(FuzzyContext, KeepsTheBestLaterFoundFirst) {
  FakeWalker fake("ab*");
  FuzzyContext* context = FuzzyContext::create();
  ASSERT_NE(context, nullptr);
  context->prepare(&fake.walker, 3);
  EXPECT_EQ(fake.walker.callbackArgument, context);
  EXPECT_STREQ(context->key, "AB");
  ASSERT_NE(context->workArea, nullptr);
  struct File {
    const char* name;
    uint16_t distance;
  } files[] = {{"AB1X", 2}, {"AB2X", 2}, {"ABCDEFG", 5}, {"AB4X", 2}};
  for (const File& f : files) {
    fake.standOn("\\SUB\\", f.name, 77);
    context->record(fake.walker);
  }
  EXPECT_EQ(hitNames(context), (std::vector<std::string>{"\\SUB\\AB4X", "\\SUB\\AB2X", "\\SUB\\AB1X"}));
  auto* best = static_cast<FuzzyHit*>(context->hits->element(0));
  uint16_t distance = best->distance;  // packed fields: compared by value
  uint32_t length = best->fileLength;
  EXPECT_EQ(distance, 2);
  EXPECT_EQ(length, 77u);
  FuzzyContext::destroy(context);
}

TEST(FuzzyContext, CountZeroKeepsNothing) {
  FakeWalker fake("*.txt");
  FuzzyContext* context = FuzzyContext::create();
  ASSERT_NE(context, nullptr);
  context->prepare(&fake.walker, 0);
  fake.standOn("\\", "A.TXT", 1);
  context->record(fake.walker);
  EXPECT_EQ(context->hits->count, 0);
  FuzzyContext::destroy(context);
}

TEST(FuzzyContext, CountAboveTheListsRoomStaysInside) {
  // The list holds far more hits than any count asks for (the largest,
  // 32,767, is kept whole); with its limit lowered to 2,048, asking for more
  // must neither write past its end nor lose the order.
  FakeWalker fake("X");
  FuzzyContext* context = FuzzyContext::create();
  ASSERT_NE(context, nullptr);
  context->prepare(&fake.walker, 32767);
  EXPECT_EQ(context->maxHits, 32767);
  context->hits->limit = 2048;
  context->prepare(&fake.walker, 30000);
  EXPECT_EQ(context->maxHits, 2047);
  char name[13];
  for (int i = 0; i < 2300; ++i) {
    // Distances 0, 1, ... 6 in a cycle: every name is X plus up to six digits.
    int extra = i % 7;
    std::snprintf(name, sizeof name, "X%.*s", extra, "123456");
    fake.standOn("\\", name, static_cast<uint32_t>(i));
    context->record(fake.walker);
  }
  ASSERT_EQ(context->hits->count, 2047);
  uint16_t previous = 0;
  for (uint16_t i = 0; i < context->hits->count; ++i) {
    uint16_t d = static_cast<FuzzyHit*>(context->hits->element(i))->distance;
    EXPECT_LE(previous, d);
    previous = d;
  }
  FuzzyContext::destroy(context);
}

TEST(FuzzyContext, DeepPathIsCutNotOverrun) {
  FakeWalker fake("A");
  FuzzyContext* context = FuzzyContext::create();
  ASSERT_NE(context, nullptr);
  context->prepare(&fake.walker, 5);
  std::string path = "\\" + std::string(254, 'D') + "\\";  // 256 characters, the walker's longest
  fake.standOn(path.c_str(), "ABCDEFGH.TXT", 0);
  context->record(fake.walker);
  auto* hit = static_cast<FuzzyHit*>(context->hits->element(0));
  EXPECT_EQ(std::strlen(hit->fullName), 259u);
  FuzzyContext::destroy(context);
}

}  // namespace
