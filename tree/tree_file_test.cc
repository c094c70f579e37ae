#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fault_platform.h"
#include "platform/memory_platform.h"
#include "platform/posix_drive_map.h"
#include "platform/posix_platform.h"
#include "tree/dir_tree.h"
#include "tree/test_trees.h"

namespace {

constexpr char kHeader[] = "% KIV Directory Tree 1.03\n%\n";

// Fails one chosen step of writing a file, as a full or failing disk would.
struct FaultyPlatform : MemoryPlatform {
  std::string fail;  // "create", "write", "close", "replace", "read" or ""

  int openFile(const char* path, FileMode mode, int* error) override {
    if (fail == "create" && mode != FileMode::read) return -1;
    return MemoryPlatform::openFile(path, mode, error);
  }
  long readFile(int handle, void* buffer, size_t size) override {
    if (fail == "read") return -1;
    return MemoryPlatform::readFile(handle, buffer, size);
  }
  long writeFile(int handle, const void* buffer, size_t size) override {
    if (fail == "write") return static_cast<long>(size / 2);  // the disk is full
    return MemoryPlatform::writeFile(handle, buffer, size);
  }
  int closeFile(int handle) override {
    int rc = MemoryPlatform::closeFile(handle);
    return fail == "close" ? dosAccessDenied : rc;
  }
  int replaceFile(const char* from, const char* to) override {
    if (fail == "replace") return dosAccessDenied;
    return MemoryPlatform::replaceFile(from, to);
  }
};

struct FileTest : ::testing::Test {
  FaultyPlatform memory;
  Platform* previous = nullptr;
  DirTree* tree = DirTree::create();

  FileTest() {
    memory.addDrive('C');
    memory.addDrive('D', "DATA");
    memory.addDrive('A');
    previous = setPlatform(&memory);
    tree->sharedFileName = 1;
  }
  ~FileTest() override {
    DirTree::destroy(tree);
    setPlatform(previous);
  }

