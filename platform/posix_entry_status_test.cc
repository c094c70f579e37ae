// What the POSIX platform's searches and attribute calls take from the host's
// status of an entry: kinds, sizes, dates, hidden and read-only bits, and
// the stamps of directories.
#include "platform/posix_platform_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace posix_test;

TEST_F(PosixPlatformTest, EntriesAndAttributes) {
  fs::create_directory(root_ / "dir");
  file(".hidden");
  file("ro.txt", "abc");
  fs::permissions(root_ / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0644), 0);
  {  // sparse, above 4 GiB
    int fd = open((root_ / "big.img").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 5ll << 30), 0);
    close(fd);
  }
  file("old.txt");
  struct timeval old[2] = {{100000, 0}, {100000, 0}};  // 1970
  ASSERT_EQ(utimes((root_ / "old.txt").c_str(), old), 0);
  file("known.txt");
  struct tm tm = {};
  tm.tm_year = 2021 - 1900, tm.tm_mon = 6, tm.tm_mday = 15, tm.tm_hour = 13, tm.tm_min = 45, tm.tm_sec = 31;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  struct timeval known[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimes((root_ / "known.txt").c_str(), known), 0);
  make();

  std::map<std::string, FindData> found;
  FindData fd;
  for (int rc = p_->findFirst("C:\\*.*", 0x37, &fd); rc == 0; rc = p_->findNext(&fd)) found[fd.name] = fd;
  ASSERT_EQ(found.size(), 7u);
  EXPECT_EQ(found["DIR"].attribute, attrDirectory);
  EXPECT_EQ(+found["DIR"].size, 0u);
  EXPECT_EQ(found["RO.TXT"].attribute, attrArchive | attrReadOnly);
  EXPECT_EQ(+found["RO.TXT"].size, 3u);
  EXPECT_EQ(found["FIFO"].attribute, attrArchive | attrSystem);
  EXPECT_EQ(+found["BIG.IMG"].size, 0xFFFFFFFFu);
  EXPECT_EQ(+found["OLD.TXT"].date, (1 << 5) | 1);  // 1 Jan 1980
  EXPECT_EQ(+found["OLD.TXT"].time, 0);
  EXPECT_EQ(+found["KNOWN.TXT"].date, ((2021 - 1980) << 9) | (7 << 5) | 15);
  EXPECT_EQ(+found["KNOWN.TXT"].time, (13 << 11) | (45 << 5) | 15);
  int hidden = 0;
  for (const auto& [name, e] : found) hidden += (e.attribute & attrHidden) != 0;
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(list("C:\\*.*", 0).size(), 4u);  // no directory, hidden or system entry unless asked

  // A fifo is never opened (it would block); setting attributes 0 makes writable.
  EXPECT_EQ(p_->openFile("C:\\FIFO", FileMode::read), -1);
  ASSERT_EQ(p_->setAttributes("C:\\RO.TXT", 0), 0);
  uint8_t a = 0xFF;
  ASSERT_EQ(p_->getAttributes("C:\\RO.TXT", &a), 0);
  EXPECT_EQ(a, attrArchive);
  EXPECT_EQ(p_->setAttributes("C:\\RO.TXT", attrDirectory), dosAccessDenied);

  char label[13];
  ASSERT_EQ(p_->findFirst("C:\\*.*", attrVolumeLabel, &fd), 0);
  std::memcpy(label, fd.name, 13);
  EXPECT_STREQ(label, "SANDBOX");
}

// A directory's stamp is its birth (or the fixed 1 Jan 1980), whatever
// happens inside it; "." and ".." carry that stamp too. A file's stamp is its
// modification time.
TEST_F(PosixPlatformTest, DirectoryStampsStayWhenTheirContentsChange) {
  fs::create_directory(root_ / "photos");
  file("notes.txt", "x");
  const timespec y2001[2] = {{994000000, 0}, {994000000, 0}};  // July 2001
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "notes.txt").c_str(), y2001, 0), 0);
  make();
  auto stamp = [&](const char* pattern, const char* name) {
    FindData fd;
    uint32_t found = 0;
    for (int rc = p_->findFirst(pattern, 0x37, &fd); rc == 0; rc = p_->findNext(&fd))
      if (std::strcmp(fd.name, name) == 0) found = static_cast<uint32_t>(fd.date) << 16 | fd.time;
    return found;
  };
  const uint32_t before = stamp("C:\\*.*", "PHOTOS");
  ASSERT_NE(before, 0u);
  std::ofstream(root_ / "photos" / "img.jpg") << "new";
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "photos").c_str(), y2001, 0), 0);
  EXPECT_EQ(stamp("C:\\*.*", "PHOTOS"), before);
  EXPECT_EQ(stamp("C:\\PHOTOS\\*.*", "."), before);
  EXPECT_EQ(stamp("C:\\PHOTOS\\*.*", ".."), before);
  EXPECT_EQ(stamp("C:\\*.*", "NOTES.TXT") >> 25, 21u);  // the file's own time: 2001 is year 21 after 1980
}

}  // namespace
