/*
 * Checks the directory statistics on two levels. The lower tests fill a `DirectoryStatistics` by
 * hand through `clear` and `addFile`, then read its counters or the text of `format`, so they need
 * neither disk nor screen. The upper ones press F9 or F10 on an in-memory drive and compare
 * snapshots of the screen, keys being queued before the command runs. All expected figures follow
 * from the file table, cluster size and date set up here, so changing one of these shifts totals,
 * chart and percentages together.
 */
#include "browser/statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/command_fixture.h"
#include "walk/dir_walker.h"

namespace {

// The pairs sit on the edges of the formula: the 15th and 16th of a month differ by one, and a new
// year starts at a multiple of 24. For 5 March 2024 it gives 44 * 24 + 2 * 2 + 0 = 1060.
TEST(HalfMonthTest, Dates) {
  struct Case {
    int year, month, day, index;
  } cases[] = {
      {1980, 1, 1, 0},  {1980, 1, 15, 0},   {1980, 1, 16, 1},   {1980, 2, 1, 2},
      {1981, 1, 1, 24}, {2024, 3, 5, 1060}, {2023, 8, 1, 1046}, {2023, 12, 31, 1055},
  };
  for (const Case& c : cases) EXPECT_EQ(halfMonthOf(dosDate(c.year, c.month, c.day)), c.index) << c.year << c.month;
}

// Builds an entry as the walker would deliver it for a plain file. Fields not set here are zero,
// and a name too long for the entry is cut by snprintf.
DirEntry file(const char* name, uint32_t size, uint16_t date) {
  DirEntry e{};
  e.size = size;
  e.date = date;
  std::snprintf(e.name, sizeof e.name, "%s", name);
  e.attributes = attrArchive;
  return e;
}

// Today is index 1060. 5 September 2021 is 1000, so its distance of 60 is just outside the slots,
// while 20 September is 1001 and lands in slot 59. 1 April 2024 is 1062; the distance -2 becomes
// 65534 in 16 bits and so counts as outside too.
TEST(StatisticsCountTest, RowsClustersAndSlots) {
  DirectoryStatistics s;
  s.clear(halfMonthOf(dosDate(2024, 3, 5)));
  // Must come after `clear`, which zeroes this field as well; with 0 the sizes would be added
  // unrounded.
  s.clusterBytes = 2048;
  const uint16_t now = dosDate(2024, 3, 1);
  s.addFile(file("HELLO.COM", 1, now));                   // a program and, by *.C*, a source
  s.addFile(file("MAIN.H", 0, now));                      // empty: no cluster
  s.addFile(file("OLD.TXT", 5000, dosDate(2021, 9, 5)));  // 60 half-months back
  s.addFile(file("NEW.ZIP", 10, dosDate(2024, 4, 1)));    // in the future
  s.addFile(file("X", 4096, dosDate(2021, 9, 20)));       // the oldest slot

  EXPECT_EQ(s.rows[0].files, 5u);
  EXPECT_EQ(s.rows[0].bytes, 1u + 5000 + 10 + 4096);
  // In clusters of 2048: 1 byte takes one, 5000 take three (6144), 10 take one, and 4096 fill
  // exactly two without starting a third. The empty file adds nothing.
  EXPECT_EQ(s.rows[0].allocated, 2048u + 6144 + 2048 + 4096);
  // The class rows need not add up to row 0: HELLO.COM is in two of them and X in none.
  const uint32_t files[] = {5, 1, 1, 0, 2, 1};
  for (int r = 0; r < DirectoryStatistics::kRows; ++r) EXPECT_EQ(s.rows[r].files, files[r]) << r;
  EXPECT_EQ(s.rows[4].bytes, 1u);
  EXPECT_EQ(s.rows[4].allocated, 2048u);
  EXPECT_EQ(s.slots[0], 2u);
  EXPECT_EQ(s.slots[59], 1u);
  EXPECT_EQ(s.slotMaximum, 2u);
  EXPECT_EQ(s.outside, 2u);
}

// Each file has the largest size a 32-bit entry can hold, and rounding it up to 32768-byte
// clusters gives exactly 2^32. Both the rounding and the sums would therefore overflow if done in
// 32 bits.
TEST(StatisticsCountTest, SumsAndDiskFiguresBeyond32Bits) {
  DirectoryStatistics s;
  s.clear(0);
  s.clusterBytes = 32768;
  for (int i = 0; i < 3; ++i) s.addFile(file("BIG.ISO", 0xFFFFFFFFu, 0));
  EXPECT_EQ(s.rows[0].bytes, 3ull * 0xFFFFFFFFu);
  EXPECT_EQ(s.rows[0].allocated, 3ull * 0x100000000ull);

  // 2 TB disk, 500 GB free: the used and free lines keep their layout and
  // just carry more digits.
  s.bytesPerSector = 512;
  s.totalBytes = 2000000000000ull;
  s.freeBytes = 500000000000ull;
  char text[DirectoryStatistics::kTextSize];
  s.format("C:\\", false, text, sizeof text);
  std::string t = text;
  EXPECT_EQ(t.substr(0, t.find('\n', t.find('\n') + 1) + 1),
            "Laufwerk: 1464843750 KByte belegt      512 Bytes pro Sektor\n"
            "          488281250 KByte frei       32768 Bytes pro Cluster\n");
  // KBytes are rounded down: three files one byte short of 4 GiB show 12582911, their allocated
  // size 12582912.
  EXPECT_NE(t.find("*.*                                3 / 12582911 (12582912) KByte \n"), std::string::npos) << t;
}

// With no files the share is computed with a divisor of 1 and comes to 100%, and a slot maximum of
// 0 leaves the bars blank instead of dividing by zero.
TEST(StatisticsFormatTest, EmptyDirectory) {
  DirectoryStatistics s;
  s.clear(halfMonthOf(dosDate(1993, 1, 31)));
  char text[DirectoryStatistics::kTextSize];
  size_t n = s.format("C:\\LEER\\", true, text, sizeof text);
  const std::string blank(60, ' ');
  std::string expected =
      "Laufwerk:      0 KByte belegt        0 Bytes pro Sektor\n"
      "               0 KByte frei          0 Bytes pro Cluster\n"
      "C:\\LEER\\\n"
      "und Unterverzeichnisse\n"
      "*.*                                0 /      0 (     0) KByte \n"
      "BAT, COM, EXE                      0 /      0 (     0) KByte \n"
      "DOC, TXT                           0 /      0 (     0) KByte \n"
      "BAK, TMP                           0 /      0 (     0) KByte \n"
      "ASM, PAS, TEX, C*, H*,             0 /      0 (     0) KByte \n"
      "ARC, ARJ, LHA, PAK, ZIP, ZOO       0 /      0 (     0) KByte \n"
      "Zeitliche Verteilung (f\x81r 100% aller Dateien):\n";
  for (int i = 0; i < 5; ++i) expected += blank + "\xB3\n";
  // Compares only as far as the five chart lines; the axis below them depends on the date and is
  // left to the F9 test.
  EXPECT_EQ(std::string(text).substr(0, expected.size()), expected);
  EXPECT_EQ(n, std::strlen(text));
  // A path longer than 60 characters is cut; a small buffer is never overrun.
  std::string longPath = "C:\\" + std::string(70, 'A') + "\\";
  s.format(longPath.c_str(), false, text, sizeof text);
  std::string cut = longPath.substr(0, 60);
  cut.insert(0, 1, '\n');
  // Without subdirectories the line after the path holds a single space, so it still exists.
  cut.append("\n \n");
  EXPECT_NE(std::string(text).find(cut), std::string::npos);
  char small[40];
  std::memset(small, 'x', sizeof small);
  // Of the 30 bytes offered, 29 hold text and the last the terminating NUL. The first line alone
  // is longer than that, so the later additions find the buffer full.
  EXPECT_EQ(s.format("C:\\", false, small, 30), 29u);
  EXPECT_EQ(small[29], 0);
  EXPECT_EQ(small[30], 'x');
}

// F9 and F10 on C:\PROJ, with the date fixed in March 2024.
struct StatisticsCommandTest : CommandFixture {
  std::vector<std::string> events;
  // The progress callback is a plain function without a context argument, so `record` finds the
  // running test through this pointer. A test must set it before installing `record`.
  static StatisticsCommandTest* self;