  bool loadText(const std::string& content) {
    memory.addFile("C:\\DIRTREEC.KIV", static_cast<uint32_t>(content.size()), attrArchive, 0x1A3F, 0x4A60, content);
    return tree->load('c', "C:\\");
  }
  std::string uniqueName(char letter = 'A') {
    tree->sharedFileName = 0;
    return tree->infoFileName(letter);
  }
};

const std::vector<std::string> kExample = {"C:", " A", "  A1", "  A2", " B"};

TEST_F(FileTest, SavedBytes) {
  fillTree(tree, kExample);
  tree->modified = 1;
  ASSERT_TRUE(tree->save('D', "C:\\"));  // the label comes from the slot's letter
  EXPECT_EQ(memory.fileContent("C:\\DIRTREED.KIV"), std::string(kHeader) +
                                                        "% Volume-Id: DATA\n%\n"
                                                        "\xC4"
                                                        "0C:\n\xC2"
                                                        "1A\n\xC2"
                                                        "2A1\n\xC0"
                                                        "2A2\n\xC0"
                                                        "1B\n");
  EXPECT_EQ(tree->modified, 0);
  tree->resetToRoot("C:");
  tree->modified = 1;
  ASSERT_TRUE(tree->save('C', "C:\\"));
  EXPECT_EQ(memory.fileContent("C:\\DIRTREEC.KIV"), std::string(kHeader) + "\xC4" + "0C:\n");
  EXPECT_EQ(memory.list("C:\\"), (std::vector<std::string>{"DIRTREED.KIV", "DIRTREEC.KIV"}));  // no temporary left
}

TEST_F(FileTest, UnmodifiedOrEmptyTreeIsNotWritten) {
  fillTree(tree, kExample);
  memory.clearJournal();
  EXPECT_TRUE(tree->save('C', "C:\\"));
  EXPECT_TRUE(memory.journal().empty());
  // A read that failed once must not replace the file with an empty tree.
  const std::string good =
      "\xC4"
      "0C:\n";
  memory.addFile("C:\\DIRTREEC.KIV", 5, attrArchive, 0x1A3F, 0x4A60, good);
  memory.fail = "read";
  tree->modified = 1;
  EXPECT_FALSE(tree->load('C', "C:\\"));
  memory.fail = "";
  EXPECT_EQ(tree->count(), 0);
  EXPECT_TRUE(tree->save('C', "C:\\"));
  EXPECT_EQ(memory.fileContent("C:\\DIRTREEC.KIV"), good);
}

TEST_F(FileTest, RoundTripKeepsKindsDepthsAndNames) {
  fillTree(tree, {"C:", " DOS", "  UTIL", "   X", "  BIN", " WORK", " TMP", "  A", "  B", "  C"});
  std::string before = outline(tree);
  tree->modified = 1;
  EXPECT_FALSE(tree->save('C', "D:\\TREES\\"));  // the directory does not exist
  EXPECT_EQ(tree->modified, 1);
  ASSERT_TRUE(tree->save('C', "D:"));
  DirTree* read = DirTree::create();
  read->sharedFileName = 1;
  read->modified = 1;
  ASSERT_TRUE(read->load('c', "D:\\"));
  EXPECT_EQ(outline(read), before);
  EXPECT_EQ(read->driveLetter, 'C');
  EXPECT_EQ(read->modified, 0);
  EXPECT_EQ(read->lineCount, tree->lineCount);
  EXPECT_EQ(read->column[3], tree->column[3]);
  DirTree::destroy(read);
}

// A full array: the operations at its end, a round trip through the file,
// and a file with one node line more. The real limit is 4,194,304 nodes
// (dir_tree_test holds that many); a file of that size is too heavy for the
// memory platform in a unit test, so both arrays' limit is lowered to 40,000
// here, past every 16-bit index and line number.
TEST_F(FileTest, AFullArrayAtTheLimit) {
  constexpr int kFull = 40000;
  tree->nodes->limit = kFull;
  std::vector<std::string> lines = {"C:"};
  char name[16];
  for (int i = 1; i < kFull; ++i) {
    std::snprintf(name, sizeof name, " N%05d", i);
    lines.push_back(name);
  }
  fillTree(tree, lines);
  ASSERT_EQ(tree->count(), kFull);
  EXPECT_EQ(tree->lineCount, kFull - 1u);  // N00001 shares the root's line
  std::string pattern = "N39999";
  EXPECT_EQ(tree->search(pattern.data(), 0, false), 39999);
  EXPECT_STREQ(tree->pathOf(39999), "C:\\N39999\\");
  EXPECT_EQ(tree->lastSiblingOf(1), 39999);
  EXPECT_EQ(tree->parentOf(39999), 0);
  EXPECT_NE(std::string(tree->renderLine(39998, 40)).find("N39999"), std::string::npos);
  std::string extra = "NEW";
  EXPECT_EQ(tree->insertChild(39999, extra.data()), -1);
  EXPECT_EQ(tree->count(), kFull);
  EXPECT_TRUE(tree->node(39999)->lastChild());

  tree->modified = 1;
  ASSERT_TRUE(tree->save('C', "C:\\"));
  DirTree* read = DirTree::create();
  read->sharedFileName = 1;
  read->nodes->limit = kFull;
  ASSERT_TRUE(read->load('C', "C:\\"));
  EXPECT_EQ(read->count(), kFull);
  EXPECT_EQ(outline(read), outline(tree));
  DirTree::destroy(read);

  std::string text = std::string(kHeader) + "\xC4" + "0C:\n";
  for (int i = 1; i <= kFull; ++i) {
    std::snprintf(name, sizeof name, "%c1N%05d\n", i == kFull ? '\xC0' : (i == 1 ? '\xC2' : '\xC3'), i);
    text += name;
  }
  EXPECT_FALSE(loadText(text));
  EXPECT_EQ(tree->count(), 0);

  EXPECT_EQ(tree->removeSubtree(39999), 0);  // an empty array: nothing there

  tree->nodes->limit = BlockArray::kMaxRecords;  // the real limit takes it
  EXPECT_TRUE(loadText(text));
  EXPECT_EQ(tree->count(), kFull + 1);
}

TEST_F(FileTest, FailedSaveKeepsTheOldFileAndModified) {
  const std::string old = std::string(kHeader) + "\xC4" + "0OLD\n";
  for (const char* step : {"create", "write", "close", "replace"}) {
    memory.addFile("C:\\DIRTREEC.KIV", static_cast<uint32_t>(old.size()), attrArchive, 0x1A3F, 0x4A60, old);
    fillTree(tree, kExample);
    tree->modified = 1;
    memory.fail = step;
    EXPECT_FALSE(tree->save('C', "C:\\")) << step;
    memory.fail = "";
    EXPECT_EQ(tree->modified, 1) << step;
    EXPECT_EQ(memory.fileContent("C:\\DIRTREEC.KIV"), old) << step;
    EXPECT_EQ(memory.list("C:\\"), std::vector<std::string>{"DIRTREEC.KIV"}) << step;
  }
}

TEST_F(FileTest, LoadOutcomes) {
  struct {
    const char* name;
    std::string content;
    bool ok;
    const char* shape;
  } cases[] = {
      {"plain",
       std::string(kHeader) + "\xC4"
                              "0C:\n\xC2"
                              "1A\n\xC0"
                              "1B\n",
       true, "o0C: f1A l1B"},
      {"CR LF",
       "%\r\n\xC4"
       "0C:\r\n\xC4"
       "1A\r\n",
       true, "o0C: o1A"},
      {"no final line end",
       "\xC4"
       "0C:",
       true, "o0C:"},
      {"Ctrl-Z ends the file",
       "\xC4"
       "0C:\r\n\x1A\r\n",
       true, "o0C:"},
      {"blank and more text",
       "\xC4"
       "0C: more text\n",
       true, "o0C:"},
      {"bracket",
       "\xC4"
       "0C:[1]\n",
       true, "o0C:"},
      {"long name",
       "\xC4"
       "0C:\n\xC4"
       "1ABCDEFGHIJKLMNOPQ\n",
       true, "o0C: o1ABCDEFGHIJKL"},
      // The rest of an overlong line is dropped, never read as a line of its own.
      {"long line",
       "%" + std::string(78, 'x') +
           "\xC4"
           "1BAD\n\xC4"
           "0C:" +
           std::string(100, 'Y') + "\n",
       true, "o0C:YYYYYYYYYY"},
      {"depth 34",
       "\xC4"
       "0C:\n\xC4"
       "RX\n",
       true, "o0C: o34X"},
      {"depth modulo 64",
       "\xC4"
       "pC:\n",
       true, "o0C:"},
      {"depth above 34",
       "\xC4"
       "0C:\n\xC4"
       "SX\n",
       false, ""},
      {"only comments", std::string(kHeader) + "% Volume-Id: X\n%\n", false, ""},
      {"empty file", "", false, ""},
      {"damaged line",
       "\xC4"
       "0C:\nX1A\n",
       false, ""},
      {"empty line",
       "\xC4"
       "0C:\n\n\xC4"
       "1A\n",
       false, ""},
      {"kind alone",
       "\xC4"
       "0C:\n\xC4\n",
       false, ""},
  };
  for (const auto& c : cases) {
    fillTree(tree, kExample);
    tree->modified = 1;
    EXPECT_EQ(loadText(c.content), c.ok) << c.name;
    EXPECT_EQ(outline(tree), c.shape) << c.name;
    if (c.ok) {
      EXPECT_EQ(tree->modified, 0) << c.name;
      EXPECT_LE(tree->nameWidth[1], 12) << c.name;
    } else {
      EXPECT_EQ(tree->lineCount, 0) << c.name;
      EXPECT_EQ(tree->renderLine(0, 4), std::string("    ")) << c.name;
    }
  }
}

TEST_F(FileTest, MissingFileLeavesTheTreeAlone) {
  fillTree(tree, kExample);
  tree->modified = 1;
  EXPECT_FALSE(tree->load('C', "C:\\"));
  EXPECT_EQ(outline(tree), "o0C: f1A f2A1 l2A2 l1B");
  EXPECT_EQ(tree->modified, 1);
}

TEST_F(FileTest, SharedName) {
  EXPECT_STREQ(tree->infoFileName('c'), "DIRTREEC.KIV");
  EXPECT_STREQ(tree->infoFileName('W'), "DIRTREEW.KIV");
}

// Check values from the root listing; the expected names follow from the
// CRC-16/X-25 of the fed bytes (123456789 gives 0x906E, written 6E90).
TEST_F(FileTest, UniqueNameFromTheBaseDirectory) {
  memory.addFile("A:\\ABC", 5);
  EXPECT_EQ(uniqueName(), "C5122F9F.KIV");  // B is the CRC of "ABC", byte-swapped
  memory.addDirectory("A:\\SUB");           // reported twice: before and after
  EXPECT_EQ(uniqueName(), "6461BA8B.KIV");
  memory.addFile("A:\\DIRTREEA.KIV", 40);
  memory.addFile("A:\\~1234567.KIV", 40);  // another process's temporary file
  memory.addFile("A:\\6461BA8B.KIV", 40);
  EXPECT_EQ(uniqueName(), "6461BA8B.KIV");
  memory.addFile("A:\\NEW.TXT");
  EXPECT_NE(uniqueName(), "6461BA8B.KIV");
}

TEST_F(FileTest, UniqueNameSourcesAndRestoredDirectory) {
  memory.addFile("C:\\WORK\\ABC", 5);
  memory.addDirectory("C:\\WORK\\SUB");
  memory.addDirectory("C:\\DOS");
  ASSERT_EQ(memory.changeDirectory("C:\\DOS"), 0);
  EXPECT_EQ(uniqueName('A'), "00.KIV");  // the given letter: A's empty root
  tree->driveLetter = 'C';
  std::string root = uniqueName('A');  // the tree's own drive
  EXPECT_NE(root, "00.KIV");
  ASSERT_TRUE(tree->setBasePath("C:\\WORK\\"));
  EXPECT_EQ(uniqueName('W'), "6461BA8B.KIV");  // ABC and SUB as above
  char cwd[260];
  ASSERT_EQ(memory.currentDirectory(3, cwd), 0);
  EXPECT_STREQ(cwd, "C:\\DOS");
  EXPECT_EQ(memory.currentDrive(), 3);
  ASSERT_TRUE(tree->setBasePath("C:\\MISSING\\"));
  EXPECT_EQ(uniqueName('W'), "");  // an unlistable base has no name
  fillTree(tree, kExample);
  tree->modified = 1;
  EXPECT_FALSE(tree->save('W', "C:\\"));
  EXPECT_EQ(tree->modified, 1);
  EXPECT_FALSE(tree->load('W', "C:\\"));
}

TEST_F(FileTest, SavingIntoTheBaseDirectoryKeepsTheUniqueName) {
  memory.addFile("A:\\ABC", 5);
  fillTree(tree, kExample);
  tree->modified = 1;
  std::string name = uniqueName();
  ASSERT_TRUE(tree->save('A', "A:\\"));
  EXPECT_EQ(memory.list("A:\\"), (std::vector<std::string>{"ABC", name}));
  EXPECT_EQ(uniqueName(), name);
  DirTree* read = DirTree::create();
  ASSERT_TRUE(read->load('A', "A:\\"));
  EXPECT_EQ(outline(read), outline(tree));
  DirTree::destroy(read);
}

TEST_F(FileTest, OverlongTreeFilePathIsRefused) {
  fillTree(tree, kExample);
  tree->modified = 1;
  std::string directory = "C:\\" + std::string(250, 'X') + "\\";
  EXPECT_FALSE(tree->save('C', directory.c_str()));
  EXPECT_FALSE(tree->load('C', directory.c_str()));
  EXPECT_EQ(outline(tree), "o0C: f1A f2A1 l2A2 l1B");
}

// Temporaries left by saves that were killed go with the next save into the
// same directory, when they are more than five minutes older than the file
// just written (31 Jan 1993 12:00:00 on the memory platform).
TEST_F(FileTest, StaleTemporariesOfKilledSavesAreRemoved) {
  struct Row {
    const char* path;
    uint16_t date, time;
    uint8_t attributes;
    bool kept;
  };
  const uint16_t jan31 = 0x1A3F, jan30 = 0x1A3E, feb1 = 0x1A41;
  const std::vector<Row> rows = {
      {"C:\\~0ABCDEF.KIV", jan31, 0x4A60, attrArchive, false},               // 9:19
      {"C:\\~1234567.KIV", jan30, 0x6020, attrArchive, false},               // a day and a minute old
      {"C:\\~7654321.KIV", jan31, 0x5E40, attrHidden | attrArchive, false},  // 11:50, hidden
      {"C:\\~89ABCDE.KIV", jan31, 0x5F40, attrArchive, true},                // 11:58: a save may still run
      {"C:\\~FEDCBA9.KIV", feb1, 0x0000, attrArchive, true},                 // from a clock ahead
      {"C:\\~0000000.KIV", jan31, 0x4A60, attrReadOnly | attrArchive, true},
      {"C:\\~NOTHEX.KIV", jan31, 0x4A60, attrArchive, true},  // not the save's pattern
      {"C:\\~ABCDEFG.KIV", jan31, 0x4A60, attrArchive, true},
      {"C:\\~0ABCDEF.TXT", jan31, 0x4A60, attrArchive, true},
      {"C:\\SUB\\~0ABCDEF.KIV", jan31, 0x4A60, attrArchive, true},  // another directory
  };
  for (const Row& row : rows) memory.addFile(row.path, 10, row.attributes, row.date, row.time);
  fillTree(tree, kExample);
  tree->modified = 1;
  ASSERT_TRUE(tree->save('C', "C:\\"));
  for (const Row& row : rows) EXPECT_EQ(memory.exists(row.path), row.kept) << row.path;
  EXPECT_TRUE(memory.exists("C:\\DIRTREEC.KIV"));
}

// On real directories: a scan through the POSIX platform, saved and read back.
TEST(PosixTreeFile, BuildSaveLoadOnRealDirectories) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kiv-treefile-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path root = pattern;
  fs::create_directories(root / "dos" / "util");
  fs::create_directories(root / "work" / "A Long Directory Name" / "deep");
  fs::create_directories(root / ".hidden");
  std::ofstream(root / "readme.txt") << "text";
  setenv("DOSDRIVES", ("C=" + root.string()).c_str(), 1);
  setenv("DOSLABELS", "C=DISK1", 1);
  {
    std::unique_ptr<Platform> posix = makePosixPlatform();
    ASSERT_NE(posix, nullptr);
    Platform* previous = setPlatform(posix.get());
    DirTree* tree = DirTree::create();
    DirTree* read = DirTree::create();
    ASSERT_TRUE(tree->build('C', "C:\\"));
    EXPECT_EQ(tree->count(), 7);
    tree->sharedFileName = 0;
    std::string unique = tree->infoFileName('C');
    tree->sharedFileName = 1;
    ASSERT_TRUE(tree->save('C', "C:\\"));
    read->sharedFileName = 1;
    ASSERT_TRUE(read->load('C', "C:\\"));
    EXPECT_EQ(outline(read), outline(tree));
    read->sharedFileName = 0;
    EXPECT_EQ(read->infoFileName('C'), unique);  // the tree file does not count

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{".hidden", "DIRSTMPC.KIV", "DIRTREEC.KIV", "dos", "readme.txt", "work"}));
    std::ifstream in(root / "DIRTREEC.KIV", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(bytes.substr(0, 54), std::string(kHeader) +
                                       "% Volume-Id: DISK1\n%\n\xC4"
                                       "0C:\n");
    DirTree::destroy(read);
    DirTree::destroy(tree);
    setPlatform(previous);
  }
  unsetenv("DOSLABELS");
  fs::remove_all(root);
}

