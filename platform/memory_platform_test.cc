// The in-memory platform as a whole: drives and current directories, the
// DOS errors of directory operations, entries changed, keys, output, date
// and environment, the journal, and faults through the critical-error
// handler. Its parts have their own tests (memory_search_test.cc,
// memory_files_test.cc, memory_tree_test.cc); behaviour shared with the
// POSIX platform is in platform_contract_test.cc.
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

// Drives are numbered from 1 for A, so C is 3 and D is 4, and cwd() without a number asks for the
// current drive. The steps build on each other: a path without a prefix is resolved against what
// the lines before it have set.
TEST_F(MemoryPlatformTest, DrivesKeepTheirOwnCurrentDirectories) {
  EXPECT_EQ(p.currentDrive(), 3);
  // Bit n - 1 stands for drive number n: C (3) sets bit 2 and D (4) sets bit 3, which makes 0x0C.
  EXPECT_EQ(p.driveMask(), (1u << 2) | (1u << 3));
  EXPECT_EQ(cwd(), "C:\\");
  EXPECT_EQ(p.changeDirectory("d:data"), 0);  // drive prefix, relative, lower case
  EXPECT_EQ(p.currentDrive(), 3);             // the current drive does not change
  EXPECT_EQ(cwd(4), "D:\\DATA");
  EXPECT_EQ(p.changeDirectory("dos/util"), 0);
  EXPECT_EQ(cwd(), "C:\\DOS\\UTIL");
  // From C:\DOS\UTIL the two ".." climb to the root, DOS goes down again, "." stays, and the
  // trailing separator is dropped.
  EXPECT_EQ(p.changeDirectory("..\\..\\DOS\\.\\"), 0);
  EXPECT_EQ(cwd(), "C:\\DOS");
  p.selectDrive(4);
  EXPECT_EQ(cwd(), "D:\\DATA");
  p.selectDrive(26);  // missing: stays
  // 0 selects nothing here, unlike in cwd(), where it means the current drive; D stays current
  // after both calls.
  p.selectDrive(0);
  EXPECT_EQ(p.currentDrive(), 4);
  char buf[260];
  EXPECT_EQ(p.currentDirectory(5, buf), dosInvalidDrive);
}

