#include "foundation/path_buf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/memory_platform.h"
#include "platform/posix_platform.h"

namespace {

class PathBufTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.addDrive('C');
    p.addDrive('D');
    p.addDirectory("C:\\DOS\\UTIL");
    p.addDirectory("C:\\WORK");
    p.addFile("C:\\WORK\\NOTES");
    p.addDirectory("D:\\DATA");
    old = setPlatform(&p);
    path = PathBuf::create();
    ASSERT_NE(path, nullptr);
  }
  void TearDown() override {
    PathBuf::destroy(path);
    setPlatform(old);
  }
  std::string cwd() {
    char buf[260];
    return p.currentDirectory(0, buf) == 0 ? buf : "?";
  }
  std::vector<std::string> names() {
    std::vector<std::string> v;
    for (int i = 0; i < path->depth; ++i) v.push_back(path->name(i));
    return v;
  }
  int parse(const char* text) {
    std::string copy = text;
    return path->parse(copy.data());
  }
  // The path as the composed text without the trailing "\", the platform's
  // form of the same directory.
  std::string mirror() {
    std::string s = path->compose();
    if (s.size() > 3) s.pop_back();
    return s;
  }

  MemoryPlatform p;
  Platform* old = nullptr;
  PathBuf* path = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(PathBufTest, Parse) {
  struct Row {
    const char* text;
    int ok;
    int drive;
    Names names;
  };
  const std::string names32 = [] {
    std::string s = "C:";
    for (int i = 0; i < 32; ++i) s += "\\N" + std::to_string(i);
    return s;
  }();
  const std::string names33 = names32 + "\\LAST";
  const Row rows[] = {
      {"c:\\dos\\util", 1, 3, {"DOS", "UTIL"}},
      {"C:\\", 1, 3, {}},
      {"d:\\data", 1, 4, {"DATA"}},
      {"C:\\\\DOS\\\\\\UTIL", 1, 3, {"DOS", "UTIL"}},  // a run of separators is one
      {"C:\\ABCDEFGHIJKLM", 1, 3, {"ABCDEFGHIJKLM"}},  // 13 characters
      {"\\DOS", 1, 1, {"DOS"}},                        // no drive: the drive stays
      {names32.c_str(), 1, 3, {}},
      {"C:DOS", 0, 0, {}},
      {"C:\\ABCDEFGHIJKLMN", 0, 0, {}},  // 14 characters
      {names33.c_str(), 0, 0, {}},
      {"1:\\DOS", 0, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string text = "A:\\KEEP\\ME";
    ASSERT_EQ(path->parse(text.data()), 1);
    text = r.text;
    EXPECT_EQ(path->parse(text.data()), r.ok);
    if (r.ok) {
      EXPECT_EQ(path->drive, r.drive);
      if (r.text == names32.c_str()) {
        EXPECT_EQ(path->depth, 32);
        EXPECT_STREQ(path->name(31), "N31");
      } else {
        EXPECT_EQ(names(), r.names);
      }
    } else {
      // A failed parse leaves the path as it was.
      EXPECT_EQ(path->drive, 1);
      EXPECT_EQ(names(), (Names{"KEEP", "ME"}));
    }
  }
  char text[] = "c:\\dos\\util";
  path->parse(text);
  EXPECT_STREQ(text, "C:\\DOS\\UTIL");  // upper-cased in place
}

TEST_F(PathBufTest, AFailedParseStillUpperCasesTheWholeText) {
  for (const char* text : {"c:dos\\x", "1:\\dos", "c:\\abcdefghijklmn\\rest", "c:\\a\\abcdefghijklmn"}) {
    std::string t = text;
    EXPECT_EQ(path->parse(t.data()), 0) << text;
    std::string upper = text;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    EXPECT_EQ(t, upper);
  }
}

// Parsing into a path that already holds names (as every reload after a move
// does) leaves it exactly as a parse into a fresh path: the same names, the
// same packed storage, every slot past the depth empty.
TEST_F(PathBufTest, AReparsedPathEqualsAFreshOne) {
  struct Step {
    const char* apply;  // applied first (nullptr: nothing)
    const char* text;   // then parsed
  };
  const Step steps[] = {
      {nullptr, "C:\\DOS\\UTIL"},
      {"BIN", "C:\\DOS\\UTIL\\BIN"},  // one name down
      {"..", "C:\\DOS\\UTIL"},        // up: the old last slot still holds BIN
      {nullptr, "C:\\DOS\\UTILS"},    // a longer last name
      {nullptr, "C:\\DOS\\UTIK"},     // same length, other bytes
      {nullptr, "C:\\DOS\\UT"},       // shorter
      {nullptr, "C:\\DOX\\UT"},       // a change before an unchanged name
      {nullptr, "C:\\ABCDEFGHIJKLM\\UT"},
      {nullptr, "D:\\ABCDEFGHIJKLM\\UT"},  // another drive, same names
      {"..", "D:\\"},
      {nullptr, "C:\\DOS\\UTIL\\A\\B\\C"},
      {"..", "C:\\DOS\\UTIL\\A\\B"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    if (step.apply) {
      std::string name = step.apply;
      ASSERT_EQ(path->apply(name.data()), 1);
    }
    ASSERT_EQ(parse(step.text), 1);
    PathBuf* fresh = PathBuf::create();
    ASSERT_NE(fresh, nullptr);
    std::string text = step.text;
    ASSERT_EQ(fresh->parse(text.data()), 1);
    EXPECT_EQ(path->drive, fresh->drive);
    ASSERT_EQ(path->depth, fresh->depth);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(path->names->lengths[i], fresh->names->lengths[i]) << i;
    const uint16_t used = fresh->names->startOf(32);
    ASSERT_EQ(path->names->startOf(32), used);
    for (uint16_t i = 0; i < fresh->depth; ++i) {
      ASSERT_EQ(path->names->startOf(i), fresh->names->startOf(i));
      EXPECT_EQ(0, std::memcmp(path->names->at(i), fresh->names->at(i), fresh->names->lengths[i])) << i;
    }
    EXPECT_STREQ(path->compose(), fresh->compose());
    PathBuf::destroy(fresh);
  }
}

TEST_F(PathBufTest, Compose) {
  ASSERT_EQ(parse("C:\\"), 1);
  EXPECT_STREQ(path->compose(), "C:\\");
  ASSERT_EQ(parse("c:\\dos\\util"), 1);
  EXPECT_STREQ(path->compose(), "C:\\DOS\\UTIL\\");
  path->drive = 0;
  p.selectDrive(4);
  EXPECT_STREQ(path->compose(), "D:\\DOS\\UTIL\\");  // drive 0: the current drive
}

TEST_F(PathBufTest, ComposeStopsAtTheLastWholeNameThatFits) {
  ASSERT_EQ(parse("C:\\"), 1);
  std::string full = "C:\\";
  for (int i = 0; i < 32; ++i) {
    char name[] = "ABCDEFGH";
    name[7] = static_cast<char>('A' + i % 26);
    full += name;
    full += "\\";
    ASSERT_EQ(path->apply(name), 1);
  }
  std::string composed = path->compose();
  EXPECT_LE(composed.size(), 255u);
  EXPECT_EQ(composed.size(), 3u + 28 * 9);  // 28 names of 8 and their "\"
  EXPECT_EQ(composed.back(), '\\');
  EXPECT_EQ(full.compare(0, composed.size(), composed), 0);
  EXPECT_EQ(path->depth, 32);  // the path itself keeps every name
}

TEST_F(PathBufTest, Apply) {
  struct Row {
    const char* name;
    int ok;
    Names names;  // after applying to C:\DOS\UTIL
  };
  const Row rows[] = {
      {"bin\\", 1, {"DOS", "UTIL", "BIN"}},
      {".", 1, {"DOS", "UTIL"}},
      {"..", 1, {"DOS"}},
      {"", 1, {"DOS", "UTIL"}},
      {"\\", 1, {"DOS", "UTIL"}},
      {"ABCDEFGHIJKLM\\", 1, {"DOS", "UTIL", "ABCDEFGHIJKLM"}},  // 14 with the "\"
      {"ABCDEFGHIJKLMNO", 0, {"DOS", "UTIL"}},                   // 15
      {"A\\B", 0, {"DOS", "UTIL"}},
      {"C:X", 0, {"DOS", "UTIL"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(parse("C:\\DOS\\UTIL"), 1);
    std::string name = r.name;
    EXPECT_EQ(path->apply(name.data()), r.ok);
    EXPECT_EQ(names(), r.names);
  }
  char lower[] = "new";
  ASSERT_EQ(path->apply(lower), 1);
  EXPECT_STREQ(lower, "NEW");  // upper-cased in the caller's text

  ASSERT_EQ(parse("C:\\"), 1);
  char up[] = "..";
  EXPECT_EQ(path->apply(up), 0);  // nothing above the root
  EXPECT_EQ(path->depth, 0);
  for (int i = 0; i < 32; ++i) {
    char n[] = "X";
    ASSERT_EQ(path->apply(n), 1);
  }
  char more[] = "Y";
  EXPECT_EQ(path->apply(more), 0);  // a 33rd name
  char parent[] = "..";
  EXPECT_EQ(path->apply(parent), 1);  // but up still works at depth 32
  EXPECT_EQ(path->depth, 31);
}

TEST_F(PathBufTest, ReadCurrent) {
  ASSERT_EQ(p.changeDirectory("C:\\DOS\\UTIL"), 0);
  ASSERT_EQ(p.changeDirectory("D:\\DATA"), 0);
  EXPECT_EQ(path->readCurrent(0), 1);
  EXPECT_EQ(path->drive, 3);
  EXPECT_EQ(names(), (Names{"DOS", "UTIL"}));
  EXPECT_EQ(path->readCurrent(4), 1);
  EXPECT_EQ(p.currentDrive(), 4);  // the drive stays selected
  EXPECT_STREQ(path->compose(), "D:\\DATA\\");
  EXPECT_EQ(path->readCurrent(7), 0);  // no drive G
  EXPECT_EQ(p.currentDrive(), 4);
  EXPECT_STREQ(path->compose(), "D:\\DATA\\");
}

TEST_F(PathBufTest, ChangeStartsAtTheRootAndCreatesWhatIsMissing) {
  ASSERT_EQ(p.changeDirectory("C:\\DOS\\UTIL"), 0);  // where we start does not matter
  ASSERT_EQ(parse("C:\\WORK\\NEW1\\NEW2"), 1);
  EXPECT_EQ(path->change(false), 0);
  EXPECT_EQ(cwd(), "C:\\WORK");  // the last directory reached
  EXPECT_FALSE(p.exists("C:\\WORK\\NEW1"));

  EXPECT_EQ(path->change(true), 1);
  EXPECT_EQ(cwd(), "C:\\WORK\\NEW1\\NEW2");
  EXPECT_TRUE(p.isDirectory("C:\\WORK\\NEW1\\NEW2"));

  // A file in the way is not a missing directory.
  ASSERT_EQ(parse("C:\\WORK\\NOTES\\SUB"), 1);
  EXPECT_EQ(path->change(true), 0);
  EXPECT_EQ(cwd(), "C:\\WORK");

  ASSERT_EQ(parse("D:\\"), 1);
  EXPECT_EQ(path->change(false), 1);
  EXPECT_EQ(p.currentDrive(), 4);
  EXPECT_EQ(cwd(), "D:\\");

  path->drive = 9;  // no drive I
  EXPECT_EQ(path->change(false), 0);
  EXPECT_EQ(p.currentDrive(), 4);
}

TEST_F(PathBufTest, EnterMirrorsTheDirectoryTheProcessIsIn) {
  ASSERT_EQ(path->readCurrent(3), 1);
  EXPECT_EQ(path->enter("dos"), 1);
  EXPECT_EQ(cwd(), "C:\\DOS");
  EXPECT_EQ(names(), (Names{"DOS"}));
  EXPECT_EQ(path->enter("util"), 1);
  EXPECT_EQ(mirror(), "C:\\DOS\\UTIL");

  EXPECT_EQ(path->enter("MISSING"), 0);
  EXPECT_EQ(cwd(), "C:\\DOS\\UTIL");
  EXPECT_EQ(mirror(), cwd());  // reloaded after the failed move

  // Someone else moved the process: the next move still starts at the root
  // and the path is reloaded from where it ends.
  ASSERT_EQ(p.changeDirectory("C:\\WORK"), 0);
  EXPECT_EQ(path->enter(".."), 1);
  EXPECT_EQ(cwd(), "C:\\DOS");
  EXPECT_EQ(mirror(), "C:\\DOS");

  // Moved to a directory of the same depth that holds the same name: the
  // step goes down from the path, not from where the process was put.
  p.addDirectory("C:\\WORK\\UTIL");
  ASSERT_EQ(p.changeDirectory("C:\\WORK"), 0);
  EXPECT_EQ(path->enter("UTIL"), 1);
  EXPECT_EQ(cwd(), "C:\\DOS\\UTIL");
  ASSERT_EQ(p.changeDirectory("C:\\WORK\\UTIL"), 0);
  EXPECT_EQ(path->enter(".."), 1);
  EXPECT_EQ(cwd(), "C:\\DOS");

  EXPECT_EQ(path->enter(""), 1);
  EXPECT_EQ(path->enter(nullptr), 0);
  EXPECT_EQ(path->enter(".."), 1);
  EXPECT_EQ(path->enter(".."), 0);  // above the root
  EXPECT_EQ(mirror(), "C:\\");

  // A critical error on the way fails the move; the path follows the disk.
  ASSERT_EQ(path->enter("DOS"), 1);
  p.failNext('C', 1);
  EXPECT_EQ(path->enter("UTIL"), 0);
  EXPECT_EQ(mirror(), cwd());
}

TEST_F(PathBufTest, EnterCreating) {
  ASSERT_EQ(path->readCurrent(3), 1);
  ASSERT_EQ(path->enter("WORK"), 1);
  EXPECT_EQ(path->enterCreating("fresh"), 1);
  EXPECT_EQ(cwd(), "C:\\WORK\\FRESH");
  EXPECT_EQ(mirror(), cwd());
  EXPECT_EQ(path->enterCreating(".."), 1);
  EXPECT_EQ(cwd(), "C:\\WORK");

  // NOTES is a file: nothing can be made, and the path names where the
  // process stayed.
  EXPECT_EQ(path->enterCreating("NOTES"), 0);
  EXPECT_EQ(cwd(), "C:\\WORK");
  EXPECT_EQ(mirror(), "C:\\WORK");
}

TEST_F(PathBufTest, ParseFull) {
  ASSERT_EQ(p.changeDirectory("C:\\DOS\\UTIL"), 0);
  EXPECT_EQ(path->parseFull("..\\x"), 1);
  EXPECT_EQ(path->drive, 3);
  EXPECT_EQ(names(), (Names{"DOS", "X"}));
  EXPECT_EQ(path->parseFull("d:/data/"), 1);
  EXPECT_STREQ(path->compose(), "D:\\DATA\\");
  EXPECT_EQ(path->parseFull(""), 0);
  EXPECT_EQ(path->parseFull("C:\\.."), 0);
}

TEST_F(PathBufTest, PathsAtThePlatformLimitAreEnteredWhole) {
  // 28 names of 8 and one of 4: 259 characters, the longest DOS path.
  std::string deep = "C:";
  for (int i = 0; i < 28; ++i) {
    std::string n = "DIRNAM";
    n += static_cast<char>('A' + i / 10);
    n += static_cast<char>('0' + i % 10);
    deep += "\\" + n;
  }
  deep += "\\LAST";
  ASSERT_EQ(deep.size(), 259u);
  p.addDirectory(deep.c_str());
  ASSERT_EQ(p.changeDirectory(deep.c_str()), 0);

  ASSERT_EQ(path->readCurrent(0), 1);
  EXPECT_EQ(path->depth, 29);
  std::string composed = path->compose();
  EXPECT_EQ(composed, deep.substr(0, 255));  // cut after the 28th name

  ASSERT_EQ(p.changeDirectory("C:\\"), 0);
  EXPECT_EQ(path->change(false), 1);  // moving uses the names, never the text
  EXPECT_EQ(cwd(), deep);
}

// The same moves on real directories.
// A path changed without the process, or the process moved without the
// path, is never taken for where the process stands: each case starts with
// the process and `path` in C:\DOS, changes one of them, and enters `name`.
// Needs C:\DOS\UTIL, C:\WORK\UTIL and drive D.
void expectMovesStartWhereTheProcessIs(Platform& p, PathBuf* path) {
  auto reparse = [path](const char* text) {
    std::string copy = text;
    return path->parse(copy.data());
  };
  auto rename = [path](const char* name) {
    std::string copy = name;
    return path->apply(copy.data());
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* name;
    const char* reached;
  } cases[] = {
      {"nothing moved", [] {}, "UTIL", "C:\\DOS\\UTIL"},
      {"a name the platform writes otherwise", [] {}, "util.", "C:\\DOS\\UTIL"},
      {"a name applied", [&] { rename("UTIL"); }, "..", "C:\\DOS"},
      {"a name dropped", [&] { rename(".."); }, "WORK", "C:\\WORK"},
      {"another path parsed", [&] { reparse("C:\\WORK"); }, "UTIL", "C:\\WORK\\UTIL"},
      {"the process moved", [&] { p.changeDirectory("C:\\WORK\\UTIL"); }, "..", "C:\\"},
      {"the process moved down", [&] { p.changeDirectory("UTIL"); }, "UTIL", "C:\\DOS\\UTIL"},
      {"another drive selected", [&] { p.selectDrive(4); }, "UTIL", "C:\\DOS\\UTIL"},
      {"changed by the path", [&] { reparse("C:\\WORK"), path->change(false); }, "UTIL", "C:\\WORK\\UTIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(p.changeDirectory("C:\\DOS"), 0);
    ASSERT_EQ(path->readCurrent(3), 1);
    c.change();
    EXPECT_EQ(path->enter(c.name), 1);
    char here[260];
    ASSERT_EQ(p.currentDirectory(0, here), 0);
    EXPECT_STREQ(here, c.reached);
    std::string composed = path->compose();
    if (composed.size() > 3) composed.pop_back();
    EXPECT_EQ(composed, c.reached);
    EXPECT_EQ(p.currentDrive(), 3);
  }
}

TEST_F(PathBufTest, MovesStartWhereTheProcessIs) {
  p.addDirectory("C:\\WORK\\UTIL");
  expectMovesStartWhereTheProcessIs(p, path);
}

TEST(PathBufPosix, MovesAndCreatesOnHostDirectories) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("pathbuf_test_" + std::to_string(std::random_device{}()));
  fs::remove_all(base);
  fs::create_directories(base / "Work" / "src");
  setenv("DOSDRIVES", ("C=" + base.string() + ";D=" + (base / "Work").string()).c_str(), 1);
  unsetenv("DOSLABELS");
  std::unique_ptr<Platform> posix = makePosixPlatform();
  ASSERT_NE(posix, nullptr);
  Platform* old = setPlatform(posix.get());
  PathBuf* path = PathBuf::create();
  ASSERT_NE(path, nullptr);

  ASSERT_EQ(path->readCurrent(3), 1);
  EXPECT_EQ(path->enter("work"), 1);
  EXPECT_EQ(path->enter("SRC"), 1);
  EXPECT_STREQ(path->compose(), "C:\\WORK\\SRC\\");
  EXPECT_EQ(path->enter("MISSING"), 0);
  EXPECT_STREQ(path->compose(), "C:\\WORK\\SRC\\");

  char text[] = "C:\\WORK\\NEW1\\NEW2";
  ASSERT_EQ(path->parse(text), 1);
  EXPECT_EQ(path->change(true), 1);
  EXPECT_TRUE(fs::is_directory(base / "Work" / "NEW1" / "NEW2"));
  EXPECT_EQ(path->enterCreating("made"), 1);
  EXPECT_TRUE(fs::is_directory(base / "Work" / "NEW1" / "NEW2" / "MADE"));
  EXPECT_STREQ(path->compose(), "C:\\WORK\\NEW1\\NEW2\\MADE\\");

  fs::create_directories(base / "dos" / "util");
  fs::create_directories(base / "Work" / "util");
  expectMovesStartWhereTheProcessIs(*posix, path);

  PathBuf::destroy(path);
  setPlatform(old);
  posix.reset();
  fs::remove_all(base);
}

}  // namespace