// The save on real files with each of its calls failing in turn, as an
// error and as a critical error answered FAIL: the old file stays byte for
// byte, or the new one is complete, and no temporary stays beside it.
TEST(PosixTreeFile, EveryFailingStepOfASaveKeepsOneCompleteFile) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kiv-treefault-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path root = pattern;
  fs::create_directories(root / "work" / "src");
  const std::string old = std::string(kHeader) +
                          "\xC4"
                          "0C:\n";
  std::unique_ptr<Platform> posix =
      makePosixPlatformFrom(parseDriveMap(("C=" + root.string()).c_str(), nullptr, "/", nullptr));
  FaultPlatform faults(*posix);
  Platform* previous = setPlatform(&faults);
  auto bytes = [&] {
    std::ifstream in(root / "DIRTREEC.KIV", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto saveOnce = [&](FaultKind kind, int n, bool critical) {
    std::ofstream(root / "DIRTREEC.KIV", std::ios::binary) << old;
    DirTree* tree = DirTree::create();
    tree->sharedFileName = 1;
    tree->build('C', "C:\\");
    int calls = faults.calls(kind);
    if (critical) {
      faults.raiseAt(kind, n, 2);
    } else if (n > 0) {
      faults.failCall(kind, n, dosAccessDenied);
    }
    bool saved = tree->save('C', "C:\\");
    faults.disarm();
    bool modified = tree->modified;
    DirTree::destroy(tree);
    return std::make_tuple(saved, modified, faults.calls(kind) - calls);
  };
  saveOnce(FaultKind::openFile, 0, false);  // without a fault: the new file
  const std::string fresh = bytes();
  ASSERT_NE(fresh, old);
  int injected = 0;
  for (int k = 0; k < static_cast<int>(FaultKind::count); ++k) {
    auto kind = static_cast<FaultKind>(k);
    int calls = std::get<2>(saveOnce(kind, 0, false));
    for (int n = 1; n <= calls; ++n) {
      for (bool critical : {false, true}) {
        auto [saved, modified, unused] = saveOnce(kind, n, critical);
        std::string where = std::string(faultKindName(kind)) + " #" + std::to_string(n) + (critical ? " critical" : "");
        ++injected;
        EXPECT_EQ(bytes(), saved ? fresh : old) << where;
        EXPECT_EQ(modified, !saved) << where;
        for (const auto& e : fs::directory_iterator(root))
          EXPECT_NE(e.path().filename().string()[0], '~') << where << ": " << e.path().filename();
      }
    }
  }
  std::printf("injected failures: %d\n", injected);
  EXPECT_GT(injected, 10);
  setPlatform(previous);
  fs::remove_all(root);
}

}  // namespace

