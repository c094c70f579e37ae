#include "walk/delete_tree.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/path_buf.h"
#include "platform/fault_platform.h"
#include "platform/memory_platform.h"
#include "platform/posix_platform.h"
#include "walk/dir_walker.h"
#include "walk/empty_dirs.h"

namespace fs = std::filesystem;

namespace {

// Records every event as "code text"; answers keyPressed from `answers` in
// turn (1 = go on once they run out).
struct Recorder {
  std::vector<std::string> events;
  std::vector<int16_t> answers;
  size_t answered = 0;

  static int16_t onEvent(int16_t code, const char* text, void* value) {
    auto* r = static_cast<Recorder*>(value);
    r->events.push_back(std::to_string(code) + (text ? std::string(" ") + text : std::string()));
    if (code != keyPressed) return 0;
    return r->answered < r->answers.size() ? r->answers[r->answered++] : 1;
  }
};

// deleteTree of `dosPath` with `r` as the event function's value: its
// result. `known`: directories a walk before found empty.
int runDelete(const char* dosPath, Recorder& r, EmptyDirs* known = nullptr, DeleteEventFn event = Recorder::onEvent) {
  PathBuf* p = PathBuf::create();
  EXPECT_EQ(p->parseFull(dosPath), 1) << dosPath;
  int result = deleteTree(p, event, &r, known);
  PathBuf::destroy(p);
  return result;
}

std::string cwd() {
  char out[260];
  platform().currentDirectory(0, out);
  return out;
}

class DeleteTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mp.addDrive('C');
    mp.addDrive('D');
    previous = setPlatform(&mp);
    // C:\OLD: A.TXT (read-only), SUB (X.TXT, E), H.TXT (hidden, system),
    // EMPTY. Around it things that must survive, one with a name that
    // begins like the deleted directory's.
    mp.addFile("C:\\OLD\\A.TXT", 5, attrArchive | attrReadOnly);
    mp.addFile("C:\\OLD\\SUB\\X.TXT", 7);
    mp.addDirectory("C:\\OLD\\SUB\\E");
    mp.addFile("C:\\OLD\\H.TXT", 1, attrHidden | attrSystem);
    mp.addDirectory("C:\\OLD\\EMPTY");
    mp.addFile("C:\\OLDER\\KEEP.TXT");
    mp.addFile("C:\\ROOT.TXT");
    mp.addFile("D:\\OLD\\D.TXT");
  }
  void TearDown() override { setPlatform(previous); }

  void expectSurroundingsKept() {
    EXPECT_TRUE(mp.exists("C:\\OLDER\\KEEP.TXT"));
    EXPECT_TRUE(mp.exists("C:\\ROOT.TXT"));
    EXPECT_TRUE(mp.exists("D:\\OLD\\D.TXT"));
  }

  MemoryPlatform mp;
  Platform* previous = nullptr;
};

TEST_F(DeleteTreeTest, RemovesEverythingWithEventsInOrder) {
  Recorder r;
  EXPECT_EQ(runDelete("C:\\OLD", r), 1);
  EXPECT_EQ(r.events, (std::vector<std::string>{
                          "100",
                          "102 C:\\OLD\\",
                          "104 C:\\OLD\\",
                          "102 C:\\OLD\\SUB\\",
                          "104 C:\\OLD\\SUB\\",
                          "105 C:\\OLD\\SUB\\E",
                          "107 C:\\OLD\\SUB\\E",
                          "105 C:\\OLD\\SUB",
                          "107 C:\\OLD\\SUB",
                          "105 C:\\OLD\\EMPTY",
                          "107 C:\\OLD\\EMPTY",
                          "107 OLD",
                          "101",
                      }));
  EXPECT_FALSE(mp.exists("C:\\OLD"));
  EXPECT_EQ(cwd(), "C:\\");
  expectSurroundingsKept();
}

