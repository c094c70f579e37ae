// The in-memory platform's tests: drives C (labelled, with DOS and a few
// files) and D, installed as the platform while a test runs; shared by the
// test files of its parts (memory_*_test.cc).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_platform.h"

namespace memory_test {

// Names found by a whole search, "." and ".." included.
inline std::vector<std::string> findAll(MemoryPlatform& p, const char* pattern, uint8_t attributes,
                                        FindDetail detail = FindDetail::full) {
  std::vector<std::string> names;
  FindData fd;
  for (int rc = p.findFirst(pattern, attributes, &fd, detail); rc == 0; rc = p.findNext(&fd)) names.push_back(fd.name);
  return names;
}

using Names = std::vector<std::string>;

class MemoryPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.addDrive('C', "SYSTEM");
    p.addDrive('D');
    p.addDirectory("C:\\DOS");
    p.addDirectory("C:\\DOS\\UTIL");
    p.addFile("C:\\DOS\\EDIT.COM", 1234);
    p.addFile("C:\\DOS\\README", 10);
    p.addFile("C:\\DOS\\HID.SYS", 5, attrHidden | attrSystem);
    p.addFile("C:\\DOS\\RO.TXT", 3, attrReadOnly);
    p.addFile("C:\\AUTOEXEC.BAT", 0, attrArchive, 0x1A3F, 0x4A60, "PATH C:\\DOS\r\n");
    p.addDirectory("D:\\DATA");
    old = setPlatform(&p);
  }
  void TearDown() override { setPlatform(old); }
  std::string cwd(int drive = 0) {
    char buf[260];
    return p.currentDirectory(drive, buf) == 0 ? buf : "?";
  }

  MemoryPlatform p;
  Platform* old = nullptr;
};

}  // namespace memory_test