  void addDrives() override {
    mp.addDrive('C');
    mp.setDate({2024, 3, 5, 0});
    // 4 sectors of 512 bytes make a cluster of 2048, so 40000 free clusters are 80000 KByte and
    // 100000 in total are 200000, leaving 120000 used.
    mp.setDiskSpace('C', {4, 512, 40000, 100000});
    // Half-month indices 1060, 1055 and 1001: slots 0, 5 and 59, which is the chart's left edge.
    const uint16_t now = dosDate(2024, 3, 1), december = dosDate(2023, 12, 20), oldest = dosDate(2021, 9, 20);
    struct F {
      const char* name;
      uint32_t size;
      uint16_t date;
    } files[] = {
        {"HELLO.COM", 1, now},
        {"MAIN.H", 0, now},
        {"README.TXT", 3000, now},
        {"NOTES.DOC", 100, now},
        {"OLD.BAK", 10, now},
        {"X.TMP", 20, now},
        {"PROG.EXE", 5000, now},
        {"RUN.BAT", 30, now},
        {"SRC.PAS", 400, now},
        {"DATA.ZIP", 70000, now},
        {"A1.ARC", 1024, december},
        {"A2.LHA", 2048, december},
        {"A3.ZOO", 1, december},
        {"A4.PAK", 1, december},
        {"A5.ASM", 2049, december},
        {"T.TEX", 1, oldest},
        {"OLD.C", 100, dosDate(2021, 9, 5)},
        {"NEW.XYZ", 5, dosDate(2024, 4, 1)},
    };
    for (const F& f : files) mp.addFile((std::string("C:\\PROJ\\") + f.name).c_str(), f.size, attrArchive, f.date);
    // Exactly two clusters, so counting it raises both sizes by 4 KByte: 81 becomes 85 and 110
    // becomes 114.
    mp.addFile("C:\\PROJ\\SUB\\IN.SUB", 4096, attrArchive, now);
  }
  static int16_t record(DirTree*, int16_t event, DirWalker* walker) {
    std::string e = std::to_string(event);
    // Only a directory event is sure to bring a walker; the start and finish events pass null.
    if (event == scanDirectory) e += std::string(" ") + walker->current()->name;
    self->events.push_back(e);
    return 0;
  }
};
StatisticsCommandTest* StatisticsCommandTest::self = nullptr;

// Bars are scaled to tenths of the fullest slot, two tenths per line. 10 files fill all five
// lines; 5 give two full cells and a lower half; 1 gives a lower half alone. The share is 100 - 2
// * 100 / 18 = 89, as the division drops the fraction.
TEST_F(StatisticsCommandTest, F9ShowsTheFiguresTableAndChart) {
  select("C:\\PROJ\\");
  window->hide();  // the box alone on the screen
  // Queued ahead of Enter, so that the picture is taken while the box still waits for its key.
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyF9);
  ASSERT_EQ(mk->snapshots().size(), 1u);
  // 10 files in the current half-month, 5 in December, 1 thirty months
  // back; 2 of 18 files lie outside the chart.
  EXPECT_EQ(mk->snapshots()[0],
            "\n"
            "       ┌───────────────────────────────────────────────────────────────┐\n"
            "       │                                                               │\n"
            "       │ Laufwerk: 120000 KByte belegt      512 Bytes pro Sektor       │\n"
            "       │            80000 KByte frei       2048 Bytes pro Cluster      │\n"
            "       │ C:\\PROJ\\                                                      │\n"
            "       │                                                               │\n"
            "       │ *.*                               18 /     81 (   110) KByte  │\n"
            "       │ BAT, COM, EXE                      3 /      4 (    10) KByte  │\n"
            "       │ DOC, TXT                           2 /      3 (     6) KByte  │\n"
            "       │ BAK, TMP                           2 /      0 (     4) KByte  │\n"
            "       │ ASM, PAS, TEX, C*, H*,             6 /      2 (    12) KByte  │\n"
            "       │ ARC, ARJ, LHA, PAK, ZIP, ZOO       5 /     71 (    78) KByte  │\n"
            "       │ Zeitliche Verteilung (für 89% aller Dateien):                 │\n"
            "       │                                                            █│ │\n"
            "       │                                                            █│ │\n"
            "       │                                                       ▄    █│ │\n"
            "       │                                                       █    █│ │\n"
            "       │ ▄                                                     █    █│ │\n"
            "       │ ───────┴──────────2022─────────┴──────────2023─────────┴────┘ │\n"
            "       │                                                               │\n"
            "       │                              ok                               │\n"
            "       │                                                               │\n"
            "       └───────────────────────────────────────────────────────────────┘\n"
            "\n");
  EXPECT_EQ(mk->keysLeft(), 0u);
}