TEST_F(DeleteTreeTest, TheRootAndAStartThatFailsDeleteNothing) {
  struct Case {
    const char* path;
    int result;
  } cases[] = {{"C:\\", 1}, {"D:\\", 1}, {"C:\\MISSING", 0}, {"C:\\ROOT.TXT", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    mp.clearJournal();
    Recorder r;
    EXPECT_EQ(runDelete(c.path, r), c.result);
    EXPECT_TRUE(r.events.empty());
    for (const std::string& line : mp.journal()) {
      EXPECT_EQ(line.find("delete"), std::string::npos) << line;
      EXPECT_EQ(line.find("rmdir"), std::string::npos) << line;
      EXPECT_EQ(line.find("attrib"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(mp.exists("C:\\OLD\\SUB\\X.TXT"));
  expectSurroundingsKept();
  Recorder r;
  EXPECT_EQ(deleteTree(nullptr, Recorder::onEvent, &r), 0);
}

TEST_F(DeleteTreeTest, AbortStopsFilesButEmptyDirectoriesStillGo) {
  // The key stays waiting: every reported file asks. Going on once lets
  // OLD's files go; stopping at SUB's first file keeps X.TXT.
  mp.pushKeys("x");
  Recorder r;
  r.answers = {1, 0};
  EXPECT_EQ(runDelete("C:\\OLD", r), 0);
  EXPECT_EQ(r.events, (std::vector<std::string>{
                          "100",
                          "8",
                          "102 C:\\OLD\\",
                          "104 C:\\OLD\\",
                          "8",
                          "105 C:\\OLD\\SUB\\E",
                          "107 C:\\OLD\\SUB\\E",
                          "105 C:\\OLD\\SUB",
                          "106 C:\\OLD\\SUB",
                          "105 C:\\OLD\\EMPTY",
                          "107 C:\\OLD\\EMPTY",
                          "101",
                      }));
  EXPECT_FALSE(mp.exists("C:\\OLD\\A.TXT"));
  EXPECT_TRUE(mp.exists("C:\\OLD\\SUB\\X.TXT"));
  EXPECT_FALSE(mp.exists("C:\\OLD\\SUB\\E"));
  EXPECT_FALSE(mp.exists("C:\\OLD\\EMPTY"));
  EXPECT_EQ(mp.keysLeft(), 1u);  // the deletion never reads the key
  expectSurroundingsKept();
}

TEST_F(DeleteTreeTest, AKeyAnsweredGoOnChangesNothing) {
  mp.pushKeys("x");
  Recorder r;  // answers 1 every time
  EXPECT_EQ(runDelete("C:\\OLD", r), 1);
  EXPECT_FALSE(mp.exists("C:\\OLD"));
  // One ask per reported file: A.TXT, X.TXT, H.TXT.
  EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "8"), 3);
  expectSurroundingsKept();
}

TEST_F(DeleteTreeTest, AResistingFileKeepsItsAncestorsAndTheRestGoes) {
  mp.resistDeletion("C:\\OLD\\SUB\\X.TXT");
  mp.addFile("C:\\OLD\\SUB\\Y.TXT", 0, attrReadOnly);
  Recorder r;
  EXPECT_EQ(runDelete("C:\\OLD", r), 1);
  EXPECT_EQ(r.events, (std::vector<std::string>{
                          "100",
                          "102 C:\\OLD\\",
                          "104 C:\\OLD\\",
                          "102 C:\\OLD\\SUB\\",
                          "103 C:\\OLD\\SUB\\",
                          "105 C:\\OLD\\SUB\\E",
                          "107 C:\\OLD\\SUB\\E",
                          "105 C:\\OLD\\SUB",
                          "106 C:\\OLD\\SUB",
                          "105 C:\\OLD\\EMPTY",
                          "107 C:\\OLD\\EMPTY",
                          "106 OLD",
                          "101",
                      }));
  EXPECT_EQ(mp.list("C:\\OLD"), (std::vector<std::string>{"SUB"}));
  EXPECT_EQ(mp.list("C:\\OLD\\SUB"), (std::vector<std::string>{"X.TXT"}));
  expectSurroundingsKept();
}

TEST_F(DeleteTreeTest, FilesAreDeletedOnlyWhereTheWalkStands) {
  // An event function that moves the process must not make the deletion
  // empty the directory it moved to.
  struct Mover {
    static int16_t onEvent(int16_t code, const char* text, void* value) {
      if (code == deletingFiles && std::string(text) == "C:\\OLD\\") platform().changeDirectory("C:\\OLDER");
      return Recorder::onEvent(code, text, value);
    }
  };
  Recorder r;
  EXPECT_EQ(runDelete("C:\\OLD", r, nullptr, Mover::onEvent), 1);
  EXPECT_EQ(r.events[2], "103 C:\\OLD\\");
  EXPECT_TRUE(mp.exists("C:\\OLD\\A.TXT"));
  EXPECT_FALSE(mp.exists("C:\\OLD\\SUB"));
  EXPECT_EQ(r.events[r.events.size() - 2], "106 OLD");
  expectSurroundingsKept();
}

// A directory whose composed text does not fit the 256-byte composition
// buffer (a path of 255 to 258 characters, which the platform allows): the
// cut text names its parent, and a walk started there would empty the parent
// and every sibling. Such a directory is refused, and nothing is touched.
TEST_F(DeleteTreeTest, ADirectoryWhoseTextWouldBeCutIsRefused) {
  std::string parent = "C:";
  for (int i = 0; i < 27; ++i) parent += "\\DIRNAM" + std::to_string(10 + i);
  std::string top = parent + "\\TOPNAME1.ABC";
  ASSERT_EQ(top.size(), 258u);  // 259 characters composed with its final "\\"
  mp.addFile((top + "\\T.TXT").c_str());
  mp.addFile((parent + "\\P.TXT").c_str());
  mp.addFile((parent + "\\SIBLING\\S.TXT").c_str());
  Recorder r;
  EXPECT_EQ(runDelete(top.c_str(), r), 0);
  EXPECT_EQ(r.events, std::vector<std::string>{});
  EXPECT_TRUE(mp.exists((top + "\\T.TXT").c_str()));
  EXPECT_TRUE(mp.exists((parent + "\\P.TXT").c_str()));
  EXPECT_TRUE(mp.exists((parent + "\\SIBLING\\S.TXT").c_str()));
}

// The directories of `dosPath`'s subtree that hold nothing, as the browser's
// count before a deletion notes them.
EmptyDirsPtr countEmpty(const char* dosPath) {
  EmptyDirsPtr empty = makeEmptyDirs();
  DirWalkerPtr w = makeDirWalker();
  w->reportDirs = true;
  w->oneFileSystem = true;
  w->noteEmpty = empty.get();
  EXPECT_EQ(w->start(dosPath), 1) << dosPath;
  while (w->next()) {
  }
  return empty;
}

// The lines of the journal that name `dir` or lie below it.
std::vector<std::string> touching(const std::vector<std::string>& journal, const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& line : journal)
    if (line.find(dir) != std::string::npos) out.push_back(line);
  return out;
}

// What the count (or the files pass) found empty is neither listed nor
// entered again: it is only removed, with the events and the order of a
// deletion that looked.
TEST_F(DeleteTreeTest, DirectoriesFoundEmptyAreOnlyRemoved) {
  for (bool counted : {true, false}) {
    SCOPED_TRACE(counted ? "after the count" : "the deletion alone");
    mp.addFile("C:\\OLD\\A.TXT", 5, attrArchive | attrReadOnly);
    mp.addFile("C:\\OLD\\H.TXT", 1, attrHidden | attrSystem);
    mp.addFile("C:\\OLD\\SUB\\X.TXT", 7);
    mp.addDirectory("C:\\OLD\\SUB\\E");
    mp.addDirectory("C:\\OLD\\EMPTY");
    EmptyDirsPtr empty = counted ? countEmpty("C:\\OLD") : nullptr;
    mp.clearJournal();
    Recorder r;
    EXPECT_EQ(runDelete("C:\\OLD", r, empty.get()), 1);
    EXPECT_EQ(r.events, (std::vector<std::string>{"100", "102 C:\\OLD\\", "104 C:\\OLD\\", "102 C:\\OLD\\SUB\\",
                                                  "104 C:\\OLD\\SUB\\", "105 C:\\OLD\\SUB\\E", "107 C:\\OLD\\SUB\\E",
                                                  "105 C:\\OLD\\SUB", "107 C:\\OLD\\SUB", "105 C:\\OLD\\EMPTY",
                                                  "107 C:\\OLD\\EMPTY", "107 OLD", "101"}));
    // The files pass looks into EMPTY only when nobody counted before.
    std::vector<std::string> looks = {"rmdir C:\\OLD\\EMPTY"};
    if (!counted) looks = {"chdir C:\\OLD\\EMPTY", "list C:\\OLD\\EMPTY", "rmdir C:\\OLD\\EMPTY"};
    std::vector<std::string> seen = touching(mp.journal(), "C:\\OLD\\EMPTY");
    seen.erase(std::remove(seen.begin(), seen.end(), "chdir C:\\OLD"), seen.end());
    EXPECT_EQ(seen, looks);
    EXPECT_FALSE(mp.exists("C:\\OLD"));
    expectSurroundingsKept();
  }
}

// A directory found empty whose removal fails for another reason than what
// came into it (a critical error answered with fail, the directory gone
// meanwhile) is tried once: the user is not asked twice, and nothing is
// walked for it.
TEST_F(DeleteTreeTest, AFailedRemovalOfADirectoryFoundEmptyIsNotTriedAgain) {
  for (int error : {static_cast<int>(dosCriticalFail), static_cast<int>(dosPathNotFound)}) {
    SCOPED_TRACE(error);
    mp.addDirectory("C:\\ONLY\\EMPTY");
    EmptyDirsPtr empty = countEmpty("C:\\ONLY");
    FaultPlatform fp(mp);
    setPlatform(&fp);
    fp.failCall(FaultKind::removeDirectory, 1, error);
    Recorder r;
    runDelete("C:\\ONLY", r, empty.get());
    setPlatform(&mp);
    EXPECT_EQ(fp.calls(FaultKind::removeDirectory), 2) << "EMPTY once, then ONLY";
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"100", "105 C:\\ONLY\\EMPTY", "106 C:\\ONLY\\EMPTY", "106 ONLY", "101"}));
    EXPECT_TRUE(mp.exists("C:\\ONLY\\EMPTY"));
  }
}