namespace {

// What jumpInFile found for one search agrees with the loaded tree: the
// node, its path and the nodes with host names of their own on its way.
void expectFound(const DirTree* loaded, int32_t node, const DirTree::FileFound& found) {
  EXPECT_EQ(found.node, node);
  if (node < 0 || found.node != node) return;
  EXPECT_STREQ(found.path, loaded->pathOf(node));
  std::vector<int32_t> way;
  for (int32_t i = node; i > 0; i = loaded->parentOf(i)) way.insert(way.begin(), i);
  int k = 0;
  for (int32_t i : way) {
    if (!loaded->node(i)->host) continue;
    ASSERT_LT(k, found.hostSteps);
    EXPECT_EQ(found.stepEnd[k], std::strlen(loaded->pathOf(i)) - 1);
    EXPECT_STREQ(found.hostNames + found.hostAt[k], loaded->hostNameOf(i));
    ++k;
  }
  EXPECT_EQ(found.hostSteps, k);
}

// Compares jumpInFile on the tree file of `tree` with the loaded tree, from
// every `step`-th node as the current directory, for every pattern.
void expectFileJumpAsLoaded(DirTree* tree, const std::vector<std::string>& patterns, int step) {
  DirTree* loaded = DirTree::create();
  loaded->sharedFileName = 1;
  ASSERT_TRUE(loaded->setBasePath(tree->basePath));
  ASSERT_TRUE(loaded->load('C', "C:\\"));
  auto j = std::make_unique<DirTree::FileJump>();
  for (int32_t node = 0; node < loaded->count(); node += step) {
    std::string cwd = loaded->pathOf(node);
    int32_t s = loaded->findPath(cwd.c_str(), false, true);
    for (const std::string& p : patterns) {
      SCOPED_TRACE(::testing::Message() << cwd << " " << p);
      std::string a = p, b = p, c = p, d = p;
      ASSERT_TRUE(tree->jumpInFile('C', "C:\\", a.data(), cwd.c_str(), j.get()));
      EXPECT_TRUE(j->regular);
      EXPECT_EQ(j->count, loaded->count());
      // findPath stops at the first sibling of a name; a path that lies
      // under a later one is not whole for it.
      bool whole = std::string(loaded->pathOf(s)) == cwd;
      EXPECT_EQ(j->cwdNode, whole ? s : -1);
      if (!whole) continue;
      expectFound(loaded, loaded->search(b.data(), 0, false), j->fromStart);
      expectFound(loaded, loaded->search(c.data(), s, false), j->fromCwd);
      expectFound(loaded, s + 1 < loaded->count() ? loaded->search(d.data(), s + 1, false) : -1, j->afterCwd);
    }
  }
  // Without a pattern only the current directory is looked up.
  std::string last = loaded->pathOf(loaded->count() - 1);
  int32_t s = loaded->findPath(last.c_str(), false, true);
  ASSERT_TRUE(tree->jumpInFile('C', "C:\\", nullptr, last.c_str(), j.get()));
  EXPECT_EQ(j->cwdNode, last == loaded->pathOf(s) ? s : -1);
  EXPECT_EQ(j->fromStart.node, -1);
  DirTree::destroy(loaded);
}

// The jump over the tree file gives what the loaded tree gives: findPath of
// the current directory (when it is whole in the tree) and the searches from
// the root, from that node and from the one after it, with their paths and
// the host names on their way; on random trees of few names and host names
// (so that patterns match often and in every way: by DOS name, by host name,
// by a path of either, by a prefix of a whole path, by wildcards, by a UTF-8
// name typed in CP437, through host names with blanks and a "\"), with and
// without a base path. A damaged file is not regular; one that load refuses
// is refused.
TEST_F(FileTest, JumpInFileAgreesWithTheLoadedTree) {
  std::mt19937 rng(17);
  const char* names[] = {"A", "AB", "B", "ABC", "B.X", "C", "MYPROJ~1"};
  const char* hosts[] = {"a", "ab", "my project", "Ab.x", "b\\a", "caf\xC3\xA9", "abc d", "x", "Myproj"};
  const std::vector<std::string> patterns = {"a",
                                             "ab",
                                             "b\\a",
                                             "c:\\a",
                                             "c:\\ab\\",
                                             "*b",
                                             "c:",
                                             "x",
                                             "a\\ab\\c",
                                             "?b",
                                             "b.",
                                             "\\ab",
                                             "myproject",
                                             "c:\\myproj",
                                             "c:/a/ab",
                                             "caf\x82",
                                             "c:\\ab\\my",
                                             "ab\\my",
                                             "*d",
                                             "a?c",
                                             "c:\\b\\a\\",
                                             "c:\\ab\\caf\x82",
                                             "c",
                                             "c:\\",
                                             "c:\\my project",
                                             "abcd",
                                             "c:\\a\\b\\a",
                                             "*",
                                             "myproject\\",
                                             "abcd\\",
                                             "*\\ab\\"};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> lines = {"C:"};
    int depth = 0;
    for (int k = 0; k < 40; ++k) {
      int deepest = depth + 1 < 5 ? depth + 1 : 5;  // one deeper than the node before at most
      depth = 1 + static_cast<int>(rng() % static_cast<unsigned>(deepest));
      lines.push_back(std::string(static_cast<size_t>(depth), ' ') + names[rng() % 7]);
    }
    fillTree(tree, lines);
    if (round % 3)  // every third tree without host names
      for (int32_t i = 1; i < tree->count(); ++i)
        if (rng() % 3) {
          ASSERT_TRUE(tree->setHostName(i, hosts[rng() % 9]));
        }
    ASSERT_TRUE(tree->setBasePath(round % 2 ? "C:\\WORK\\" : nullptr));
    tree->modified = 1;
    ASSERT_TRUE(tree->save('C', "C:\\"));
    expectFileJumpAsLoaded(tree, patterns, 3);
    // A directory the tree lacks is not whole in it.
    std::string pattern = "a";
    DirTree::FileJump j;
    ASSERT_TRUE(tree->jumpInFile('C', "C:\\", pattern.data(), "C:\\WORK\\NOWHERE\\X", &j));
    EXPECT_EQ(j.cwdNode, -1);
  }

