#include "finder/file_walker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/memory_platform.h"

namespace {

TEST(FileWalkerSetup, MaskSplit) {
  struct Case {
    const char* mask;
    const char* startPath;
    const char* fileMask;
  } cases[] = {
      {"c:\\tools\\*.exe", "c:\\tools\\", "*.EXE"},
      {"c:*.txt", "c:", "*.TXT"},
      {"\\*.TXT", "\\", "\\*.TXT"},  // position 0 never separates
      {"a", "\\", "A"},
      {"c:\\tools\\", "c:\\tools\\", ""},
      {"read*.?e", "\\", "READ*.?E"},
      {"ab:c", "\\", "AB:C"},  // ":" separates only as the second character
      {"x:", "x:", ""},
      {".\\sub\\m\xe4.txt", ".\\sub\\", "M\xe4.TXT"},  // only a-z change case
  };
  for (const Case& c : cases) {
    FileWalker w;
    w.init();
    w.setMask(c.mask);
    EXPECT_STREQ(w.startPath, c.startPath) << c.mask;
    EXPECT_STREQ(w.fileMask, c.fileMask) << c.mask;
    EXPECT_TRUE(w.selectByMask) << c.mask;
  }
  FileWalker w;
  w.init();
  w.setStartDirectory(".\\");
  w.setMask("");
  EXPECT_STREQ(w.startPath, ".\\");
  EXPECT_FALSE(w.selectByMask);
}

TEST(FileWalkerSetup, StartDirectory) {
  struct Case {
    const char* given;
    const char* startPath;
  } cases[] = {{"", "\\"}, {"C:\\DOS", "C:\\DOS\\"}, {".\\", ".\\"}, {"c:", "c:\\"}};
  for (const Case& c : cases) {
    FileWalker w;
    w.init();
    w.setStartDirectory(c.given);
    EXPECT_STREQ(w.startPath, c.startPath) << c.given;
  }
}

class FileWalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mem_.addDrive('C');
    mem_.addFile("C:\\A.TXT", 10);
    mem_.addFile("C:\\SUB\\B.TXT", 20);
    mem_.addFile("C:\\SUB\\DEEP\\C.TXT", 30);
    mem_.addFile("C:\\SUB\\X.DOC", 5);
    mem_.addFile("C:\\DIR.TXT\\IN.TXT", 40);  // a directory whose name matches
    mem_.addFile("C:\\HID.TXT", 50, attrArchive | attrHidden);
    mem_.addFile("C:\\SYS.TXT", 60, attrSystem | attrReadOnly);
    mem_.addFile("C:\\Z.DOC", 70);
    mem_.addDrive('D');
    mem_.addFile("D:\\ON.TXT", 1);
    previous_ = setPlatform(&mem_);
  }
  void TearDown() override { setPlatform(previous_); }

  // Every file handed out, as path and name.
  static std::vector<std::string> walk(FileWalker& w) {
    std::vector<std::string> out;
    for (bool have = w.first(); have; have = w.next()) out.push_back(std::string(w.currentPath()) + w.current()->name);
    w.release();
    return out;
  }

  MemoryPlatform mem_;
  Platform* previous_ = nullptr;
};