// Whatever comes into a directory after the count found it empty is
// deleted with it, as the walks would have deleted it had they looked;
// what may not go stays, and so do its ancestors. `change` runs after the
// count; with `late` it runs instead once the files pass has ended.
TEST_F(DeleteTreeTest, WhatComesIntoADirectoryFoundEmptyIsNotMissed) {
  struct Case {
    const char* what;
    std::function<void(MemoryPlatform&)> change;
    bool stop;                        // a key stops the deletion at its first file
    std::vector<std::string> kept;    // below C:\OLD, afterwards
    std::vector<std::string> events;  // in this order among the events
    std::vector<std::string> never;   // not among them
  } cases[] = {
      {"a file",
       [](MemoryPlatform& m) { m.addFile("C:\\OLD\\EMPTY\\NEW.TXT", 3, attrArchive | attrReadOnly); },
       false,
       {},
       {"102 C:\\OLD\\EMPTY\\", "104 C:\\OLD\\EMPTY\\", "105 C:\\OLD\\EMPTY", "107 C:\\OLD\\EMPTY", "107 OLD"},
       {"106 C:\\OLD\\EMPTY"}},
      {"a directory with a file and an empty one",
       [](MemoryPlatform& m) {
         m.addFile("C:\\OLD\\EMPTY\\NEW\\N.TXT");
         m.addDirectory("C:\\OLD\\EMPTY\\NEW\\INNER");
       },
       false,
       {},
       {"102 C:\\OLD\\EMPTY\\NEW\\", "104 C:\\OLD\\EMPTY\\NEW\\", "105 C:\\OLD\\EMPTY\\NEW\\INNER",
        "107 C:\\OLD\\EMPTY\\NEW\\INNER", "105 C:\\OLD\\EMPTY\\NEW", "107 C:\\OLD\\EMPTY\\NEW", "105 C:\\OLD\\EMPTY",
        "107 C:\\OLD\\EMPTY", "107 OLD"},
       {}},
      {"a file that resists",
       [](MemoryPlatform& m) {
         m.addFile("C:\\OLD\\EMPTY\\R.TXT");
         m.resistDeletion("C:\\OLD\\EMPTY\\R.TXT");
       },
       false,
       {"EMPTY", "EMPTY\\R.TXT"},
       {"102 C:\\OLD\\EMPTY\\", "103 C:\\OLD\\EMPTY\\", "105 C:\\OLD\\EMPTY", "106 C:\\OLD\\EMPTY", "106 OLD"},
       {"107 C:\\OLD\\EMPTY"}},
      {"a file system mounted there",
       [](MemoryPlatform& m) {
         m.addMountPoint("C:\\OLD\\EMPTY");
         m.addFile("C:\\OLD\\EMPTY\\M.TXT");
       },
       false,
       {"EMPTY", "EMPTY\\M.TXT"},
       {"105 C:\\OLD\\EMPTY", "106 C:\\OLD\\EMPTY", "106 OLD"},
       {"102 C:\\OLD\\EMPTY\\"}},
      {"a file, after a stop",
       [](MemoryPlatform& m) { m.addFile("C:\\OLD\\EMPTY\\NEW.TXT"); },
       true,
       {"A.TXT", "EMPTY", "EMPTY\\NEW.TXT", "H.TXT", "SUB", "SUB\\X.TXT"},
       {"105 C:\\OLD\\SUB\\E", "107 C:\\OLD\\SUB\\E", "105 C:\\OLD\\EMPTY", "106 C:\\OLD\\EMPTY", "101"},
       {"102 C:\\OLD\\EMPTY\\", "107 OLD", "106 OLD"}},
      {"nothing, the directory gone",
       [](MemoryPlatform& m) { m.removeDirectory("C:\\OLD\\EMPTY"); },
       false,
       {},
       {"107 C:\\OLD\\SUB", "107 OLD"},
       {}},
  };
  for (bool late : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (late ? ", once the files are deleted" : ", after the count"));
      MemoryPlatform fresh;
      fresh.addDrive('C');
      setPlatform(&fresh);
      fresh.addFile("C:\\OLD\\A.TXT", 5, attrArchive | attrReadOnly);
      fresh.addFile("C:\\OLD\\SUB\\X.TXT", 7);
      fresh.addDirectory("C:\\OLD\\SUB\\E");
      fresh.addFile("C:\\OLD\\H.TXT", 1, attrHidden | attrSystem);
      fresh.addDirectory("C:\\OLD\\EMPTY");
      EmptyDirsPtr empty = countEmpty("C:\\OLD");
      static const Case* now = nullptr;
      static MemoryPlatform* where = nullptr;
      now = &c;
      where = &fresh;
      struct Late {
        static int16_t onEvent(int16_t code, const char* text, void* value) {
          // The first directory event: the files pass is over.
          if (code == removingDirectory && now) std::exchange(now, nullptr)->change(*where);
          return Recorder::onEvent(code, text, value);
        }
      };
      if (!late) c.change(fresh);
      if (c.stop) fresh.pushKeys("x");
      Recorder r;
      r.answers = {0};
      EXPECT_EQ(runDelete("C:\\OLD", r, empty.get(), late ? Late::onEvent : Recorder::onEvent), c.stop ? 0 : 1);
      now = nullptr;
      std::vector<std::string> left;
      if (fresh.exists("C:\\OLD"))
        for (const std::string& name : fresh.list("C:\\OLD")) {
          left.push_back(name);
          if (fresh.isDirectory(("C:\\OLD\\" + name).c_str()))
            for (const std::string& inner : fresh.list(("C:\\OLD\\" + name).c_str()))
              left.push_back(name + "\\" + inner);
        }
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, c.kept);
      auto at = r.events.begin();
      for (const std::string& e : c.events) {
        at = std::find(at, r.events.end(), e);
        EXPECT_NE(at, r.events.end()) << e << " (in this order)";
      }
      for (const std::string& e : c.never)
        EXPECT_EQ(std::find(r.events.begin(), r.events.end(), e), r.events.end()) << e;
      // Every line a directory gets goes with its own two events: nothing
      // the directory holds is logged between them.
      for (size_t i = 0; i + 1 < r.events.size(); ++i) {
        if (r.events[i].rfind("105 ", 0) == 0) {
          EXPECT_EQ(r.events[i + 1].substr(4), r.events[i].substr(4));
        }
      }
      setPlatform(&mp);
    }
  }
}

