// The behaviour both platforms must share, run against each of them: the
// in-memory one and the POSIX one on a temporary host directory mapped as
// drive C. A fixture is described once (directories and files below C:\) and
// made with the platform's own fixture calls or with std::filesystem; the
// platform under test is created only after the fixture exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/memory_platform.h"
#include "platform/posix_platform.h"

namespace {

namespace fs = std::filesystem;

class Harness {
 public:
  virtual ~Harness() = default;
  // Below C:\, "\" separated, upper case.
  virtual void makeDir(const std::string& path) = 0;
  virtual void makeFile(const std::string& path, const std::string& content) = 0;
  // A hidden file, under a name of the platform's choosing.
  virtual void makeHiddenFile() = 0;
  // Drive D stops being ready (its medium is gone).
  virtual void unplugD() = 0;
  virtual Platform& platform() = 0;
};

class MemoryHarness : public Harness {
 public:
  MemoryHarness() {
    p_.addDrive('C', "WORK");
    p_.addDrive('D');
    p_.addDirectory("D:\\SUB");
  }
  void makeDir(const std::string& path) override { p_.addDirectory(("C:\\" + path).c_str()); }
  void makeFile(const std::string& path, const std::string& content) override {
    p_.addFile(("C:\\" + path).c_str(), 0, attrArchive, 0x1A3F, 0x4A60, content);
  }
  void makeHiddenFile() override { p_.addFile("C:\\HIDDEN.TXT", 0, attrArchive | attrHidden); }
  void unplugD() override { p_.setNotReady('D', true); }
  Platform& platform() override { return p_; }

 private:
  MemoryPlatform p_;
};

class PosixHarness : public Harness {
 public:
  PosixHarness() {
    if (const char* old = std::getenv("DOSDRIVES")) oldDrives_ = old;
    hadDrives_ = std::getenv("DOSDRIVES") != nullptr;
    if (const char* old = std::getenv("DOSLABELS")) oldLabels_ = old;
    hadLabels_ = std::getenv("DOSLABELS") != nullptr;
    std::string tmp = (fs::temp_directory_path() / "kiv-contract-XXXXXX").string();
    if (!mkdtemp(tmp.data())) {
      ADD_FAILURE() << "no temporary directory";
      return;
    }
    top_ = tmp;
    root_ = top_ / "c";
    std::error_code ec;
    fs::create_directories(root_, ec);
    fs::create_directories(top_ / "d" / "SUB", ec);
    setenv("DOSDRIVES", ("C=" + root_.string() + ";D=" + (top_ / "d").string()).c_str(), 1);
    setenv("DOSLABELS", "c=work", 1);
  }
  ~PosixHarness() override {
    p_.reset();
    std::error_code ec;
    if (!top_.empty()) fs::remove_all(top_, ec);
    restore("DOSDRIVES", hadDrives_, oldDrives_);
    restore("DOSLABELS", hadLabels_, oldLabels_);
  }
  void makeDir(const std::string& path) override {
    std::error_code ec;
    fs::create_directories(host(path), ec);
    EXPECT_FALSE(ec) << path;
  }
  void makeFile(const std::string& path, const std::string& content) override {
    std::ofstream(host(path), std::ios::binary) << content;
  }
  void makeHiddenFile() override { std::ofstream(root_ / ".hidden.txt") << ""; }
  void unplugD() override {
    std::error_code ec;
    fs::remove_all(top_ / "d", ec);
  }
  Platform& platform() override {
    if (!p_) p_ = makePosixPlatform();
    return *p_;
  }

 private:
  fs::path host(std::string path) const {
    std::replace(path.begin(), path.end(), '\\', '/');
    return root_ / path;
  }
  static void restore(const char* name, bool had, const std::string& value) {
    if (had) {
      setenv(name, value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  fs::path top_, root_;  // root_ is drive C, top_/d drive D
  std::string oldDrives_, oldLabels_;
  bool hadDrives_ = false, hadLabels_ = false;
  std::unique_ptr<Platform> p_;
};

using Names = std::set<std::string>;

class PlatformContract : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "memory") {
      h_ = std::make_unique<MemoryHarness>();
    } else {
      h_ = std::make_unique<PosixHarness>();
    }
  }
  Platform& p() { return h_->platform(); }