TEST_F(FileWalkerTest, Walks) {
  using List = std::vector<std::string>;
  struct Case {
    const char* start;
    const char* mask;  // nullptr: no mask, every file
    bool recurse;
    List expected;
  } cases[] = {
      {"\\",
       "*.txt",
       true,
       {"\\A.TXT", "\\SUB\\B.TXT", "\\SUB\\DEEP\\C.TXT", "\\DIR.TXT\\IN.TXT", "\\HID.TXT", "\\SYS.TXT"}},
      {"\\", "*.txt", false, {"\\A.TXT", "\\HID.TXT", "\\SYS.TXT"}},
      {"\\", nullptr, false, {"\\A.TXT", "\\HID.TXT", "\\SYS.TXT", "\\Z.DOC"}},
      {"\\",
       "*",
       true,
       {"\\A.TXT", "\\SUB\\B.TXT", "\\SUB\\DEEP\\C.TXT", "\\SUB\\X.DOC", "\\DIR.TXT\\IN.TXT", "\\HID.TXT", "\\SYS.TXT",
        "\\Z.DOC"}},
      {"\\", "c:\\sub\\*.txt", true, {"c:\\sub\\B.TXT", "c:\\sub\\DEEP\\C.TXT"}},
      {"\\", "c:*.txt", true, {"c:B.TXT", "c:DEEP\\C.TXT"}},  // the current directory of C: is \SUB
      {".\\", "*.TXT", true, {".\\B.TXT", ".\\DEEP\\C.TXT"}},
      {"\\", "d:\\*.*", true, {"d:\\ON.TXT"}},
      {"\\", "\\*.TXT", true, {}},
      {"\\", "c:\\sub\\", true, {}},
      {"\\", "**", true, {}},
      {"\\", "c:\\nothere\\*.*", true, {}},
      {"\\", "q:\\*.*", true, {}},
  };
  ASSERT_EQ(mem_.changeDirectory("C:\\SUB"), 0);
  for (const Case& c : cases) {
    FileWalker w;
    w.init();
    w.setStartDirectory(c.start);
    if (c.mask) w.setMask(c.mask);
    w.recurse = c.recurse;
    EXPECT_EQ(walk(w), c.expected) << c.start << " " << (c.mask ? c.mask : "(none)");
  }
}

// The name part matches Linux names too, letters in either case: ASCII and
// Latin-1 ones, also from a mask that came as code page 437 ("caf\x82*" is
// "café*" as the command line turned it), other letters as they are.
TEST_F(FileWalkerTest, MasksMatchLinuxNamesInEitherCase) {
  const struct {
    const char* dos;
    const char* host;
  } files[] = {{"CAFE~1.TXT", "caf\xC3\xA9.txt"},
               {"UBER~1.TXT",
                "\xC3\x9C"
                "ber.txt"},
               {"DVOR~1.TXT", "Dvo\xC5\x99\xC3\xA1k.txt"},
               {"ERA~1.TXT",
                "\xC3\x89\xC5\x99"
                "a.txt"},
               {"JA~1.TXT", "\xE6\x97\xA5\xE6\x9C\xAC.txt"}};
  for (const auto& f : files) {
    std::string path = std::string("C:\\LINUX\\") + f.dos;
    mem_.addFile(path.c_str(), 1);
    mem_.setHostName(path.c_str(), f.host);
  }
  using List = std::vector<std::string>;
  const struct {
    const char* mask;
    List expected;
  } cases[] = {
      {"caf\x82*", {"CAFE~1.TXT"}},  // café*, in code page 437
      {"CAF\x90*", {"CAFE~1.TXT"}},  // CAFÉ*
      {"\x81"
       "ber.TXT",
       {"UBER~1.TXT"}},                      // über.TXT
      {"*\xA0k*", {"DVOR~1.TXT"}},           // *ák*
      {"dvo\xC5\x99*", {"DVOR~1.TXT"}},      // UTF-8, as ř has no CP437 byte
      {"\xC3\xA9\xC5\x99*", {"ERA~1.TXT"}},  // éř*: é folded beside ř
      {"*\xE6\x97\xA5*", {"JA~1.TXT"}},      // *日*
      {"DVO\xC5\x98*", {}},                  // Ř is no Latin-1 letter: as on disk
      {"caf\x82", {}},
  };
  for (const auto& c : cases) {
    FileWalker w;
    w.init();
    w.setStartDirectory("\\LINUX\\");
    w.setMask(c.mask);
    List names;
    for (bool have = w.first(); have; have = w.next()) names.push_back(w.current()->name);
    w.release();
    EXPECT_EQ(names, c.expected) << c.mask;
  }
}

struct Script {
  std::map<std::string, int> verdicts;  // by name; missing: keep the walker's
  std::vector<std::string> seen;        // name=verdict as the callback got it
};