// --- On real directories ------------------------------------------------------

class PosixDeleteTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kiv-delete-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    drive = base / "c";
    fs::create_directories(drive / "old" / "sub" / "deep");
    fs::create_directories(drive / "keep" / "dir");
    write(drive / "keep" / "k.txt", "keep me");
    write(drive / "keep" / "dir" / "inner.txt", "inner");
    write(base / "outside.txt", "outside");
    write(drive / "old" / "a.txt", "a");
    write(drive / "old" / ".hidden", "h");
    write(drive / "old" / "ro.txt", "r");
    fs::permissions(drive / "old" / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    write(drive / "old" / "sub" / "x.txt", "x");
    write(drive / "old" / "sub" / "deep" / "y.txt", "y");
    fs::create_symlink(drive / "keep" / "k.txt", drive / "old" / "lnkfile");
    fs::create_symlink(drive / "keep" / "dir", drive / "old" / "sub" / "lnkdir");
    fs::create_symlink(base / "outside.txt", drive / "old" / "sub" / "deep" / "lnkout");
    setenv("DOSDRIVES", ("C=" + drive.string()).c_str(), 1);
    unsetenv("DOSLABELS");
    posix = makePosixPlatform();
    ASSERT_NE(posix, nullptr);
    previous = setPlatform(posix.get());
  }
  void TearDown() override {
    setPlatform(previous);
    posix.reset();
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
      if (umount(it->c_str()) != 0) umount2(it->c_str(), MNT_DETACH);
    if (!immutable.empty()) setImmutable(immutable, false);
    std::error_code ec;
    fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(base, ec); it != fs::recursive_directory_iterator(); ++it)
      if (!fs::is_symlink(it->symlink_status()))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(base, ec);
    if (fs::exists(base)) {
      EXPECT_EQ(std::system(("rm -rf '" + base.string() + "'").c_str()), 0);  // a chain too deep for remove_all
    }
  }

  static void write(const fs::path& p, const char* text) { std::ofstream(p) << text; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool setImmutable(const fs::path& p, bool on) {
    int fd = open(p.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
  }

  // Everything outside C:\OLD, as it was set up.
  void expectOutsideUntouched() {
    EXPECT_EQ(read(drive / "keep" / "k.txt"), "keep me");
    EXPECT_EQ(read(drive / "keep" / "dir" / "inner.txt"), "inner");
    EXPECT_EQ(read(base / "outside.txt"), "outside");
    EXPECT_EQ(fs::status(drive / "keep" / "k.txt").permissions() & fs::perms::owner_write, fs::perms::owner_write);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(drive))
      if (e.path().filename() != "old") names.push_back(e.path().filename());
    EXPECT_EQ(names, (std::vector<std::string>{"keep"}));
  }

  // Mounts `what` (a directory to bind, or "tmpfs") at `where`, made as
  // needed; false where the test may not mount (not root, no namespace).
  bool mountAt(const fs::path& where, const std::string& what) {
    fs::create_directories(where);
    int r = what == "tmpfs" ? mount("kivtest", where.c_str(), "tmpfs", 0, "size=1m")
                            : mount(what.c_str(), where.c_str(), nullptr, MS_BIND, nullptr);
    if (r != 0) return false;
    mounts.push_back(where);
    return true;
  }

  fs::path base, drive, immutable;
  std::vector<fs::path> mounts;  // unmounted in TearDown, innermost first
  std::unique_ptr<Platform> posix;
  Platform* previous = nullptr;
};

