// Searches of the in-memory platform: patterns, attributes, the volume
// label, nested searches, and the services of the current directory.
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

// Names are compared as two fields, 8 and 3 characters padded with blanks. "*" fills the rest of
// its field with "?", and "?" matches a blank too, so "A?" finds A as well as AB, while "*" alone
// leaves the extension blank and passes over AB.T.
TEST_F(MemoryPlatformTest, WildcardsMatchFieldWise) {
  p.addDirectory("C:\\W");
  // The order of creation is the directory order, and the expected lists rely on it.
  for (const char* f : {"A", "AB", "ABC.TXT", "AB.T", "B.TXT", "README.1ST", "X.TX"}) {
    p.addFile((std::string("C:\\W\\") + f).c_str());
  }
  struct {
    const char* pattern;
    Names names;
  } cases[] = {
      {"*.*", {"A", "AB", "ABC.TXT", "AB.T", "B.TXT", "README.1ST", "X.TX"}},
      {"*", {"A", "AB"}},   // no extension
      {"A?", {"A", "AB"}},  // "?" also matches the end of the field
      {"A*.T*", {"ABC.TXT", "AB.T"}},
      {"?.TXT", {"B.TXT"}},
      {"*.TX?", {"ABC.TXT", "B.TXT", "X.TX"}},
      {"readme.1st", {"README.1ST"}},
      {"README.1ST.", {"README.1ST"}},
      {"A.", {"A"}},
      {"B*Q.TXT", {"B.TXT"}},  // nothing after "*" in a field counts
      {"NONE.*", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findAll(p, (std::string("C:\\W\\") + c.pattern).c_str(), 0), c.names) << c.pattern;
  }
  FindData fd;
  // A valid pattern without a match, a path that cannot be followed and an invalid pattern have
  // three different errors.
  EXPECT_EQ(p.findFirst("C:\\W\\NONE.*", 0, &fd), dosNoMoreFiles);
  EXPECT_EQ(p.findFirst("C:\\NOPE\\*.*", 0, &fd), dosPathNotFound);
  EXPECT_EQ(p.findFirst("Q:\\*.*", 0, &fd), dosPathNotFound);
  // In turn: no name at all, nine characters before the dot, two dots, a control byte, and an
  // extension without a name.
  for (const char* bad : {"C:\\W\\", "C:\\W\\READMEXYZ.1ST", "C:\\W\\A.B.C", "C:\\W\\A\x01", "C:\\W\\.TXT"}) {
    EXPECT_EQ(p.findFirst(bad, 0, &fd), dosFileNotFound) << bad;
  }
  // Searches that ran to their end or never started leave nothing open.
  EXPECT_EQ(p.openSearches(), 0u);
}

TEST_F(MemoryPlatformTest, AttributesFilterAsOnDos) {
  struct {
    uint8_t mask;
    Names names;
  } cases[] = {
      {0, {"EDIT.COM", "README", "RO.TXT"}},
      {attrReadOnly | attrArchive, {"EDIT.COM", "README", "RO.TXT"}},
      {attrHidden, {"EDIT.COM", "README", "RO.TXT"}},  // hidden alone is not enough for a hidden+system file
      {attrHidden | attrSystem, {"EDIT.COM", "README", "HID.SYS", "RO.TXT"}},
      {attrDirectory, {".", "..", "UTIL", "EDIT.COM", "README", "RO.TXT"}},
      {0x37, {".", "..", "UTIL", "EDIT.COM", "README", "HID.SYS", "RO.TXT"}},
  };
  // The mask is printed as a number; a uint8_t would come out as a character.
  for (const auto& c : cases) EXPECT_EQ(findAll(p, "C:\\DOS\\*.*", c.mask), c.names) << int(c.mask);
  // The root has no "." and "..".
  EXPECT_EQ(findAll(p, "C:\\*.*", attrDirectory), (Names{"DOS", "AUTOEXEC.BAT"}));
  // "." is matched as the name of that entry, so ".." and UTIL stay out.
  EXPECT_EQ(findAll(p, "C:\\DOS\\.", attrDirectory), Names{"."});
  // UTIL fits the pattern but needs the directory bit in the mask.
  EXPECT_EQ(findAll(p, "C:\\DOS\\U*", 0), Names{});

  FindData fd;
  ASSERT_EQ(p.findFirst("C:\\DOS\\*.*", 0x37, &fd), 0);
  // The plus makes an int of the field, so a failure prints a number.
  EXPECT_EQ(+fd.attribute, attrDirectory);  // "."
  // "." is shown already; three steps pass ".." and UTIL and reach EDIT.COM.
  for (int i = 0; i < 3; ++i) p.findNext(&fd);
  EXPECT_STREQ(fd.name, "EDIT.COM");
  EXPECT_EQ(+fd.attribute, attrArchive);
  EXPECT_EQ(+fd.size, 1234u);
  // The fixture gave EDIT.COM only a size, so attribute, date and time are the defaults of
  // addFile.
  EXPECT_EQ(+fd.date, 0x1A3F);
  EXPECT_EQ(+fd.time, 0x4A60);
  p.findClose(&fd);
  // The file has 1234 bytes, but with typesOnly the size and date stay 0 while the attribute is
  // still given.
  ASSERT_EQ(p.findFirst("C:\\DOS\\EDIT.COM", 0, &fd, FindDetail::typesOnly), 0);
  EXPECT_EQ(+fd.size, 0u);
  EXPECT_EQ(+fd.date, 0);
  EXPECT_EQ(+fd.attribute, attrArchive);
  p.findClose(&fd);
  p.findClose(&fd);  // harmless twice
  EXPECT_EQ(p.openSearches(), 0u);
}