int scripted(FileWalker* w, int verdict, void* argument) {
  auto* script = static_cast<Script*>(argument);
  std::string name = w->current()->name;
  script->seen.push_back(name + "=" + std::to_string(verdict));
  auto it = script->verdicts.find(name);
  return it == script->verdicts.end() ? verdict : it->second;
}

// Sets `w` up to walk the *.TXT files, handing every file to `script`.
void scriptWalk(FileWalker* w, Script* script) {
  w->init();
  w->setMask("*.TXT");
  w->useCallback = true;
  w->callback = scripted;
  w->callbackArgument = script;
}

TEST_F(FileWalkerTest, CallbackVerdicts) {
  Script script;
  script.verdicts = {{"B.TXT", walkSkip}, {"X.DOC", walkAccept}, {"IN.TXT", 7}};
  FileWalker w;
  scriptWalk(&w, &script);
  EXPECT_EQ(walk(w), (std::vector<std::string>{"\\A.TXT", "\\SUB\\DEEP\\C.TXT", "\\SUB\\X.DOC", "\\DIR.TXT\\IN.TXT",
                                               "\\HID.TXT", "\\SYS.TXT"}));
  // Every file is presented, with the mask's verdict; directories never.
  EXPECT_EQ(script.seen, (std::vector<std::string>{"A.TXT=1", "B.TXT=1", "C.TXT=1", "X.DOC=2", "IN.TXT=1", "HID.TXT=1",
                                                   "SYS.TXT=1", "Z.DOC=2"}));
}

TEST_F(FileWalkerTest, AbortEndsTheWalkWithTheFileCurrent) {
  for (const char* stopAt : {"A.TXT", "C.TXT"}) {
    Script script;
    script.verdicts = {{stopAt, walkAbort}};
    FileWalker w;
    scriptWalk(&w, &script);
    bool have = w.first();
    int handedOut = 0;
    while (have) {
      ++handedOut;
      have = w.next();
    }
    EXPECT_STREQ(w.current()->name, stopAt);
    EXPECT_EQ(handedOut, std::strcmp(stopAt, "A.TXT") == 0 ? 0 : 2);
    w.release();  // closes the searches still running
    EXPECT_EQ(w.findStack, nullptr);
    EXPECT_EQ(w.pathStack, nullptr);
    EXPECT_FALSE(w.next());
  }
}

TEST_F(FileWalkerTest, RestartsAfterAPartialWalk) {
  FileWalker w;
  w.init();
  w.setMask("*.TXT");
  ASSERT_TRUE(w.first());
  ASSERT_TRUE(w.next());
  EXPECT_STREQ(w.current()->name, "B.TXT");
  ASSERT_TRUE(w.first());
  EXPECT_STREQ(w.current()->name, "A.TXT");
  EXPECT_EQ(walk(w).size(), 6u);
}

TEST_F(FileWalkerTest, TooDeepSubdirectoryIsPassedOver) {
  // \ + 19 names of 13 characters with their "\" = 248 characters; the next
  // name of 8 would make 257, more than the work buffer leaves for "*.*".
  std::string dir = "C:\\";
  for (int i = 0; i < 19; ++i) {
    dir += "ABCDEFGH.XYZ\\";
    mem_.addFile((dir + "F.TXT").c_str());
  }
  mem_.addDirectory((dir + "ABCDEFGH").c_str());
  mem_.addFile((dir + "L.TXT").c_str());
  mem_.addFile("C:\\LAST.TXT");
  FileWalker w;
  w.init();
  w.setMask("*.TXT");
  std::vector<std::string> files = walk(w);
  ASSERT_EQ(files.size(), 6u + 19u + 2u);
  EXPECT_EQ(files[files.size() - 2], dir.substr(2) + "L.TXT");
  EXPECT_EQ(files.back(), "\\LAST.TXT");

  std::string longStart(300, 'S');
  w.init();
  w.setStartDirectory(longStart.c_str());
  EXPECT_FALSE(w.first());
  w.init();
  w.setMask((longStart + "\\*.*").c_str());
  EXPECT_FALSE(w.first());
}

}  // namespace