// Below `dir`, a chain of `levels` directories with names of `length` bytes
// (a file in each), made relative to each parent, since the whole path may
// be longer than the kernel takes. Returns false when it cannot be made.
bool makeChain(const fs::path& dir, int levels, size_t length) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; fd >= 0 && i < levels; ++i) {
    std::string name = std::to_string(i) + "_" + std::string(length - 1 - std::to_string(i).size(), 'n');
    int next = mkdirat(fd, name.c_str(), 0755) == 0 ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY) : -1;
    close(fd);
    fd = next;
    int file = fd < 0 ? -1 : openat(fd, "file.txt", O_WRONLY | O_CREAT, 0644);
    if (file >= 0) close(file);
  }
  if (fd < 0) return false;
  close(fd);
  return true;
}

// 18 levels of 250-byte names: their host paths pass the kernel's 4,096
// bytes about the 16th level, their DOS paths (12-character aliases) stay
// within 259 characters.
// The counting walk sees every level and file, and the deletion removes them.
TEST_F(PosixDeleteTreeTest, AChainLongerThanTheKernelsPathLimitIsCountedAndRemovedWhole) {
  ASSERT_TRUE(makeChain(drive / "old" / "sub", 18, 250));
  // The second walk finds every listing cached and compares it with the disk.
  for (int walk = 1; walk <= 2; ++walk) {
    SCOPED_TRACE("walk " + std::to_string(walk));
    DirWalker* w = DirWalker::create();
    ASSERT_NE(w, nullptr);
    w->reportDirs = true;
    ASSERT_EQ(w->start("C:\\OLD"), 1);
    int directories = 0, files = 0;
    while (w->next()) ++(w->current()->attributes & attrDirectory ? directories : files);
    DirWalker::destroy(w);
    EXPECT_EQ(directories, 2 + 18);    // SUB, DEEP and the chain
    EXPECT_EQ(files, 4 + 2 + 2 + 18);  // OLD's, SUB's, DEEP's (links among them), the chain's
  }
  Recorder r;
  EXPECT_EQ(runDelete("C:\\OLD", r), 1);
  for (const std::string& e : r.events) EXPECT_NE(e.substr(0, 4), "106 ") << e;
  EXPECT_FALSE(fs::exists(fs::symlink_status(drive / "old")));
  expectOutsideUntouched();
}

// As FilesAreDeletedOnlyWhereTheWalkStands, on host directories: an event
// function that moves the process (while the walk stands in C:\OLD\SUB, and
// right before DEEP is removed) leaves everything outside C:\OLD as it was;
// the walk goes on from where it was, not from where the process was put.
TEST_F(PosixDeleteTreeTest, AMoveByTheEventFunctionDeletesNothingElsewhere) {
  struct Mover {
    static int16_t onEvent(int16_t code, const char* text, void* value) {
      if (code == deletingFiles && std::string(text) == "C:\\OLD\\SUB\\") platform().changeDirectory("C:\\KEEP");
      if (code == removingDirectory && std::string(text) == "C:\\OLD\\SUB\\DEEP")
        platform().changeDirectory("C:\\KEEP\\DIR");
      return Recorder::onEvent(code, text, value);
    }
  };
  Recorder r;
  runDelete("C:\\OLD", r, nullptr, Mover::onEvent);
  expectOutsideUntouched();
  EXPECT_TRUE(fs::exists(drive / "old" / "sub" / "x.txt"));            // the walk did not stand there
  EXPECT_FALSE(fs::exists(drive / "old" / "sub" / "deep" / "y.txt"));  // it stood there again
  EXPECT_TRUE(fs::exists(drive / "old" / "sub" / "deep"));             // not where the walk stood
  EXPECT_FALSE(fs::exists(drive / "old" / "a.txt"));
}

