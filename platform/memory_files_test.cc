// File handles and devices of the in-memory platform.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory_platform_fixture.h"

namespace {

using namespace memory_test;

TEST_F(MemoryPlatformTest, FilesAndDevices) {
  int err = 0;
  EXPECT_EQ(p.openFile("C:\\NONE", FileMode::read, &err), -1);
  EXPECT_EQ(err, dosFileNotFound);
  EXPECT_EQ(p.openFile("C:\\NODIR\\X", FileMode::write, &err), -1);
  EXPECT_EQ(err, dosPathNotFound);
  EXPECT_EQ(p.openFile("C:\\DOS\\RO.TXT", FileMode::append, &err), -1);
  EXPECT_EQ(err, dosAccessDenied);
  EXPECT_EQ(p.openFile("C:\\DOS", FileMode::read, &err), -1);
  EXPECT_EQ(err, dosAccessDenied);

  int h = p.openFile("C:\\TREE.TXT", FileMode::write);
  ASSERT_GE(h, 0);
  EXPECT_EQ(p.writeFile(h, "ab\x81", 3), 3);
  EXPECT_EQ(p.readFile(h, &err, 1), -1);  // not opened for reading
  EXPECT_EQ(p.closeFile(h), 0);
  // The lower-case path must reach the same file, and append must start at position 3, after the
  // bytes already written.
  h = p.openFile("c:\\tree.txt", FileMode::append);
  p.writeFile(h, "cd", 2);
  p.closeFile(h);
  EXPECT_EQ(p.fileContent("C:\\TREE.TXT"),
            "ab\x81"
            "cd");
  FindData fd;
  ASSERT_EQ(p.findFirst("C:\\TREE.TXT", 0, &fd), 0);
  EXPECT_EQ(+fd.size, 5u);
  // The packed DOS date holds the year since 1980 from bit 9 up, the month from bit 5 and the day
  // below.
  EXPECT_EQ(+fd.date, (13 << 9) | (1 << 5) | 31);
  p.findClose(&fd);

  h = p.openFile("C:\\TREE.TXT", FileMode::read);
  char buf[8];
  // Five bytes read in fours give 4, then the 1 left, then 0 at the end.
  EXPECT_EQ(p.readFile(h, buf, 4), 4);
  EXPECT_EQ(p.readFile(h, buf, 4), 1);
  EXPECT_EQ(p.readFile(h, buf, 4), 0);
  EXPECT_EQ(p.writeFile(h, "x", 1), -1);
  p.closeFile(h);
  EXPECT_EQ(p.closeFile(h), dosInvalidHandle);
  // Opening for writing empties the file even though nothing is written before the close.
  h = p.openFile("C:\\TREE.TXT", FileMode::write);
  p.closeFile(h);
  EXPECT_EQ(p.fileContent("C:\\TREE.TXT"), "");  // truncated

  for (const char* dev : {"PRN", "lpt1", "NUL", "CON"}) {
    h = p.openFile(dev, FileMode::write);
    ASSERT_GE(h, 0) << dev;
    // The name doubles as the data, so the first three letters show where each device sent them:
    // "PRN" and "lpt" reach the printer, "NUL" is dropped and "CON" goes to the output.
    EXPECT_EQ(p.writeFile(h, dev, 3), 3);
    EXPECT_EQ(p.closeFile(h), 0);
  }
  EXPECT_EQ(p.printed(), "PRNlpt");
  EXPECT_EQ(p.output(), "CON");
  // Opening the device by name must not have created a directory entry.
  EXPECT_FALSE(p.exists("C:\\NUL"));
  // Devices live in every existing directory, under any extension.
  h = p.openFile("C:\\DOS\\nul.txt", FileMode::write);
  EXPECT_GE(h, 0);
  p.closeFile(h);
  EXPECT_EQ(p.openFile("C:\\NODIR\\NUL", FileMode::write, &err), -1);
  EXPECT_EQ(err, dosPathNotFound);
  p.setPrinterReady(false);
  // The printer that opened above is now reported as a file not found.
  EXPECT_EQ(p.openFile("PRN", FileMode::write, &err), -1);
  EXPECT_EQ(err, dosFileNotFound);
}

}  // namespace
