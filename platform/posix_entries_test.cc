// Directories and entries of the POSIX platform on real temporary
// directories: created names, links that are files never followed, and
// read-only files behind links.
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

TEST_F(PosixPlatformTest, CreatedNamesAreExactlyUpperCase) {
  make();
  EXPECT_EQ(p_->makeDirectory("new"), 0);
  int h = p_->openFile("new\\tree.kiv", FileMode::write);
  ASSERT_GE(h, 0);
  EXPECT_EQ(p_->writeFile(h, "x", 1), 1);
  EXPECT_EQ(p_->closeFile(h), 0);
  EXPECT_EQ(p_->renameEntry("NEW\\TREE.KIV", "new\\Other.Txt"), 0);
  EXPECT_EQ(hostNames(root_), std::set<std::string>{"NEW"});
  EXPECT_EQ(hostNames(root_ / "NEW"), std::set<std::string>{"OTHER.TXT"});
  // An existing mixed-case name is the same DOS name: it is reused, not doubled.
  file("Keep.txt", "old");
  h = p_->openFile("KEEP.TXT", FileMode::write);
  ASSERT_GE(h, 0);
  p_->writeFile(h, "new", 3);
  p_->closeFile(h);
  EXPECT_EQ(hostNames(root_), (std::set<std::string>{"NEW", "Keep.txt"}));
  EXPECT_EQ(read("KEEP.TXT"), "new");
}

// Host names as the browser's host view types them: made and renamed as
// they are (blanks, case, UTF-8, leading dot), the DOS name an alias that
// the listing gives; refused only what the host refuses, and a directory
// that is current.
TEST_F(PosixPlatformTest, DirectoriesMadeAndRenamedByHostNames) {
  fs::create_directory(root_ / "Taken");
  make();
  EXPECT_EQ(p_->makeHostDirectory("C:\\", "notes from the meeting"), 0);
  EXPECT_EQ(p_->makeHostDirectory("C:\\", "Taken"), dosAccessDenied);
  EXPECT_EQ(p_->makeHostDirectory("C:\\", "a/b"), dosAccessDenied);
  EXPECT_EQ(p_->makeHostDirectory("C:\\MISSING", "x"), dosPathNotFound);
  EXPECT_EQ(hostNames(root_), (std::set<std::string>{"Taken", "notes from the meeting"}));
  std::string alias;
  FindData fd;
  for (int r = p_->findFirst("C:\\*.*", attrDirectory, &fd); r == 0; r = p_->findNext(&fd))
    if (std::string(p_->findHostName(&fd)) == "notes from the meeting") alias = fd.name;
  ASSERT_FALSE(alias.empty());
  EXPECT_EQ(p_->renameToHostName(("C:\\" + alias).c_str(), ".Notizen f\xC3\xBCr 2025"), 0);
  EXPECT_EQ(p_->renameToHostName("C:\\TAKEN", ".Notizen f\xC3\xBCr 2025"), dosAccessDenied);
  EXPECT_EQ(hostNames(root_), (std::set<std::string>{"Taken", ".Notizen f\xC3\xBCr 2025"}));
  ASSERT_EQ(p_->changeDirectory("C:\\TAKEN"), 0);
  EXPECT_EQ(p_->renameToHostName("C:\\TAKEN", "taken"), dosAccessDenied);
  EXPECT_EQ(hostNames(root_), (std::set<std::string>{"Taken", ".Notizen f\xC3\xBCr 2025"}));
}