// A tmpfs and a bind mount of a directory of the same file system inside the
// subtree: neither walk enters them, so what is mounted keeps every file, and
// the mount points with every directory above them stay; all else goes.
TEST_F(PosixDeleteTreeTest, MountedFileSystemsKeepTheirFilesAndTheirMountPointsStay) {
  if (!mountAt(drive / "old" / "sub" / "deep" / "tmp", "tmpfs") || !mountAt(drive / "old" / "bind", drive / "keep"))
    GTEST_SKIP() << "cannot mount here (needs root): " << std::strerror(errno);
  write(drive / "old" / "sub" / "deep" / "tmp" / "t.txt", "on tmpfs");
  Recorder r;
  EXPECT_EQ(runDelete("C:\\OLD", r), 1);
  EXPECT_EQ(read(drive / "old" / "sub" / "deep" / "tmp" / "t.txt"), "on tmpfs");
  expectOutsideUntouched();  // KEEP, also seen through the bind mount
  auto has = [&](const std::string& e) { return std::find(r.events.begin(), r.events.end(), e) != r.events.end(); };
  for (const char* kept :
       {"106 C:\\OLD\\BIND", "106 C:\\OLD\\SUB\\DEEP\\TMP", "106 C:\\OLD\\SUB\\DEEP", "106 C:\\OLD\\SUB", "106 OLD"})
    EXPECT_TRUE(has(kept)) << kept;
  std::vector<std::string> left;
  for (auto it = fs::recursive_directory_iterator(drive / "old"); it != fs::recursive_directory_iterator(); ++it) {
    left.push_back(fs::relative(it->path(), drive / "old").string());
    if (it->path().filename() == "bind" || it->path().filename() == "tmp") it.disable_recursion_pending();
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"bind", "sub", "sub/deep", "sub/deep/tmp"}));
}

// As a normal user, what rm -rf would remove goes: in the user's own
// directories, the user's read-only and unreadable files and another user's
// files, read-only or not (removing a file needs the directory's permission
// alone). Run in a child that drops root for the user nobody.
TEST_F(PosixDeleteTreeTest, AsANormalUserEverythingRmWouldRemoveGoes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make another user's files and to become a normal user";
  const uid_t user = 65534;  // nobody
  const fs::path mine = drive / "mine";
  fs::create_directories(mine / "sub");
  struct File {
    const char* name;
    bool users;
    fs::perms mode;
  } files[] = {
      {"own.txt", true, fs::perms::owner_read | fs::perms::owner_write},
      {"own-ro.txt", true, fs::perms::owner_read},
      {"own-none.txt", true, fs::perms::none},
      {"roots.txt", false, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read},
      {"roots-ro.txt", false, fs::perms::owner_read},
      {"sub/roots.txt", false, fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const File& f : files) {
    write(mine / f.name, "x");
    fs::permissions(mine / f.name, f.mode);
    if (f.users) {
      ASSERT_EQ(chown((mine / f.name).c_str(), user, user), 0);
    }
  }
  for (const fs::path& dir : {drive, mine, mine / "sub"}) ASSERT_EQ(chown(dir.c_str(), user, user), 0);
  fs::permissions(base, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // Root's platform judges a file first; the child's platform, made after
  // it dropped root, must judge as nobody (root's ROOTS.TXT is read-only
  // for it), not as the user the process had before.
  uint8_t attributes = 0;
  ASSERT_EQ(platform().getAttributes("C:\\MINE\\ROOTS.TXT", &attributes), 0);
  EXPECT_EQ(attributes & attrReadOnly, 0);
  setPlatform(previous);
  posix.reset();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(2);
    std::unique_ptr<Platform> p = makePosixPlatform();
    setPlatform(p.get());
    if (p->getAttributes("C:\\MINE\\ROOTS.TXT", &attributes) != 0 || !(attributes & attrReadOnly)) _exit(3);
    PathBuf* path = PathBuf::create();
    int removed = path && path->parseFull("C:\\MINE") ? deleteTree(path, nullptr, nullptr) : 0;
    _exit(removed == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> left;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(mine, ec); it != fs::recursive_directory_iterator(); ++it)
    left.push_back(fs::relative(it->path(), mine).string());
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(mine));
  expectOutsideUntouched();
}

TEST_F(PosixDeleteTreeTest, RemovesTheSubtreeAndLinksButNotTheirTargets) {
  Recorder r;
  EXPECT_EQ(runDelete("C:\\OLD", r), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(drive / "old")));
  for (const std::string& e : r.events) EXPECT_NE(e.substr(0, 4), "106 ") << e;
  for (const std::string& e : r.events) EXPECT_NE(e.substr(0, 4), "103 ") << e;
  expectOutsideUntouched();
}

// A link to a file nobody may write: it must go, as a link, and its target
// keep its permissions.
TEST_F(PosixDeleteTreeTest, ALinkToAReadOnlyFileGoesAndItsTargetStays) {
  write(drive / "keep" / "ro.txt", "read-only");
  fs::permissions(drive / "keep" / "ro.txt", fs::perms::owner_read);
  fs::create_symlink(drive / "keep" / "ro.txt", drive / "old" / "lnkro");
  Recorder r;
  EXPECT_EQ(runDelete("C:\\OLD", r), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(drive / "old")));
  EXPECT_EQ(read(drive / "keep" / "ro.txt"), "read-only");
  EXPECT_EQ(fs::status(drive / "keep" / "ro.txt").permissions() & fs::perms::all, fs::perms::owner_read);
}

