#include "foundation/drive_list.h"

#include <gtest/gtest.h>

#include "platform/memory_platform.h"

namespace {

class DriveListTest : public ::testing::Test {
 protected:
  void SetUp() override { old = setPlatform(&p); }
  void TearDown() override { setPlatform(old); }
  MemoryPlatform p;
  Platform* old = nullptr;
};

TEST_F(DriveListTest, ListsExistingDrivesAndKeepsTheCurrentOne) {
  p.addDrive('C');
  p.addDrive('A');
  p.addDrive('D');
  p.selectDrive(4);
  EXPECT_STREQ(listDrives(), "ACD");  // the last drive tried (Z) does not exist
  EXPECT_EQ(p.currentDrive(), 4);
  p.addDrive('Z');
  p.selectDrive(1);
  EXPECT_STREQ(listDrives(), "ACDZ");
  EXPECT_EQ(p.currentDrive(), 1);
  EXPECT_TRUE(p.journal().empty());  // no disk was touched
}

TEST_F(DriveListTest, VolumeLabels) {
  p.addDrive('C', "SYSTEM");
  p.addDrive('D');
  p.addDrive('E', "BACKUP_2024");
  p.addDirectory("C:\\DOS");
  p.addFile("C:\\IO.SYS", 100, attrHidden | attrSystem | attrReadOnly);
  EXPECT_STREQ(volumeLabel('C'), "SYSTEM");  // not the first directory entry
  EXPECT_EQ(volumeLabel('D'), nullptr);
  EXPECT_STREQ(volumeLabel('E'), "BACKUP_2.024");  // as the label search returns it
  EXPECT_EQ(volumeLabel('Q'), nullptr);
  EXPECT_EQ(p.openSearches(), 0u);
  p.setNotReady('C', true);
  EXPECT_EQ(volumeLabel('C'), nullptr);  // the default handler fails the search
}

}  // namespace