  std::string pattern = "a";
  DirTree::FileJump j;
  tree->setBasePath(nullptr);
  // A sibling after the last child: readable, but not a proper tree.
  ASSERT_TRUE(loadText(std::string(kHeader) + "\xC4" + "0C:\n\xC4" + "1A\n\xC3" + "1B\n"));
  ASSERT_TRUE(tree->jumpInFile('C', "C:\\", pattern.data(), "C:\\", &j));
  EXPECT_FALSE(j.regular);
  EXPECT_EQ(j.cwdNode, -1);
  // What load refuses: a damaged line, no node lines, no file.
  for (const std::string& text : {std::string(kHeader) + "\xC4" + "0C:\nbad\n", std::string(kHeader)}) {
    memory.addFile("C:\\DIRTREEC.KIV", static_cast<uint32_t>(text.size()), attrArchive, 0x1A3F, 0x4A60, text);
    EXPECT_FALSE(tree->jumpInFile('C', "C:\\", pattern.data(), "C:\\", &j));
  }
  EXPECT_FALSE(tree->jumpInFile('D', "C:\\", pattern.data(), nullptr, &j));
}

// Runs of siblings are read without looking at every line; a node that
// follows such a run's last line right across the end of a chunk still gets
// its path from that line. Chunks end where the file's bytes say, so the
// file is shifted byte by byte and every node near a 16 KB boundary (where
// the first chunk ends) is looked for by its own name.
TEST_F(FileTest, JumpInFileFindsTheParentOfARunAcrossTheEndOfAChunk) {
  std::vector<std::string> lines = {"C:"};
  for (int k = 0; k < 8000; ++k) {
    for (int s = 0; s < 3; ++s) lines.push_back(" S" + std::to_string(k * 3 + s));
    lines.push_back("  K" + std::to_string(k));
  }
  fillTree(tree, lines);
  tree->modified = 1;
  ASSERT_TRUE(tree->save('C', "C:\\"));
  const std::string plain = memory.fileContent("C:\\DIRTREEC.KIV");
  ASSERT_GT(plain.size(), 200000u);
  DirTree* loaded = DirTree::create();
  loaded->sharedFileName = 1;
  ASSERT_TRUE(loaded->load('C', "C:\\"));
  int looked = 0;
  for (size_t shift = 0; shift < 12; ++shift) {
    std::string text = std::string(kHeader) + "%" + std::string(shift, '-') + "\n" + plain.substr(std::strlen(kHeader));
    memory.addFile("C:\\DIRTREEC.KIV", static_cast<uint32_t>(text.size()), attrArchive, 0x1A3F, 0x4A60, text);
    for (size_t at = text.find("\n\xC4"
                               "2K");
         at != std::string::npos; at = text.find("\n\xC4"
                                                 "2K",
                                                 at + 1)) {
      size_t offset = (at + 1) % 16384;
      if (offset > 40 && offset < 16384 - 40) continue;
      std::string name = text.substr(at + 3, text.find('\n', at + 1) - at - 3);
      std::string a = name, b = name;
      DirTree::FileJump j;
      ASSERT_TRUE(tree->jumpInFile('C', "C:\\", a.data(), nullptr, &j));
      SCOPED_TRACE(name);
      expectFound(loaded, loaded->search(b.data(), 0, false), j.fromStart);
      ++looked;
    }
  }
  EXPECT_GT(looked, 50);
  DirTree::destroy(loaded);
}