// The disk changes under the deletion: while it stands in C:\OLD\SUB, OLD
// is renamed and a link to KEEP takes its name. The names the process stands
// in are the same as before, so nothing the deletion can ask the platform
// tells the two apart; the platform deletes relative to the directory it
// actually entered (not by host path text, which would follow the new link),
// so KEEP\SUB\V.TXT stays.
TEST_F(PosixDeleteTreeTest, AnAncestorSwappedForALinkMeanwhileKeepsItsTarget) {
  fs::create_directories(drive / "keep" / "sub");
  write(drive / "keep" / "sub" / "v.txt", "victim");
  static fs::path* root = nullptr;
  root = &drive;
  struct Swapper {
    static int16_t onEvent(int16_t code, const char* text, void* value) {
      if (code == deletingFiles && std::string(text) == "C:\\OLD\\SUB\\") {
        fs::rename(*root / "old", *root / "old2");
        fs::create_directory_symlink(*root / "keep", *root / "old");
      }
      return Recorder::onEvent(code, text, value);
    }
  };
  Recorder r;
  runDelete("C:\\OLD", r, nullptr, Swapper::onEvent);
  EXPECT_EQ(read(drive / "keep" / "sub" / "v.txt"), "victim");
  EXPECT_EQ(read(drive / "keep" / "k.txt"), "keep me");
  EXPECT_EQ(read(drive / "keep" / "dir" / "inner.txt"), "inner");
}

TEST_F(PosixDeleteTreeTest, AResistingFileIsReportedAndTheRestGoes) {
  fs::path stuck = drive / "old" / "sub" / "deep" / "y.txt";
  if (geteuid() == 0) {
    // Permission bits do not stop root; the immutable flag does, where the
    // file system has it.
    if (!setImmutable(stuck, true)) GTEST_SKIP() << "cannot make a file undeletable for root here (no immutable flag)";
    immutable = stuck;
  } else {
    fs::permissions(drive / "old" / "sub" / "deep", fs::perms::owner_read | fs::perms::owner_exec);
  }
  Recorder r;
  EXPECT_EQ(runDelete("C:\\OLD", r), 1);
  auto has = [&](const std::string& e) { return std::find(r.events.begin(), r.events.end(), e) != r.events.end(); };
  EXPECT_TRUE(has("104 C:\\OLD\\SUB\\"));
  EXPECT_TRUE(has("103 C:\\OLD\\SUB\\DEEP\\"));
  EXPECT_TRUE(has("106 C:\\OLD\\SUB\\DEEP"));
  EXPECT_TRUE(has("106 C:\\OLD\\SUB"));
  EXPECT_TRUE(has("106 OLD"));
  EXPECT_TRUE(fs::exists(stuck));
  EXPECT_FALSE(fs::exists(drive / "old" / "a.txt"));
  EXPECT_FALSE(fs::exists(drive / "old" / "ro.txt"));
  EXPECT_FALSE(fs::exists(drive / "old" / ".hidden"));
  EXPECT_FALSE(fs::exists(drive / "old" / "sub" / "x.txt"));
  expectOutsideUntouched();
}

// The disk changes while the deletion runs, each change made once the files
// of C:\OLD\A are deleted (its walk is over): what appears in A stays, with
// A and OLD; what appears empty goes; a directory removed by another meanwhile
// is neither reported nor missed. Whatever order the directory holds its
// entries in, the second walk sees the disk as it is by then.
TEST_F(PosixDeleteTreeTest, ChangesMadeDuringTheDeletionAreSeenByTheWalkThatComesNext) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& old)> change;
    std::vector<std::string> kept;    // below OLD, afterwards
    std::vector<std::string> events;  // among the events
    std::vector<std::string> never;   // not among them
  } cases[] = {
      {"a file in a directory already emptied",
       [](const fs::path& old) { write(old / "a" / "late.txt", "late"); },
       {"a", "a/late.txt"},
       {"106 C:\\OLD\\A", "106 OLD"},
       {"107 C:\\OLD\\A"}},
      {"a directory with a file",
       [](const fs::path& old) {
         fs::create_directory(old / "a" / "new");
         write(old / "a" / "new" / "late.txt", "late");
       },
       {"a", "a/new", "a/new/late.txt"},
       {"105 C:\\OLD\\A\\NEW", "106 C:\\OLD\\A\\NEW", "106 C:\\OLD\\A", "106 OLD"},
       {"102 C:\\OLD\\A\\NEW\\"}},
      {"an empty directory",
       [](const fs::path& old) { fs::create_directories(old / "a" / "new" / "inner"); },
       {},
       {"105 C:\\OLD\\A\\NEW\\INNER", "107 C:\\OLD\\A\\NEW\\INNER", "107 C:\\OLD\\A\\NEW", "107 C:\\OLD\\A", "107 OLD"},
       {}},
      {"a directory removed by another",
       [](const fs::path& old) { fs::remove_all(old / "b"); },
       {},
       {"107 C:\\OLD\\A", "107 OLD"},
       {"105 C:\\OLD\\B", "106 C:\\OLD\\B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path old = drive / "old";
    fs::remove_all(old);
    for (const char* dir : {"a", "b/sub", "c/sub/deep"}) fs::create_directories(old / dir);
    for (const char* f : {"a/1.txt", "a/2.txt", "b/3.txt", "b/sub/4.txt", "c/sub/deep/5.txt", "top.txt"})
      write(old / f, "x");
    static const Case* now = nullptr;
    static fs::path where;
    now = &c;
    where = old;
    struct Changer {
      static int16_t onEvent(int16_t code, const char* text, void* value) {
        int16_t answer = Recorder::onEvent(code, text, value);
        if (code == filesDeleted && std::string(text) == "C:\\OLD\\A\\") now->change(where);
        return answer;
      }
    };
    Recorder r;
    EXPECT_EQ(runDelete("C:\\OLD", r, nullptr, Changer::onEvent), 1);
    std::vector<std::string> left;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(old, ec); it != fs::recursive_directory_iterator(); ++it)
      left.push_back(fs::relative(it->path(), old).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.kept);
    EXPECT_EQ(fs::exists(old), !c.kept.empty());
    auto has = [&](const std::string& e) { return std::find(r.events.begin(), r.events.end(), e) != r.events.end(); };
    for (const std::string& e : c.events) EXPECT_TRUE(has(e)) << e;
    for (const std::string& e : c.never) EXPECT_FALSE(has(e)) << e;
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "102 C:\\OLD\\A\\"), 1);
    expectOutsideUntouched();
  }
}