  // Every name a search finds, "." and ".." included (directory order is the
  // platform's own, so results are compared as sets), with attributes.
  std::set<std::pair<std::string, int>> found(const char* pattern, uint8_t attributes) {
    std::set<std::pair<std::string, int>> out;
    FindData fd;
    for (int rc = p().findFirst(pattern, attributes, &fd); rc == 0; rc = p().findNext(&fd)) {
      out.insert({fd.name, fd.attribute});
    }
    return out;
  }
  Names names(const char* pattern, uint8_t attributes = 0) {
    Names out;
    for (const auto& e : found(pattern, attributes)) out.insert(e.first);
    return out;
  }
  std::string cwd(int drive = 0) {
    char buf[260];
    return p().currentDirectory(drive, buf) == 0 ? buf : "?";
  }
  std::string readAll(const char* path) {
    int h = p().openFile(path, FileMode::read);
    if (h < 0) return "<cannot open>";
    std::string s;
    char buf[7];  // odd size: reads must continue where the last one ended
    long n;
    while ((n = p().readFile(h, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    p().closeFile(h);
    return n < 0 ? "<read error>" : s;
  }
  bool write(const char* path, FileMode mode, const std::string& text) {
    int h = p().openFile(path, mode);
    if (h < 0) return false;
    bool ok = p().writeFile(h, text.data(), text.size()) == static_cast<long>(text.size());
    return p().closeFile(h) == 0 && ok;
  }

  // Drive C labelled WORK, empty but for what a test makes; drive D without a
  // label holds D:\SUB. The standard fixture: C:\DOS\UTIL, files in C:\ and
  // C:\DOS.
  void standardFixture() {
    h_->makeDir("DOS\\UTIL");
    h_->makeFile("DOS\\EDIT.COM", "12345");
    h_->makeFile("DOS\\README", "");
    h_->makeFile("AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  }

  std::unique_ptr<Harness> h_;
};

TEST_P(PlatformContract, SearchesReportEntriesAndAttributes) {
  standardFixture();
  using Found = std::set<std::pair<std::string, int>>;
  EXPECT_EQ(found("C:\\DOS\\*.*", 0x37), (Found{{".", attrDirectory},
                                                {"..", attrDirectory},
                                                {"UTIL", attrDirectory},
                                                {"EDIT.COM", attrArchive},
                                                {"README", attrArchive}}));
  EXPECT_EQ(names("C:\\DOS\\*.*"), (Names{"EDIT.COM", "README"}));             // directories only when asked
  EXPECT_EQ(names("C:\\*.*", attrDirectory), (Names{"DOS", "AUTOEXEC.BAT"}));  // no "." in the root
  EXPECT_EQ(names("C:\\DOS\\UTIL\\*.*", attrDirectory), (Names{".", ".."}));
  EXPECT_EQ(names("\\dos\\util", attrDirectory), Names{"UTIL"});  // a plain name finds the directory itself

  // "." and ".." lead the listing of a subdirectory.
  FindData fd;
  ASSERT_EQ(p().findFirst("C:\\DOS\\*.*", 0x37, &fd), 0);
  EXPECT_STREQ(fd.name, ".");
  ASSERT_EQ(p().findNext(&fd), 0);
  EXPECT_STREQ(fd.name, "..");
  p().findClose(&fd);

  ASSERT_EQ(p().findFirst("C:\\DOS\\EDIT.COM", 0, &fd), 0);
  EXPECT_EQ(+fd.size, 5u);
  EXPECT_NE(+fd.date, 0);
  EXPECT_EQ(p().findNext(&fd), dosNoMoreFiles);
  FindData full = fd;
  ASSERT_EQ(p().findFirst("C:\\DOS\\EDIT.COM", 0, &fd, FindDetail::typesOnly), 0);
  EXPECT_EQ(+fd.size, 0u);
  EXPECT_EQ(+fd.attribute, attrArchive);
  // The details of the entry just found, as the full search gave them.
  ASSERT_EQ(p().findDetail(&fd), 0);
  EXPECT_EQ(+fd.size, +full.size);
  EXPECT_EQ(+fd.date, +full.date);
  EXPECT_EQ(+fd.time, +full.time);
  EXPECT_EQ(+fd.attribute, +full.attribute);
  p().findClose(&fd);
  EXPECT_EQ(p().findDetail(&fd), dosNoMoreFiles);  // the search is over

  EXPECT_EQ(p().findFirst("C:\\DOS\\NONE.*", 0x37, &fd), dosNoMoreFiles);
  EXPECT_EQ(p().findFirst("C:\\NODIR\\*.*", 0x37, &fd), dosPathNotFound);
  for (const char* bad : {"C:\\DOS\\READMEXYZ.1ST", "C:\\DOS\\A.B.C", "C:\\DOS\\A B"}) {
    EXPECT_EQ(p().findFirst(bad, 0x37, &fd), dosFileNotFound) << bad;
  }
}

TEST_P(PlatformContract, AFilesSearchDetailsFilesAndLeavesDirectoriesBare) {
  standardFixture();
  struct Seen {
    uint8_t attribute;
    uint16_t time, date;
    uint32_t size;
    bool operator==(const Seen&) const = default;
  };
  auto search = [&](FindDetail detail) {
    std::map<std::string, Seen> seen;
    FindData fd;
    for (int rc = p().findFirst("C:\\DOS\\*.*", 0x37, &fd, detail); rc == dosOk; rc = p().findNext(&fd))
      seen[fd.name] = Seen{fd.attribute, fd.time, fd.date, fd.size};
    return seen;
  };
  const auto full = search(FindDetail::full), bare = search(FindDetail::typesOnly), files = search(FindDetail::files);
  ASSERT_EQ(files.size(), 5u);  // ".", "..", UTIL, EDIT.COM, README
  ASSERT_EQ(full.size(), 5u);
  ASSERT_EQ(bare.size(), 5u);
  EXPECT_NE(full.at("UTIL").date, 0);
  for (const auto& [name, seen] : files) {
    const bool directory = seen.attribute & attrDirectory;
    EXPECT_EQ(seen, directory ? bare.at(name) : full.at(name)) << name;
    if (directory) {
      EXPECT_EQ(seen.date, 0) << name;
    }
  }
  EXPECT_EQ(files.at("EDIT.COM").size, 5u);
}

// A walk that lists no directories but files asks for FindDetail::directories:
// after its first entry the search may pass over the rest, but it returns
// every directory, and the first entry whatever it is.
TEST_P(PlatformContract, ADirectoriesSearchReturnsEveryDirectory) {
  standardFixture();
  h_->makeDir("DOS\\ZZZ");
  for (const char* dir : {"C:\\DOS\\*.*", "C:\\*.*"}) {
    SCOPED_TRACE(dir);
    Names all, directories, seen;
    for (const auto& [name, attribute] : found(dir, 0x37)) {
      all.insert(name);
      if (attribute & attrDirectory) directories.insert(name);
    }
    FindData fd;
    int rc = p().findFirst(dir, 0x37, &fd, FindDetail::directories);
    ASSERT_EQ(rc, dosOk);
    DirStamp stamp;
    EXPECT_EQ(p().findStamp(&fd, &stamp), dosOk);  // the search holds its stamp as any does
    for (bool first = true; rc == dosOk; rc = p().findNext(&fd), first = false) {
      EXPECT_TRUE(all.count(fd.name)) << fd.name;
      if (!first) {
        EXPECT_TRUE(fd.attribute & attrDirectory) << fd.name;
      }
      EXPECT_EQ(+fd.size, 0u);
      EXPECT_EQ(+fd.date, 0);
      seen.insert(fd.name);
    }
    EXPECT_EQ(rc, dosNoMoreFiles);
    for (const std::string& d : directories) EXPECT_TRUE(seen.count(d)) << d;
  }
}

// The place token changes with the current drive and directory, also when a
// directory above the current one is renamed, and stays while nothing moves.
TEST_P(PlatformContract, ThePlaceTokenChangesWithThePlace) {
  standardFixture();
  if (p().placeToken() == 0) GTEST_SKIP() << "no place token";
  ASSERT_EQ(p().changeDirectory("C:\\DOS\\UTIL"), 0);
  uint64_t token = p().placeToken();
  // What does not move the process keeps the token.
  char buf[260];
  FindData fd;
  p().currentDirectory(0, buf);
  EXPECT_EQ(p().findFirst("*.*", 0x37, &fd), dosOk);
  p().findClose(&fd);
  p().selectDrive(3);
  EXPECT_EQ(p().makeDirectory("C:\\NEW"), 0);
  EXPECT_EQ(p().placeToken(), token);
  struct Move {
    const char* what;
    std::function<void()> move;
  } moves[] = {
      {"up", [&] { p().changeDirectory(".."); }},
      {"down", [&] { p().changeDirectory("UTIL"); }},
      {"from the root", [&] { p().changeDirectory("C:\\NEW"); }},
      {"another drive", [&] { p().selectDrive(4); }},
      {"back", [&] { p().selectDrive(3); }},
      {"into the renamed one", [&] { p().changeDirectory("C:\\DOS\\UTIL"); }},
      {"a directory above renamed", [&] { p().renameEntry("C:\\DOS", "C:\\OLD"); }},
  };
  for (const Move& m : moves) {
    m.move();
    EXPECT_NE(p().placeToken(), token) << m.what << ", now " << cwd();
    token = p().placeToken();
  }
  EXPECT_EQ(cwd(), "C:\\OLD\\UTIL");
}

TEST_P(PlatformContract, TheLabelComesOnlyWhenAskedAlone) {
  standardFixture();
  using Found = std::set<std::pair<std::string, int>>;
  EXPECT_EQ(found("C:\\*.*", attrVolumeLabel), (Found{{"WORK", attrVolumeLabel}}));
  EXPECT_EQ(names("C:\\*.*", 0x3F & ~attrVolumeLabel), (Names{"DOS", "AUTOEXEC.BAT"}));
  EXPECT_EQ(p().driveMask(), (1u << 2) | (1u << 3));
  FindData fd;
  EXPECT_NE(p().findFirst("D:\\*.*", attrVolumeLabel, &fd), 0);
  DiskSpace ds{};
  EXPECT_EQ(p().diskSpace(0, &ds), 0);
  EXPECT_GT(ds.totalClusters, 0u);
  EXPECT_GT(ds.bytesPerSector, 0u);
  EXPECT_EQ(p().diskSpace(26, &ds), dosInvalidDrive);
}

TEST_P(PlatformContract, NestedSearchesRunIndependently) {
  standardFixture();
  FindData outer, inner;
  Names seenOuter, seenInner;
  for (int rc = p().findFirst("C:\\*.*", attrDirectory, &outer); rc == 0; rc = p().findNext(&outer)) {
    seenOuter.insert(outer.name);
    for (int r2 = p().findFirst("C:\\DOS\\*.*", 0, &inner); r2 == 0; r2 = p().findNext(&inner)) {
      seenInner.insert(inner.name);
    }
  }
  EXPECT_EQ(seenOuter, (Names{"DOS", "AUTOEXEC.BAT"}));
  EXPECT_EQ(seenInner, (Names{"EDIT.COM", "README"}));
}

TEST_P(PlatformContract, HiddenEntriesOnlyWhenAsked) {
  h_->makeFile("PLAIN.TXT", "");
  h_->makeHiddenFile();
  auto all = found("C:\\*.*", attrHidden);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(names("C:\\*.*"), Names{"PLAIN.TXT"});
  for (const auto& e : all) {
    if (e.first != "PLAIN.TXT") {
      EXPECT_EQ(e.second & attrHidden, attrHidden) << e.first;
    }
  }
  EXPECT_EQ(p().deleteAllFiles(0), 0);
  EXPECT_FALSE(p().anyFileExists(0));
  EXPECT_TRUE(p().anyFileExists(attrHidden));  // the FCB services see hidden files only when asked
  EXPECT_EQ(p().deleteAllFiles(attrHidden), 0);
  EXPECT_FALSE(p().anyFileExists(attrHidden));
}

TEST_P(PlatformContract, WildcardsMatchFieldWise) {
  for (const char* f : {"A", "AB", "ABC.TXT", "AB.T", "B.TXT", "README.1ST"}) h_->makeFile(f, "");
  struct {
    const char* pattern;
    Names names;
  } cases[] = {
      {"*.*", {"A", "AB", "ABC.TXT", "AB.T", "B.TXT", "README.1ST"}},
      {"*", {"A", "AB"}},
      {"A?", {"A", "AB"}},
      {"a*.t*", {"ABC.TXT", "AB.T"}},
      {"?.TXT", {"B.TXT"}},
      {"*.TX?", {"ABC.TXT", "B.TXT"}},
      {"B*Q.TXT", {"B.TXT"}},
      {"README.1ST", {"README.1ST"}},
      {"README.1ST.", {"README.1ST"}},
      {"A.", {"A"}},
      {"*.TX?.", {"ABC.TXT", "B.TXT"}},  // a final dot goes also after wildcards
      {"X*.*", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names((std::string("C:\\") + c.pattern).c_str()), c.names) << c.pattern;
}

TEST_P(PlatformContract, CurrentDirectoriesAndTheirErrors) {
  standardFixture();
  EXPECT_EQ(p().currentDrive(), 3);
  EXPECT_EQ(cwd(), "C:\\");
  EXPECT_EQ(p().changeDirectory("dos/util"), 0);
  EXPECT_EQ(cwd(), "C:\\DOS\\UTIL");
  EXPECT_EQ(cwd(3), "C:\\DOS\\UTIL");
  EXPECT_EQ(p().changeDirectory(".."), 0);
  EXPECT_EQ(cwd(), "C:\\DOS");
  EXPECT_EQ(p().changeDirectory("C:\\DOS\\UTIL\\"), 0);
  EXPECT_EQ(p().changeDirectory("C:\\"), 0);
  EXPECT_EQ(cwd(), "C:\\");
  // Each drive keeps its own current directory; changing it on D leaves the
  // current drive alone.
  EXPECT_EQ(p().changeDirectory("d:sub"), 0);
  EXPECT_EQ(p().currentDrive(), 3);
  EXPECT_EQ(cwd(), "C:\\");
  EXPECT_EQ(cwd(4), "D:\\SUB");
  p().selectDrive(4);
  EXPECT_EQ(p().currentDrive(), 4);
  EXPECT_EQ(cwd(), "D:\\SUB");
  char full[260];
  ASSERT_TRUE(p().fullPath("..\\X", full));
  EXPECT_STREQ(full, "D:\\X");
  ASSERT_TRUE(p().fullPath("C:X", full));
  EXPECT_STREQ(full, "C:\\X");
  p().selectDrive(26);
  EXPECT_EQ(p().currentDrive(), 4);
  p().selectDrive(3);
  char buf[260];
  EXPECT_EQ(p().currentDirectory(26, buf), dosInvalidDrive);

  p().changeDirectory("C:\\DOS");
  struct Case {
    const char* what;
    int (Platform::*op)(const char*);
    const char* path;
    int rc;
  } cases[] = {
      {"chdir to a file", &Platform::changeDirectory, "EDIT.COM", dosPathNotFound},
      {"chdir missing", &Platform::changeDirectory, "\\NOPE", dosPathNotFound},
      {"chdir above the root", &Platform::changeDirectory, "..\\..", dosPathNotFound},
      {"chdir empty", &Platform::changeDirectory, "", dosPathNotFound},
      {"mkdir existing", &Platform::makeDirectory, "UTIL", dosAccessDenied},
      {"mkdir over a file", &Platform::makeDirectory, "README", dosAccessDenied},
      {"mkdir missing parent", &Platform::makeDirectory, "X\\Y", dosPathNotFound},
      {"mkdir control byte", &Platform::makeDirectory, "A\x01", dosPathNotFound},
      {"mkdir blank", &Platform::makeDirectory, "A B", dosPathNotFound},
      {"mkdir long name", &Platform::makeDirectory, "ABCDEFGHI", dosPathNotFound},
      {"mkdir wildcard", &Platform::makeDirectory, "A*", dosPathNotFound},
      {"rmdir current", &Platform::removeDirectory, "C:\\DOS", dosCurrentDirectory},
      {"rmdir not empty", &Platform::removeDirectory, "UTIL\\..\\..\\DOS\\..", dosAccessDenied},
      {"rmdir missing", &Platform::removeDirectory, "NOPE", dosPathNotFound},
      {"rmdir a file", &Platform::removeDirectory, "README", dosPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ((p().*c.op)(c.path), c.rc) << c.what;
  EXPECT_EQ(cwd(), "C:\\DOS");

  EXPECT_EQ(p().makeDirectory("new"), 0);
  EXPECT_EQ(names("C:\\DOS\\N*.*", attrDirectory), Names{"NEW"});  // stored upper case
  EXPECT_EQ(p().removeDirectory("C:\\DOS\\NEW"), 0);
  EXPECT_EQ(names("C:\\DOS\\N*.*", attrDirectory), Names{});
}

// A tree build walks B\C, then its last top-level branch A, and then changes
// back to the directory it started in, B\C\D, one name at a time (as every
// change of a walk goes, from the root) with no search on the way: the step
// into B replaces what was known below the root, and the steps below it must
// not take that as still known.
TEST_P(PlatformContract, AfterAWalkTheWayBackGoesDeeperThanTheLastBranch) {
  h_->makeDir("A");
  h_->makeDir("B\\C\\D");
  // Each move down is followed by a search of the directory entered; a move
  // up is not.
  const struct {
    std::vector<const char*> path;
    bool down;
  } walk[] = {{{"\\"}, true},  {{"\\", "B"}, true}, {{"\\", "B", "C"}, true}, {{"\\", "B"}, false},
              {{"\\"}, false}, {{"\\", "A"}, true}, {{"\\"}, false}};
  for (const auto& move : walk) {
    for (const char* name : move.path) ASSERT_EQ(p().changeDirectory(name), 0) << name;
    if (move.down) names("*.*", attrDirectory);
  }
  for (const char* name : {"\\", "B", "C", "D"}) ASSERT_EQ(p().changeDirectory(name), 0) << name;
  EXPECT_EQ(cwd(), "C:\\B\\C\\D");
  EXPECT_EQ(names("*.*", attrDirectory), (Names{".", ".."}));
}

TEST_P(PlatformContract, RemovalsInTheCurrentDirectoryShowAtOnce) {
  // As a deletion walks: down into a directory and its child, back up, then
  // the emptied directories go one after the other.
  for (const char* dir : {"W\\A\\X", "W\\B", "W\\C"}) h_->makeDir(dir);
  for (const char* name : {"\\", "W", "A", "X"}) ASSERT_EQ(p().changeDirectory(name), 0) << name;
  names("*.*", attrDirectory);
  ASSERT_EQ(p().changeDirectory(".."), 0);
  EXPECT_EQ(p().removeDirectory("X"), 0);  // the way down went through it
  EXPECT_EQ(names("*.*", attrDirectory), (Names{".", ".."}));
  EXPECT_EQ(p().changeDirectory("X"), dosPathNotFound);
  ASSERT_EQ(p().changeDirectory(".."), 0);
  EXPECT_EQ(p().removeDirectory("A"), 0);
  EXPECT_EQ(p().removeDirectory("A"), dosPathNotFound);
  EXPECT_EQ(p().removeDirectory("B"), 0);
  EXPECT_EQ(names("*.*", attrDirectory), (Names{".", "..", "C"}));
  EXPECT_EQ(p().makeDirectory("B"), 0);
  EXPECT_EQ(names("*.*", attrDirectory), (Names{".", "..", "B", "C"}));
  for (const char* name : {"C", "..", "B"}) EXPECT_EQ(p().changeDirectory(name), 0) << name;
  EXPECT_EQ(cwd(), "C:\\W\\B");
  EXPECT_EQ(p().changeDirectory("..\\A"), dosPathNotFound);
}

TEST_P(PlatformContract, CurrentDirectoryTextStaysDosForm) {
  standardFixture();
  // DOS drops a final dot: "DOS." is the directory DOS.
  ASSERT_EQ(p().changeDirectory("C:\\DOS."), 0);
  EXPECT_EQ(cwd(), "C:\\DOS");
  // Also after an extension: "EDIT.COM." is the file EDIT.COM.
  uint8_t attributes = 0;
  EXPECT_EQ(p().getAttributes("C:\\DOS\\EDIT.COM.", &attributes), 0);
  EXPECT_EQ(+attributes, attrArchive);
  EXPECT_NE(p().changeDirectory("C:\\DOS.."), 0);  // one dot goes, not two

  // However deep the directory, its text fits the 260 bytes of the result,
  // also after an ancestor was renamed to a longer name.
  std::string deep = "A";
  for (int i = 0; i < 19; ++i) deep += "\\ABCDEFGH.XYZ";  // C:\A... is 251 characters
  h_->makeDir(deep);
  ASSERT_EQ(p().changeDirectory(("C:\\" + deep).c_str()), 0);
  EXPECT_NE(p().makeDirectory("ABCD.XYZ"), 0);  // would be 260
  int rc = p().renameEntry("C:\\A", "C:\\ABCDEFGH.XYZ");
  char buf[300];
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(p().currentDirectory(0, buf), 0);
  EXPECT_LE(std::strlen(buf), 259u) << "rename gave " << rc;
  EXPECT_EQ(std::string(buf + 260, 40), std::string(40, '#'));
}

TEST_P(PlatformContract, FullPathIsText) {
  standardFixture();
  p().changeDirectory("C:\\DOS");
  struct {
    const char* in;
    const char* out;  // nullptr: fails
  } cases[] = {
      {"x", "C:\\DOS\\X"},
      {"..", "C:\\"},
      {"c:util/", "C:\\DOS\\UTIL"},
      {"\\a\\.\\b\\..\\c", "C:\\A\\C"},
      {"C:\\", "C:\\"},
      {"", nullptr},
      {"\\..", nullptr},
      {"Q:\\X", nullptr},
  };
  for (const auto& c : cases) {
    char out[260] = "";
    bool ok = p().fullPath(c.in, out);
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    if (ok && c.out) {
      EXPECT_STREQ(out, c.out) << c.in;
    }
  }
}

TEST_P(PlatformContract, FilesRoundTripTheirBytes) {
  standardFixture();
  const std::string text =
      "\xC3\xC4\xC4 DOS\n\x81"
      "ber\r\n";  // CP437 bytes pass unchanged
  ASSERT_TRUE(write("C:\\DOS\\TREE.KIV", FileMode::write, text));
  EXPECT_EQ(readAll("c:\\dos\\tree.kiv"), text);
  ASSERT_TRUE(write("C:\\DOS\\TREE.KIV", FileMode::append, "more"));
  EXPECT_EQ(readAll("C:\\DOS\\TREE.KIV"), text + "more");
  ASSERT_TRUE(write("C:\\DOS\\TREE.KIV", FileMode::write, "x"));
  EXPECT_EQ(readAll("C:\\DOS\\TREE.KIV"), "x");
  EXPECT_EQ(readAll("C:\\AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  EXPECT_EQ(names("C:\\DOS\\T*.*"), Names{"TREE.KIV"});
  ASSERT_TRUE(write("C:\\dos\\lower.txt", FileMode::write, ""));
  EXPECT_EQ(names("C:\\DOS\\L*.*"), Names{"LOWER.TXT"});

  int err = 0;
  EXPECT_EQ(p().openFile("C:\\NONE.TXT", FileMode::read, &err), -1);
  EXPECT_EQ(err, dosFileNotFound);
  EXPECT_EQ(p().openFile("C:\\NODIR\\X.TXT", FileMode::write, &err), -1);
  EXPECT_EQ(err, dosPathNotFound);
  for (const char* nul : {"NUL", "C:\\DOS\\nul.txt"}) {  // in every directory, under any extension
    int h = p().openFile(nul, FileMode::write);
    ASSERT_GE(h, 0) << nul;
    EXPECT_EQ(p().writeFile(h, "abc", 3), 3);
    EXPECT_EQ(p().closeFile(h), 0);
  }
  EXPECT_EQ(p().openFile("C:\\NODIR\\NUL", FileMode::write, &err), -1);
  EXPECT_EQ(err, dosPathNotFound);
  EXPECT_EQ(names("C:\\DOS\\N*.*"), Names{});
}

TEST_P(PlatformContract, RenameAndReplace) {
  standardFixture();
  EXPECT_EQ(p().renameEntry("C:\\DOS\\README", "C:\\DOS\\EDIT.COM"), dosAccessDenied);
  EXPECT_EQ(p().renameEntry("C:\\DOS\\NONE", "C:\\DOS\\X"), dosFileNotFound);
  EXPECT_EQ(p().renameEntry("C:\\DOS\\README", "C:\\DOS\\UTIL"), dosAccessDenied);
  EXPECT_EQ(p().renameEntry("C:\\DOS\\README", "C:\\NODIR\\README"), dosPathNotFound);
  EXPECT_EQ(p().renameEntry("C:\\DOS\\README", "C:\\DOS\\readme.txt"), 0);
  EXPECT_EQ(p().renameEntry("C:\\DOS\\UTIL", "C:\\DOS\\TOOLS"), 0);
  EXPECT_EQ(names("C:\\DOS\\*.*", attrDirectory), (Names{".", "..", "TOOLS", "EDIT.COM", "README.TXT"}));
  EXPECT_EQ(p().changeDirectory("C:\\DOS\\TOOLS"), 0);
  EXPECT_EQ(p().renameEntry("C:\\DOS\\EDIT.COM", "C:\\EDIT.COM"), 0);  // moved to another directory
  EXPECT_EQ(readAll("C:\\EDIT.COM"), "12345");

  ASSERT_TRUE(write("C:\\NEW.TMP", FileMode::write, "new"));
  EXPECT_EQ(p().replaceFile("C:\\NEW.TMP", "C:\\AUTOEXEC.BAT"), 0);
  EXPECT_EQ(readAll("C:\\AUTOEXEC.BAT"), "new");
  EXPECT_EQ(names("C:\\*.*"), (Names{"AUTOEXEC.BAT", "EDIT.COM"}));
  EXPECT_EQ(p().replaceFile("C:\\EDIT.COM", "C:\\FRESH.TXT"), 0);  // a missing target is fine
  EXPECT_EQ(readAll("C:\\FRESH.TXT"), "12345");
}

TEST_P(PlatformContract, ReadOnlyFilesResistDeletion) {
  standardFixture();
  h_->makeFile("DOS\\KEEP.TXT", "k");
  ASSERT_EQ(p().setAttributes("C:\\DOS\\KEEP.TXT", attrReadOnly), 0);
  uint8_t a = 0;
  ASSERT_EQ(p().getAttributes("C:\\DOS\\KEEP.TXT", &a), 0);
  EXPECT_EQ(a & attrReadOnly, attrReadOnly);
  ASSERT_EQ(p().getAttributes("C:\\DOS\\UTIL", &a), 0);
  EXPECT_EQ(a & attrDirectory, attrDirectory);

  EXPECT_EQ(p().deleteFile("C:\\DOS\\KEEP.TXT"), dosAccessDenied);
  EXPECT_EQ(p().deleteFile("C:\\DOS\\UTIL"), dosAccessDenied);
  EXPECT_EQ(p().deleteFile("C:\\DOS\\NONE"), dosFileNotFound);
  EXPECT_EQ(p().openFile("C:\\DOS\\KEEP.TXT", FileMode::append), -1);

  ASSERT_EQ(p().changeDirectory("C:\\DOS"), 0);
  EXPECT_TRUE(p().anyFileExists(0));
  EXPECT_EQ(p().deleteAllFiles(0), 0);
  EXPECT_EQ(names("C:\\DOS\\*.*", attrDirectory), (Names{".", "..", "UTIL", "KEEP.TXT"}));
  EXPECT_EQ(p().deleteAllFiles(0), 0xFF);
  EXPECT_TRUE(p().anyFileExists(0));

  ASSERT_EQ(p().setAttributes("C:\\DOS\\KEEP.TXT", 0), 0);
  EXPECT_EQ(p().deleteFile("C:\\DOS\\KEEP.TXT"), 0);
  EXPECT_FALSE(p().anyFileExists(0x37));  // UTIL is no file
  EXPECT_EQ(p().deleteFile("EDIT.COM"), dosFileNotFound);
}

std::vector<std::pair<uint16_t, uint8_t>> raised;
int retryOnce(uint16_t status, uint8_t code) {
  raised.push_back({status, code});
  return raised.size() == 1 ? criticalRetry : criticalFail;
}

TEST_P(PlatformContract, AnUnpluggedDriveIsNotReady) {
  h_->unplugD();
  raised.clear();
  p().setCriticalErrorHandler(retryOnce);
  p().selectDrive(4);  // selecting touches no disk
  EXPECT_EQ(p().currentDrive(), 4);
  EXPECT_EQ(cwd(), "D:\\");
  EXPECT_TRUE(raised.empty());
  FindData fd;
  EXPECT_EQ(p().findFirst("*.*", 0x37, &fd), dosCriticalFail);
  ASSERT_EQ(raised.size(), 2u);  // asked, retried, asked again, failed
  for (const auto& r : raised) {
    EXPECT_EQ(r.first & 0xFF, 3);  // drive D
    EXPECT_EQ(r.second, 2);        // not ready
  }
  raised.clear();
  EXPECT_EQ(p().changeDirectory("D:\\SUB"), dosCriticalFail);
  EXPECT_EQ(raised.size(), 2u);
  p().setCriticalErrorHandler(nullptr);
  EXPECT_EQ(p().makeDirectory("D:\\NEW"), dosCriticalFail);  // no handler: fail at once
  EXPECT_EQ(p().changeDirectory("C:\\"), 0);                 // other drives go on
}

INSTANTIATE_TEST_SUITE_P(Both, PlatformContract, ::testing::Values("memory", "posix"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