TEST_F(MemoryPlatformTest, VolumeLabelOnlyWhenAskedAlone) {
  EXPECT_EQ(findAll(p, "C:\\*.*", attrVolumeLabel), Names{"SYSTEM"});
  EXPECT_EQ(findAll(p, "D:\\*.*", attrVolumeLabel), Names{});
  EXPECT_EQ(findAll(p, "C:\\DOS\\*.*", attrVolumeLabel), Names{});
  // With a second bit in the mask the label is left out and the search is an ordinary one.
  EXPECT_EQ(findAll(p, "C:\\*.*", attrVolumeLabel | attrDirectory), (Names{"DOS", "AUTOEXEC.BAT"}));
  p.addDrive('E', "longlabel12");
  // Eleven characters are split 8 and 3, LONGLABE and L12, and come back in capitals.
  EXPECT_EQ(findAll(p, "E:\\*.*", attrVolumeLabel), Names{"LONGLABE.L12"});
}

// The root gives outer two hits, DOS and AUTOEXEC.BAT, so its second findNext reaches the end and
// closes it. Only inner is then open.
TEST_F(MemoryPlatformTest, SearchesRunNestedAndSurviveChanges) {
  FindData outer, inner;
  ASSERT_EQ(p.findFirst("C:\\*.*", attrDirectory, &outer), 0);
  ASSERT_EQ(p.findFirst("C:\\DOS\\*.*", 0, &inner), 0);
  EXPECT_EQ(p.deleteFile("C:\\AUTOEXEC.BAT"), 0);  // the listing was taken already
  ASSERT_EQ(p.findNext(&outer), 0);
  EXPECT_STREQ(outer.name, "AUTOEXEC.BAT");
  EXPECT_EQ(p.findNext(&outer), dosNoMoreFiles);
  EXPECT_EQ(p.findNext(&outer), dosNoMoreFiles);
  EXPECT_EQ(p.openSearches(), 1u);
  FindData copy = inner;  // the state lives in the record: a copy goes on by itself
  ASSERT_EQ(p.findNext(&inner), 0);
  // Both records held position 1, so both move to the same second hit.
  ASSERT_EQ(p.findNext(&copy), 0);
  EXPECT_STREQ(inner.name, copy.name);
  // inner and copy shared one search, so copy has come to its end here too, and the count stays at
  // 1.
  ASSERT_EQ(p.findFirst("C:\\DOS\\*.*", 0, &inner), 0);  // reusing the record ends its search
  EXPECT_EQ(p.openSearches(), 1u);
  p.findClose(&inner);
  EXPECT_EQ(p.openSearches(), 0u);
  FindData junk;
  // Bytes without the magic name no search, so a record that was never filled is refused and
  // closing it does nothing.
  std::memset(&junk, 0xAB, sizeof junk);
  EXPECT_EQ(p.findNext(&junk), dosNoMoreFiles);
  p.findClose(&junk);
}

TEST_F(MemoryPlatformTest, FcbServicesWorkInTheCurrentDirectory) {
  p.changeDirectory("C:\\DOS");
  p.resistDeletion("C:\\DOS\\README");
  EXPECT_TRUE(p.anyFileExists(0));
  // The mask 0 leaves out HID.SYS, RO.TXT is read-only and README resists.
  EXPECT_EQ(p.deleteAllFiles(0), 0);  // EDIT.COM only
  EXPECT_EQ(p.list("C:\\DOS"), (Names{"UTIL", "README", "HID.SYS", "RO.TXT"}));
  EXPECT_EQ(p.deleteAllFiles(0), 0xFF);  // nothing it may delete
  // With the hidden and system bits HID.SYS is allowed as well, and it is the one file that goes.
  EXPECT_EQ(p.deleteAllFiles(attrHidden | attrSystem), 0);
  EXPECT_EQ(p.list("C:\\DOS"), (Names{"UTIL", "README", "RO.TXT"}));
  p.changeDirectory("UTIL");
  EXPECT_FALSE(p.anyFileExists(0x37));  // directories are not files
  p.addFile("C:\\DOS\\UTIL\\H", 0, attrHidden);
  // The file is there, but the mask must carry its hidden bit before it counts.
  EXPECT_FALSE(p.anyFileExists(0));
  EXPECT_TRUE(p.anyFileExists(attrHidden));
}

}  // namespace