// The cases run in order on one tree with C:\DOS as the current directory, so relative paths such
// as EDIT.COM or util name the fixture's entries there. For makeDirectory, an invalid name or a
// missing parent gives dosPathNotFound, while a path that exists already, be it a file, a
// directory or the root, gives dosAccessDenied.
TEST_F(MemoryPlatformTest, DirectoryOperationErrorsAreThoseOfDos) {
  p.changeDirectory("C:\\DOS");
  struct Case {
    const char* what;
    // The four operations share one signature, a path in and 0 or a DOS error out, so a pointer to
    // member lets one table hold them all.
    int (MemoryPlatform::*op)(const char*);
    const char* path;
    int rc;
  } cases[] = {
      {"chdir to a file", &MemoryPlatform::changeDirectory, "EDIT.COM", dosPathNotFound},
      {"chdir missing", &MemoryPlatform::changeDirectory, "\\NOPE", dosPathNotFound},
      {"chdir above the root", &MemoryPlatform::changeDirectory, "..\\..", dosPathNotFound},
      {"chdir unknown drive", &MemoryPlatform::changeDirectory, "Q:\\", dosPathNotFound},
      {"chdir empty", &MemoryPlatform::changeDirectory, "", dosPathNotFound},
      {"chdir wildcard", &MemoryPlatform::changeDirectory, "UT*", dosPathNotFound},
      {"mkdir existing dir", &MemoryPlatform::makeDirectory, "util", dosAccessDenied},
      {"mkdir over a file", &MemoryPlatform::makeDirectory, "README", dosAccessDenied},
      {"mkdir missing parent", &MemoryPlatform::makeDirectory, "X\\Y", dosPathNotFound},
      {"mkdir long name", &MemoryPlatform::makeDirectory, "ABCDEFGHI", dosPathNotFound},
      {"mkdir control byte", &MemoryPlatform::makeDirectory, "A\x01", dosPathNotFound},
      {"mkdir blank", &MemoryPlatform::makeDirectory, "A B", dosPathNotFound},
      {"mkdir non-ASCII", &MemoryPlatform::makeDirectory,
       "\x9A"
       "BER",
       dosPathNotFound},
      {"mkdir wildcard", &MemoryPlatform::makeDirectory, "A?", dosPathNotFound},
      {"mkdir empty name inside", &MemoryPlatform::makeDirectory, "\\DOS\\\\NEW", dosPathNotFound},
      {"mkdir two dots", &MemoryPlatform::makeDirectory, "A.B.C", dosPathNotFound},
      {"rmdir current by path", &MemoryPlatform::removeDirectory, "C:\\DOS", dosCurrentDirectory},
      {"rmdir current", &MemoryPlatform::removeDirectory, ".", dosCurrentDirectory},
      {"rmdir missing", &MemoryPlatform::removeDirectory, "NOPE", dosPathNotFound},
      {"rmdir a file", &MemoryPlatform::removeDirectory, "README", dosPathNotFound},
      {"rmdir root", &MemoryPlatform::removeDirectory, "\\", dosAccessDenied},
      {"rmdir root of another drive", &MemoryPlatform::removeDirectory, "D:\\", dosAccessDenied},
      {"chdir to the drive alone", &MemoryPlatform::changeDirectory, "C:", 0},
      {"mkdir root", &MemoryPlatform::makeDirectory, "C:\\", dosAccessDenied},
      {"mkdir dot", &MemoryPlatform::makeDirectory, "UTIL\\.", dosAccessDenied},
      {"delete wildcard", &MemoryPlatform::deleteFile, "*.*", dosFileNotFound},
      {"delete root", &MemoryPlatform::deleteFile, "C:\\", dosAccessDenied},
      {"delete a directory", &MemoryPlatform::deleteFile, "UTIL", dosAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ((p.*c.op)(c.path), c.rc) << c.what;
  // No case may move the current directory: the refused ones leave it alone, and "C:" names the
  // current directory itself.
  EXPECT_EQ(cwd(), "C:\\DOS");
  // DOS must be left first: while it is the current directory its removal gives
  // dosCurrentDirectory, as in the table, and not the error for a directory with entries.
  p.changeDirectory("\\");
  EXPECT_EQ(p.removeDirectory("DOS"), dosAccessDenied);  // not empty
  EXPECT_EQ(p.makeDirectory("dos\\new.d"), 0);
  EXPECT_TRUE(p.isDirectory("C:\\DOS\\NEW.D"));
  // A new entry goes to the end of the directory's order.
  EXPECT_EQ(p.list("C:\\DOS").back(), "NEW.D");
  // Forward slashes, mixed case and a trailing separator still name the same directory.
  EXPECT_EQ(p.removeDirectory("C:/DOS/New.D/"), 0);
  EXPECT_EQ(p.makeDirectory("TRAIL."), 0);  // a final dot is no part of the name, as on DOS
  EXPECT_TRUE(p.isDirectory("C:\\TRAIL"));
  EXPECT_FALSE(p.exists("C:\\DOS\\NEW.D"));
  // The current directory of another drive is protected as well.
  p.makeDirectory("D:\\DATA\\X");
  // The prefix sets D's current directory while C remains the current drive.
  p.changeDirectory("D:\\DATA\\X");
  EXPECT_EQ(p.removeDirectory("D:\\DATA\\X"), dosCurrentDirectory);
}

// A path may have 259 characters, since the 260-byte buffer also holds the NUL. "C:\A" has 4 and
// each of the 19 parts adds 13, so deep has 4 + 247 = 251, and the steps after it try both sides
// of the limit.
TEST_F(MemoryPlatformTest, TheCurrentDirectoryAlwaysFitsItsBuffer) {
  std::string deep = "C:\\A";
  for (int i = 0; i < 19; ++i) deep += "\\ABCDEFGH.XYZ";  // 251 characters
  p.addDirectory((deep + "\\ABCDEFGH.XYZ").c_str());      // 264: can be listed, not entered
  EXPECT_EQ(p.changeDirectory((deep + "\\ABCDEFGH.XYZ").c_str()), dosPathNotFound);
  ASSERT_EQ(p.changeDirectory(deep.c_str()), 0);
  EXPECT_EQ(cwd(), deep);
  // 251 + 1 + 8 = 260 characters leave no room for the NUL; the next name is one shorter and just
  // fits.
  EXPECT_EQ(p.makeDirectory("ABCD.XYZ"), dosPathNotFound);  // 260
  EXPECT_EQ(p.makeDirectory("ABCDEFG"), 0);                 // 259
  // Renaming A to ABCDEFGH lengthens the current directory below it by 7, from 251 to 258. Four
  // more would make 262, so the next rename is refused and the path stays at 258.
  EXPECT_EQ(p.renameEntry("C:\\A", "C:\\ABCDEFGH"), 0);     // 258
  EXPECT_EQ(p.renameEntry("C:\\ABCDEFGH", "C:\\ABCDEFGH.XYZ"), dosAccessDenied);
  EXPECT_EQ(cwd().size(), 258u);
}

TEST_F(MemoryPlatformTest, FullPathIsPureText) {
  p.changeDirectory("C:\\DOS");
  p.changeDirectory("D:\\DATA");
  // Emptied here so that the check at the end sees only what fullPath itself would have written.
  p.clearJournal();
  struct {
    const char* in;
    const char* out;  // nullptr: fails
  } cases[] = {
      {"x", "C:\\DOS\\X"},
      {"..", "C:\\"},
      {"d:", "D:\\DATA"},
      {"d:..\\new/sub\\", "D:\\NEW\\SUB"},
      {"\\a\\.\\b\\..\\c", "C:\\A\\C"},
      {"C:\\", "C:\\"},
      {"nothere\\ever", "C:\\DOS\\NOTHERE\\EVER"},  // no disk look-up
      {"", nullptr},
      {"\\..", nullptr},
      {"Q:\\", nullptr},
  };
  for (const auto& c : cases) {
    char out[260] = "";
    bool ok = p.fullPath(c.in, out);
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    if (ok && c.out) {
      EXPECT_STREQ(out, c.out) << c.in;
    }
  }
  // 1 + 120 + 1 + 120 + 1 + 20 = 263 characters, or 265 with "C:" in front, are too many for 260
  // bytes. Cut to 257 they make 259, and the NUL fits. Parts of 120 letters pass because fullPath
  // does not ask for 8.3 names.
  std::string longPath = "\\" + std::string(120, 'A') + "\\" + std::string(120, 'B') + "\\" + std::string(20, 'C');
  char out[260];
  EXPECT_FALSE(p.fullPath(longPath.c_str(), out));
  EXPECT_TRUE(p.fullPath(longPath.substr(0, 257).c_str(), out));
  EXPECT_TRUE(p.journal().empty());
}

// Each step works on the tree the steps before it left, so their order matters: RO.TXT is gone
// before the listing is compared, and DOS is called SYS from its rename on.
TEST_F(MemoryPlatformTest, EntryChanges) {
  EXPECT_EQ(p.deleteFile("C:\\DOS\\RO.TXT"), dosAccessDenied);
  EXPECT_EQ(p.deleteFile("C:\\DOS\\UTIL"), dosAccessDenied);
  EXPECT_EQ(p.deleteFile("C:\\DOS\\NONE"), dosFileNotFound);
  // A missing directory on the way is told apart from a missing last name.
  EXPECT_EQ(p.deleteFile("C:\\NONE\\X"), dosPathNotFound);
  uint8_t a = 0;
  EXPECT_EQ(p.getAttributes("c:\\dos\\ro.txt", &a), 0);
  EXPECT_EQ(a, attrReadOnly);
  EXPECT_EQ(p.getAttributes("C:\\DOS\\UTIL", &a), 0);
  EXPECT_EQ(a, attrDirectory);
  EXPECT_EQ(p.getAttributes("C:\\DOS\\NONE", &a), dosFileNotFound);
  // If the directory bit got through, the file would count as a directory, since Node::isDir looks
  // at that bit alone.
  EXPECT_EQ(p.setAttributes("C:\\DOS\\RO.TXT", 0xFF), 0);  // only R, H, S, A stick
  p.getAttributes("C:\\DOS\\RO.TXT", &a);
  EXPECT_EQ(a, attrReadOnly | attrHidden | attrSystem | attrArchive);
  // Clearing the read-only bit is what lets the deletion refused at the start succeed.
  EXPECT_EQ(p.setAttributes("C:\\DOS\\RO.TXT", 0), 0);
  EXPECT_EQ(p.deleteFile("C:\\DOS\\RO.TXT"), 0);

  // A rename does not overwrite an existing entry; replaceFile below does.
  EXPECT_EQ(p.renameEntry("C:\\DOS\\README", "C:\\DOS\\EDIT.COM"), dosAccessDenied);
  EXPECT_EQ(p.renameEntry("C:\\DOS\\NONE", "C:\\DOS\\X"), dosFileNotFound);
  EXPECT_EQ(p.renameEntry("C:\\DOS\\README", "D:\\README"), dosNotSameDevice);
  // A directory cannot move below itself, as that would cut it off from the root.
  EXPECT_EQ(p.renameEntry("C:\\DOS", "C:\\DOS\\UTIL\\DOS"), dosAccessDenied);
  EXPECT_EQ(p.renameEntry("C:\\DOS\\README", "C:\\DOS\\A B"), dosAccessDenied);
  EXPECT_EQ(p.renameEntry("C:\\DOS\\README", "C:\\"), dosAccessDenied);
  EXPECT_EQ(p.renameEntry("C:\\", "C:\\X"), dosAccessDenied);
  EXPECT_EQ(p.renameEntry("C:\\DOS\\README", "C:\\NODIR\\X"), dosPathNotFound);
  EXPECT_EQ(p.renameEntry("C:\\DOS\\README", "C:\\DOS\\readme.txt"), 0);
  EXPECT_EQ(p.list("C:\\DOS"), (Names{"UTIL", "EDIT.COM", "README.TXT", "HID.SYS"}));  // in place
  p.changeDirectory("C:\\DOS\\UTIL");
  // A drive keeps its current directory as a node and not as text, so the path is built anew from
  // the renamed parent.
  EXPECT_EQ(p.renameEntry("C:\\DOS", "C:\\SYS"), 0);
  EXPECT_EQ(cwd(), "C:\\SYS\\UTIL");  // the current directory follows
  // A target in another directory of the same drive moves the file.
  EXPECT_EQ(p.renameEntry("C:\\SYS\\EDIT.COM", "C:\\EDIT.COM"), 0);
  EXPECT_TRUE(p.exists("C:\\EDIT.COM"));

  p.addFile("C:\\NEW.TMP", 0, attrArchive, 0, 0, "new");
  // The target exists and is overwritten, and the source is gone afterwards. The replace to FRESH
  // shows that the target may also be missing.
  EXPECT_EQ(p.replaceFile("C:\\NEW.TMP", "C:\\AUTOEXEC.BAT"), 0);
  EXPECT_EQ(p.fileContent("C:\\AUTOEXEC.BAT"), "new");
  EXPECT_FALSE(p.exists("C:\\NEW.TMP"));
  EXPECT_EQ(p.replaceFile("C:\\AUTOEXEC.BAT", "C:\\FRESH"), 0);
  EXPECT_EQ(p.replaceFile("C:\\FRESH", "C:\\SYS"), dosAccessDenied);
  // A refused replace leaves the file in place, so FRESH still has its text after these two
  // failures.
  EXPECT_EQ(p.replaceFile("C:\\NONE", "C:\\FRESH"), dosFileNotFound);
  EXPECT_EQ(p.fileContent("C:\\FRESH"), "new");
}

TEST_F(MemoryPlatformTest, KeysOutputDateEnvironment) {
  // The length is given because the text holds a NUL, which would end a plain C string after "a".
  p.pushKeys(std::string("a\0\x48", 3));
  EXPECT_EQ(p.keysLeft(), 3u);
  EXPECT_TRUE(p.keyWaiting());
  EXPECT_EQ(p.readKey(), 'a');
  EXPECT_EQ(p.readKey(), 0);
  EXPECT_EQ(p.readKey(), 0x48);
  EXPECT_FALSE(p.keyWaiting());
  // With no key left, readKey does not wait but gives 27, the code of Esc.
  EXPECT_EQ(p.readKey(), 27);

  // Whole keys: a character, an extended key as its scan code in the high
  // byte (never a key of its own), and a NUL with nothing after it.
  p.pushKeys(std::string("y\0\x15n\0", 5));
  EXPECT_EQ(p.readWholeKey(), 'y');
  // The NUL announces an extended key, and its scan code 0x15 moves up one byte to 0x1500, out of
  // the range of characters.
  EXPECT_EQ(p.readWholeKey(), 0x1500);
  EXPECT_EQ(p.readWholeKey(), 'n');
  EXPECT_EQ(p.readWholeKey(), 0);
  EXPECT_FALSE(p.keyWaiting());

  // Written through platform() and read from p, which shows that SetUp installed p.
  platform().writeOutput("hi \x84");
  EXPECT_EQ(p.output(), "hi \x84");
  p.clearOutput();
  EXPECT_EQ(p.output(), "");

  DosDate d = p.today();
  EXPECT_EQ(d.year, 1993);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 31);
  // 31 January 1993 was a Sunday, and weekdays count from 0 for Sunday.
  EXPECT_EQ(d.weekDay, 0);
  // The weekday passed in is 0 but 4 comes back, so it is worked out from the date and not taken
  // from the caller.
  p.setDate({2024, 2, 29, 0});
  EXPECT_EQ(p.today().weekDay, 4);  // a Thursday

  EXPECT_EQ(p.environment("KIV"), nullptr);
  p.setEnvironment("KIV", "/a");
  EXPECT_STREQ(p.environment("KIV"), "/a");
  // A null value removes the variable; it does not leave an empty one.
  p.setEnvironment("KIV", nullptr);
  EXPECT_EQ(p.environment("KIV"), nullptr);

  p.changeDirectory("C:\\DOS\\UTIL");
  EXPECT_TRUE(p.publishCurrentDirectory());
  EXPECT_EQ(p.published(), "C:\\DOS\\UTIL");
}

// An entry is a verb and the full path in capitals, whatever form the caller used. A search is
// written once, when it starts, and closing it adds nothing.
TEST_F(MemoryPlatformTest, JournalShowsDiskWork) {
  p.clearJournal();
  p.changeDirectory("c:\\dos");
  p.makeDirectory("NEW");
  FindData fd;
  p.findFirst("*.*", 0x37, &fd);
  p.findClose(&fd);
  p.deleteFile("EDIT.COM");
  p.removeDirectory("NEW");
  EXPECT_EQ(p.journal(), (Names{"chdir C:\\DOS", "mkdir C:\\DOS\\NEW", "list C:\\DOS", "delete C:\\DOS\\EDIT.COM",
                                "rmdir C:\\DOS\\NEW"}));
}

// --- Critical errors ----------------------------------------------------------

std::vector<std::pair<uint16_t, uint8_t>> raised;
// The handler is a plain function with no place for state, so the test steers it by this value and
// reads what it saw from raised; both outlive a test and are set again before use.
int answer = criticalFail;
// From the tenth recorded fault on it answers fail whatever is set, so a fault that does not go
// away cannot keep criticalRetry looping for ever.
int recordingHandler(uint16_t status, uint8_t code) {
  raised.push_back({status, code});
  return raised.size() < 10 ? answer : criticalFail;
}

TEST_F(MemoryPlatformTest, FaultsGoThroughTheHandler) {
  raised.clear();
  answer = criticalFail;
  FindData fd;
  // Without a handler a fault fails at once.
  p.failNext('C', 1);
  EXPECT_EQ(p.findFirst("C:\\*.*", 0, &fd), dosCriticalFail);
  // failNext ordered a single fault, and the call before used it up.
  EXPECT_EQ(p.findFirst("C:\\*.*", 0, &fd), 0);
  p.findClose(&fd);

  p.setCriticalErrorHandler(recordingHandler);
  p.failNext('D', 1, 0);
  EXPECT_EQ(p.makeDirectory("D:\\X"), dosCriticalFail);
  ASSERT_EQ(raised.size(), 1u);
  // The status counts drives from 0, so D is 3 here but 4 for selectDrive. 0x100 marks a write,
  // and the area begins at bit 9.
  EXPECT_EQ(raised[0].first, 3 | 0x100 | (areaDirectory << 9));  // drive D, write
  EXPECT_EQ(raised[0].second, 0);
  // The fault comes before the change, so a failed operation leaves nothing behind.
  EXPECT_FALSE(p.exists("D:\\X"));

  raised.clear();
  answer = criticalRetry;
  // Two faults are ordered: the first attempt and the first retry meet one each, and the third
  // attempt finds none left.
  p.failNext('D', 2);
  EXPECT_EQ(p.makeDirectory("D:\\X"), 0);  // two retries, then it works
  EXPECT_EQ(raised.size(), 2u);
  EXPECT_TRUE(p.exists("D:\\X"));

  // Selecting, current directory and full path never touch the disk.
  raised.clear();
  // Unlike failNext this holds until it is switched off, however many calls meet it.
  p.setNotReady('D', true);
  p.selectDrive(4);
  EXPECT_EQ(p.currentDrive(), 4);
  EXPECT_EQ(cwd(), "D:\\");
  char out[260];
  EXPECT_TRUE(p.fullPath("X", out));
  EXPECT_TRUE(raised.empty());
  answer = criticalFail;
  EXPECT_EQ(p.changeDirectory("X"), dosCriticalFail);
  int err = 0;
  EXPECT_EQ(p.openFile("D:\\F", FileMode::write, &err), -1);
  EXPECT_EQ(err, dosCriticalFail);
  // This call and the next have no error code to give: a fault looks like "no files" and like
  // "nothing deleted".
  EXPECT_FALSE(p.anyFileExists(0));
  EXPECT_EQ(p.deleteAllFiles(0), 0xFF);
  DiskSpace ds;
  EXPECT_EQ(p.diskSpace(0, &ds), dosCriticalFail);
  ASSERT_FALSE(raised.empty());
  EXPECT_EQ(raised.back().second, 2);
  p.setNotReady('D', false);
  // 0 means the current drive, which is D since selectDrive(4).
  EXPECT_EQ(p.diskSpace(0, &ds), 0);
  EXPECT_GT(ds.totalClusters, ds.freeClusters);
  EXPECT_EQ(p.diskSpace(9, &ds), dosInvalidDrive);

  // A write fault in the middle of a file.
  int h = p.openFile("D:\\F", FileMode::write);
  p.failNext('D', 1, 10);
  // The failure is -1 and not a short count, and the handle stays usable, so the same write can
  // simply be repeated.
  EXPECT_EQ(p.writeFile(h, "abc", 3), -1);
  EXPECT_EQ(p.writeFile(h, "abc", 3), 3);
  p.closeFile(h);
  p.setCriticalErrorHandler(nullptr);
}

}  // namespace