// A link inside the subtree to another directory of it is a file to the
// deletion: it goes as a link, and what it leads to is walked once, by its
// own name.
TEST_F(PosixDeleteTreeTest, ALinkToADirectoryOfTheSubtreeIsNotFollowed) {
  fs::create_directories(drive / "old" / "target" / "inner");
  write(drive / "old" / "target" / "t.txt", "t");
  fs::create_directory_symlink(drive / "old" / "target", drive / "old" / "sub" / "totarget");
  fs::create_directory_symlink("../target", drive / "old" / "sub" / "deep" / "relative");
  Recorder r;
  EXPECT_EQ(runDelete("C:\\OLD", r), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(drive / "old")));
  for (const std::string& e : r.events) {
    EXPECT_EQ(e.find("TOTARGET"), std::string::npos) << e;
    EXPECT_EQ(e.find("RELATIVE"), std::string::npos) << e;
    EXPECT_NE(e.substr(0, 4), "106 ") << e;
  }
  EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "102 C:\\OLD\\TARGET\\"), 1);
  EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "107 C:\\OLD\\TARGET\\INNER"), 1);
  expectOutsideUntouched();
}

// On host directories: the count finds C:\\OLD\\E and C:\\OLD\\SUB\\E2 empty,
// then the disk changes before the deletion. What came into E goes with it;
// a link that took E's name goes as a link (its target stays); a file
// system mounted on E, and an E that may not be removed, stay with OLD.
TEST_F(PosixDeleteTreeTest, WhatChangesInADirectoryFoundEmptyIsNotMissed) {
  struct Case {
    const char* what;
    std::function<bool(const fs::path& e)> change;  // false: cannot be made here
    std::vector<std::string> kept;                  // below OLD, afterwards
    std::vector<std::string> events;                // among the events
  } cases[] = {
      {"a file and a directory with one",
       [](const fs::path& e) {
         write(e / "late.txt", "late");
         fs::create_directory(e / "new");
         write(e / "new" / "n.txt", "n");
         return true;
       },
       {},
       {"102 C:\\OLD\\E\\", "104 C:\\OLD\\E\\", "107 C:\\OLD\\E\\NEW", "107 C:\\OLD\\E", "107 OLD"}},
      {"a link to a directory in its place",
       [this](const fs::path& e) {
         fs::remove(e);
         fs::create_directory_symlink(drive / "keep" / "dir", e);
         return true;
       },
       {},
       {"107 OLD"}},
      {"a file system mounted on it",
       [this](const fs::path& e) {
         if (!mountAt(e, "tmpfs")) return false;
         write(e / "m.txt", "mounted");
         return true;
       },
       {"e", "e/m.txt"},
       {"105 C:\\OLD\\E", "106 C:\\OLD\\E", "106 OLD"}},
      {"a directory that may not be removed",
       [this](const fs::path& e) {
         if (geteuid() != 0 || !setImmutable(e, true)) return false;
         immutable = e;
         return true;
       },
       {"e"},
       {"105 C:\\OLD\\E", "106 C:\\OLD\\E", "106 OLD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path old = drive / "old";
    fs::create_directories(old / "e");
    fs::create_directories(old / "sub" / "e2");
    write(old / "a.txt", "a");
    EmptyDirsPtr empty = countEmpty("C:\\OLD");
    ASSERT_EQ(empty->count(), 2u);
    if (!c.change(old / "e")) {
      std::printf("  (%s: cannot be made here, left out)\n", c.what);
      fs::remove_all(old);
      continue;
    }
    Recorder r;
    EXPECT_EQ(runDelete("C:\\OLD", r, empty.get()), 1);
    std::vector<std::string> left;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(old, ec); it != fs::recursive_directory_iterator(); ++it)
      left.push_back(fs::relative(it->path(), old).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.kept);
    for (const std::string& e : c.events)
      EXPECT_NE(std::find(r.events.begin(), r.events.end(), e), r.events.end()) << e;
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "107 C:\\OLD\\SUB\\E2"), r.events.end());
    expectOutsideUntouched();
    for (const fs::path& m : mounts) umount2(m.c_str(), MNT_DETACH);
    mounts.clear();
    if (!immutable.empty()) setImmutable(immutable, false);
    immutable.clear();
    fs::remove_all(old, ec);
  }
}

}  // namespace