// The jump reads the file as load reads it, over many chunks: comment lines
// among the nodes, CR LF line ends, lines longer than the reader looks at
// (their rest dropped, also where it runs across the end of a chunk), a
// last line cut by a Ctrl-Z; on a tree of 20,000 nodes with long host
// names, blanks and UTF-8 among them.
TEST_F(FileTest, JumpInFileReadsTheFileAsLoadDoes) {
  std::mt19937 rng(19);
  std::vector<std::string> lines = {"C:"};
  int depth = 0;
  for (int k = 1; k < 20000; ++k) {
    int deepest = depth + 1 < 8 ? depth + 1 : 8;
    depth = 1 + static_cast<int>(rng() % static_cast<unsigned>(deepest));
    lines.push_back(std::string(static_cast<size_t>(depth), ' ') + "N" + std::to_string(rng() % 3000));
  }
  fillTree(tree, lines);
  for (int32_t i = 1; i < tree->count(); ++i)
    if (i % 4) {
      // Blanks only in some: a blank is written escaped.
      std::string blank = i % 50 ? "-" : " ";
      ASSERT_TRUE(
          tree->setHostName(i, ("Projekt" + blank + "Nr" + blank + std::to_string(i % 5000) + "-caf\xC3\xA9").c_str()));
    }
  tree->modified = 1;
  ASSERT_TRUE(tree->save('C', "C:\\"));
  std::string plain = memory.fileContent("C:\\DIRTREEC.KIV");
  std::string text;
  size_t line = 0;
  for (size_t at = 0; at < plain.size();) {
    size_t feed = plain.find('\n', at);
    std::string l = plain.substr(at, feed - at);
    at = feed + 1;
    ++line;
    if (line % 301 == 0) text += "% a comment among the nodes\n";
    if (line % 97 == 0) l += " [" + std::string(5000 + line % 700, 'q');  // longer than a line is read
    text += l + (line % 5 == 0 ? "\r\n" : "\n");
  }
  text.pop_back();  // the last line without its end, then a Ctrl-Z and what follows it
  text +=
      "\x1A\xC4"
      "0junk\n";
  ASSERT_GT(text.size(), 600000u);
  memory.addFile("C:\\DIRTREEC.KIV", static_cast<uint32_t>(text.size()), attrArchive, 0x1A3F, 0x4A60, text);
  std::vector<std::string> patterns = {
      "n2999", "projekt-nr-4999-caf\x82", "projektnr4950", "c:\\n1", "c:\\projekt-nr-1\\", "*9?9", "n1\\n2"};
  expectFileJumpAsLoaded(tree, patterns, 1999);
}

}  // namespace
