#include "platform/posix_prefetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The clock and the wait count a ReadWatch sees, moved by the test.
int64_t fakeNow = 0;
long fakeWaits = 0;
int looks = 0;
int64_t fakeClock() { return fakeNow; }
long countedWaits() {
  ++looks;
  return fakeWaits;
}

// One stretch of the walk: kReads reads of 10 entries each that took
// `micros` per read, `waits` of them blocked. Whether the watch calls the
// disk cold at its end.
bool stretch(ReadWatch* watch, int64_t micros, long waits) {
  bool cold = false;
  for (int i = 0; i < ReadWatch::kReads; ++i) {
    fakeNow += micros * 1000;
    if (i < waits) ++fakeWaits;
    cold = watch->read(10) || cold;
  }
  return cold;
}

// A row: stretches as (microseconds per read, reads that waited), and the
// stretch at which the disk must be found cold (-1: never).
struct Case {
  const char* what;
  std::vector<std::pair<int64_t, long>> stretches;
  int coldAt;
};

TEST(ReadWatchTest, TellsAColdDiskFromABusyProcessor) {
  const std::vector<std::pair<int64_t, long>> warm(200, {8, 0});
  std::vector<std::pair<int64_t, long>> busyThenCold(50, {400, 0});
  busyThenCold.push_back({400, 8});
  std::vector<std::pair<int64_t, long>> staleWaits = {{8, 0}, {400, 0}};
  for (int i = 0; i < 6; ++i) staleWaits.push_back({8, 1});  // quick: not looked at, waits add up
  staleWaits.push_back({400, 0});                            // its look is too late for them
  staleWaits.push_back({400, 0});
  staleWaits.push_back({400, 4});
  const Case cases[] = {
      {"directories in memory", warm, -1},
      {"a busy processor: reads take long but do not wait", busyThenCold, 50},
      {"reads that wait for the disk", {{8, 0}, {200, 12}, {200, 12}}, 1},
      {"a cold disk from the first read on", {{200, 12}, {200, 12}}, 1},
      {"a single wait now and then", std::vector<std::pair<int64_t, long>>(100, {400, 3}), -1},
      {"waits counted from a look long ago", staleWaits, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadWatch watch(&fakeClock, &countedWaits);
    int found = -1;
    for (size_t i = 0; i < c.stretches.size() && found < 0; ++i)
      if (stretch(&watch, c.stretches[i].first, c.stretches[i].second)) found = static_cast<int>(i);
    EXPECT_EQ(found, c.coldAt);
  }
}

// Where the reads are quick the system is not asked: the first stretch looks
// once, and the clock is read once per stretch.
TEST(ReadWatchTest, QuickReadsCostNoSystemCall) {
  ReadWatch watch(&fakeClock, &countedWaits);
  looks = 0;
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(stretch(&watch, 8, 0));
  EXPECT_EQ(looks, 1);
}

// A watch that starts afresh after a cold disk (the reads were not watched
// while the workers read ahead) measures from its next look: the time and
// the waits in between make no quick stretch look cold.
TEST(ReadWatchTest, AfterAColdDiskAFreshWatchJudgesOnlyWhatComesNext) {
  ReadWatch watch(&fakeClock, &countedWaits);
  ASSERT_FALSE(stretch(&watch, 8, 0));
  ASSERT_TRUE(stretch(&watch, 200, 12));
  watch.forget();
  fakeNow += 10'000'000'000;  // ten seconds of reading ahead, the walk blocking often
  fakeWaits += 500;
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(stretch(&watch, 8, 0)) << i;
  // The first long stretch after so many quick ones only looks again.
  EXPECT_FALSE(stretch(&watch, 200, 12));
  EXPECT_TRUE(stretch(&watch, 200, 12)) << "a disk cold again is still seen";
}

// The count the watch asks for is the calling thread's blocking: a sleep
// adds to it, work on the processor does not.
TEST(ReadWatchTest, WaitsCountTheThreadBlocking) {
  long before = ReadWatch::threadWaits();
  usleep(2000);
  EXPECT_GT(ReadWatch::threadWaits(), before);
}

}  // namespace