TEST_F(PosixPlatformTest, SymbolicLinksAreFilesNeverFollowed) {
  fs::create_directory(sandbox_ / "outside");
  std::ofstream(sandbox_ / "outside" / "precious") << "keep";
  fs::create_directory_symlink(sandbox_ / "outside", root_ / "link");
  fs::create_symlink(sandbox_ / "outside" / "precious", root_ / "file.lnk");
  fs::create_symlink(sandbox_ / "nowhere", root_ / "dangling");
  make();
  auto names = list("C:\\*.*");
  EXPECT_EQ(names,
            (std::map<std::string, int>{{"LINK", attrArchive}, {"FILE.LNK", attrArchive}, {"DANGLING", attrArchive}}));
  FindData fd;
  ASSERT_EQ(p_->findFirst("C:\\FILE.LNK", 0, &fd), 0);
  EXPECT_EQ(+fd.size, 4u);  // the target's size
  ASSERT_EQ(p_->findFirst("C:\\DANGLING", 0, &fd), 0);
  EXPECT_EQ(+fd.size, 0u);
  EXPECT_EQ(p_->changeDirectory("C:\\LINK"), dosPathNotFound);
  EXPECT_EQ(p_->findFirst("C:\\LINK\\*.*", 0x37, &fd), dosPathNotFound);
  EXPECT_EQ(p_->removeDirectory("C:\\LINK"), dosPathNotFound);
  EXPECT_EQ(p_->makeDirectory("C:\\LINK\\X"), dosPathNotFound);
  // Deleting removes the links themselves.
  EXPECT_EQ(p_->deleteFile("C:\\LINK"), 0);
  EXPECT_EQ(p_->deleteFile("C:\\FILE.LNK"), 0);
  EXPECT_EQ(p_->deleteAllFiles(0x27), 0);  // the dangling one
  EXPECT_TRUE(hostNames(root_).empty());
  EXPECT_EQ(hostNames(sandbox_ / "outside"), std::set<std::string>{"precious"});
}

TEST_F(PosixPlatformTest, ALinkToAReadOnlyFileIsWritableAndGoesAlone) {
  fs::create_directory(sandbox_ / "outside");
  const fs::path target = sandbox_ / "outside" / "ro.txt";
  std::ofstream(target) << "read-only";
  fs::permissions(target, fs::perms::owner_read);
  fs::create_symlink(target, root_ / "one.lnk");
  fs::create_symlink(target, root_ / "two.lnk");
  make();
  FindData fd;
  ASSERT_EQ(p_->findFirst("C:\\ONE.LNK", 0, &fd), 0);
  EXPECT_EQ(fd.attribute, attrArchive);  // the link's own bit, not its target's
  EXPECT_EQ(+fd.size, 9u);
  uint8_t a = 0xFF;
  ASSERT_EQ(p_->getAttributes("C:\\ONE.LNK", &a), 0);
  EXPECT_EQ(a, attrArchive);
  EXPECT_EQ(p_->setAttributes("C:\\ONE.LNK", attrReadOnly), 0);  // no effect on a link, none on its target
  ASSERT_EQ(p_->getAttributes("C:\\ONE.LNK", &a), 0);
  EXPECT_EQ(a, attrArchive);
  EXPECT_EQ(p_->deleteFile("C:\\ONE.LNK"), 0);
  ASSERT_EQ(p_->changeDirectory("C:\\"), 0);
  EXPECT_EQ(p_->deleteAllFiles(0x27), 0);  // the FCB delete spares read-only files only
  EXPECT_TRUE(hostNames(root_).empty());
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "read-only");
}

// A walk asks for every subdirectory in turn, the parent's device taken
// once: each answer stays the device comparison's, in whatever order the
// directories of two drives are asked.
TEST_F(PosixPlatformTest, MountPointsAreToldByTheirDeviceAskedInAnyOrder) {
  fs::create_directories(root_ / "a");
  fs::create_directories(root_ / "b");
  Platform& p = make(";D=/");
  struct stat top;
  ASSERT_EQ(stat("/", &top), 0);
  std::vector<std::string> other;  // directories of / on another device
  for (const auto& e : fs::directory_iterator("/")) {
    struct stat st;
    std::string name = e.path().filename().string();
    if (e.is_directory() && !e.is_symlink() && stat(e.path().c_str(), &st) == 0 && st.st_dev != top.st_dev &&
        name.size() <= 8 && name.find('.') == std::string::npos)
      other.push_back("D:\\" + name);
  }
  if (other.empty()) GTEST_SKIP() << "nothing in / is mounted from another device";
  for (int round = 0; round < 2; ++round)
    for (const std::string& dir : other) {
      EXPECT_TRUE(p.isMountPoint(dir.c_str())) << dir;
      EXPECT_FALSE(p.isMountPoint("C:\\A"));
      EXPECT_TRUE(p.isMountPoint(dir.c_str())) << dir;
      EXPECT_FALSE(p.isMountPoint("C:\\B"));
    }
  ASSERT_EQ(p.changeDirectory("C:\\A"), dosOk);
  EXPECT_FALSE(p.isMountPoint("..\\B"));
}

}  // namespace