TEST_F(StatisticsCommandTest, F9CountsOwnFilesButListsSubdirectoriesF10CountsAll) {
  self = this;
  app->tree->progress = record;
  select("C:\\PROJ\\");
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyF9);
  // SUB is reported even though F9 does not descend into it, and its file is missing from the
  // totals.
  EXPECT_EQ(events, (std::vector<std::string>{"1", "2 SUB", "3"}));
  EXPECT_NE(mk->snapshots()[0].find("*.*                               18 /     81 (   110)"), std::string::npos);

  // The events are emptied between the commands, but snapshots accumulate: F10's picture is number
  // 1.
  events.clear();
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyF10);
  EXPECT_EQ(events, (std::vector<std::string>{"1", "2 SUB", "3"}));
  EXPECT_NE(mk->snapshots()[1].find("*.*                               19 /     85 (   114)"), std::string::npos);
  EXPECT_NE(mk->snapshots()[1].find("│ und Unterverzeichnisse"), std::string::npos);
  EXPECT_EQ(currentPath(), "C:\\PROJ\\");  // nothing in the AppState changed
}

// F10 does not add up what another file system mounted below holds, as du -x
// does not; the mount point still shows in the scan window.
TEST_F(StatisticsCommandTest, F10LeavesOutMountedFileSystems) {
  mp.addMountPoint("C:\\PROJ\\MNT");
  // A gigabyte, so that walking into the mount point would show unmistakably in the totals.
  mp.addFile("C:\\PROJ\\MNT\\DISK.IMG", 1u << 30);
  mp.addFile("C:\\PROJ\\MNT\\DEEP\\X.TXT", 10);
  self = this;
  app->tree->progress = record;
  select("C:\\PROJ\\");
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyF10);
  // MNT itself is reported but DEEP below it is not, which shows that the walk stopped at the
  // mount point.
  EXPECT_EQ(events, (std::vector<std::string>{"1", "2 SUB", "2 MNT", "3"}));
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_NE(mk->snapshots()[0].find("*.*                               19 /     85 (   114)"), std::string::npos)
      << mk->snapshots()[0];
}

// Makes queued keys visible to the walk's own key check. In the other tests the queued Enter has
// to last until the box.
struct TypedAheadStatisticsTest : StatisticsCommandTest {
  bool typeAhead() const override { return true; }
};

TEST_F(TypedAheadStatisticsTest, KeyDuringTheWalkAsksAndCancels) {
  select("C:\\PROJ\\");
  // The first key is taken by the walk; Enter answers "ja" in "Abbrechen?".
  mk->pushKeys({'x'});
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  mk->pushSnapshot();
  press(keyF10);
  // A statistics box would have read a key and taken the second snapshot.
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_NE(mk->snapshots()[0].find("Abbrechen?"), std::string::npos) << mk->snapshots()[0];
  EXPECT_NE(mk->snapshots()[0].find("Scan"), std::string::npos);
  // The finish event is sent on the cancelled path too, before the command returns; without it the
  // scan window would stay.
  EXPECT_EQ(mk->dump().find("Scan"), std::string::npos);  // the scan window is gone
  EXPECT_EQ(mk->keysLeft(), 0u);
}

TEST_F(StatisticsCommandTest, DirectoryThatCannotBeEnteredSaysSo) {
  // Selected while the directory still exists, because the command returns silently when the
  // current node is not in the tree.
  select("C:\\PROJ\\SUB\\");
  // The directory vanished behind the tree's back.
  mp.deleteFile("C:\\PROJ\\SUB\\IN.SUB");
  mp.removeDirectory("C:\\PROJ\\SUB");
  mk->pushSnapshot();
  mk->pushKeys({keyEnter});
  press(keyF9);
  // The failed start ends the command after the error box, so a single picture is taken and no
  // table of zeros follows.
  ASSERT_EQ(mk->snapshots().size(), 1u);
  EXPECT_NE(mk->snapshots()[0].find("Fehler beim Verzeichniswechsel"), std::string::npos);
  EXPECT_EQ(mk->snapshots()[0].find("Laufwerk"), std::string::npos);
}

}  // namespace
