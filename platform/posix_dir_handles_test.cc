#include "platform/posix_platform_fixture.h"

namespace posix_test {
namespace {

// Directories by host name: a handle finds a child by its Linux name, a
// link or a file under a directory's name is no directory, and a directory
// searched through a handle stays the one it found.
TEST_F(PosixPlatformTest, HandlesFindChildrenByTheirHostNames) {
  fs::create_directories(root_ / "My Projects" / "kiv 2024");
  fs::create_directories(root_ / "target");
  file("notes.txt", "x");
  fs::create_directory_symlink(root_ / "target", root_ / "link");
  Platform& p = make();
  DirStamp base{}, child{}, again{};
  int top = -1, projects = -1;
  ASSERT_EQ(p.openDirectory("C:\\", &base, &top), dosOk);
  ASSERT_EQ(p.openChild(top, "My Projects", &child, &projects), dosOk);
  EXPECT_EQ(p.childStamp(top, "My Projects", &again), dosOk);
  EXPECT_EQ(again.inode, child.inode);
  EXPECT_EQ(p.childStamp(projects, "kiv 2024", &again), dosOk);
  EXPECT_EQ(p.childStamp(top, "link", &again), dosPathNotFound);
  EXPECT_EQ(p.childStamp(top, "notes.txt", &again), dosPathNotFound);
  EXPECT_EQ(p.childStamp(top, "my projects", &again), dosPathNotFound);
  int none = -1;
  EXPECT_EQ(p.openChild(top, "link", &again, &none), dosPathNotFound);
  EXPECT_EQ(none, -1);
  // Once searched, the handle keeps the directory it found, moved or not.
  auto search = [&](int dir) {
    std::set<std::string> names;
    FindData fd;
    for (int rc = p.findFirstIn(dir, 0x37, &fd, FindDetail::typesOnly); rc == dosOk; rc = p.findNext(&fd))
      names.insert(p.findHostName(&fd));
    return names;
  };
  EXPECT_EQ(search(projects), (std::set<std::string>{".", "..", "kiv 2024"}));
  fs::rename(root_ / "My Projects", root_ / "target" / "moved");
  fs::create_directories(root_ / "My Projects" / "other");
  EXPECT_EQ(search(projects), (std::set<std::string>{".", "..", "kiv 2024"}));
  p.closeDirectory(projects);
  // Not yet searched, it is looked up by its name when it is.
  int target = -1;
  ASSERT_EQ(p.openChild(top, "target", &child, &target), dosOk);
  fs::rename(root_ / "target", root_ / "elsewhere");
  FindData fd;
  EXPECT_EQ(p.findFirstIn(target, 0x37, &fd, FindDetail::typesOnly), dosPathNotFound);
  p.closeDirectory(target);
  // Opened without its stamp, a name is looked up only when it is used.
  int lazy = -1;
  ASSERT_EQ(p.openChild(top, "no such name", nullptr, &lazy), dosOk);
  EXPECT_EQ(p.findFirstIn(lazy, 0x37, &fd, FindDetail::typesOnly), dosPathNotFound);
  p.closeDirectory(lazy);
  ASSERT_EQ(p.openChild(top, "elsewhere", nullptr, &lazy), dosOk);
  EXPECT_EQ(p.findFirstIn(lazy, 0x37, &fd, FindDetail::typesOnly), dosOk);
  p.findClose(&fd);
  p.closeDirectory(lazy);
  p.closeDirectory(top);
}

// Many stamps at once give what childStamp gives for each, one by one, on
// several threads or on one; an entry below one that is no directory fails
// with it. More entries than one thread takes on its own, so that runs of
// them start deep inside the tree and below missing ones.
TEST_F(PosixPlatformTest, ManyStampsAtOnceAreEachChildStamp) {
  struct Entry {
    std::string name;
    uint8_t depth;
  };
  std::vector<Entry> entries;
  int missing = 5;  // gone, under, notes.txt, link, inside
  for (int a = 0; a < 30; ++a) {
    std::string top = "top " + std::to_string(a);
    entries.push_back({top, 1});
    for (int b = 0; b < 10; ++b) {
      std::string mid = "Mid" + std::to_string(b);
      entries.push_back({mid, 2});
      fs::create_directories(root_ / top / mid);
      // Most leaves are missing (they cost the test no directory each).
      for (int c = 0; c < 30; ++c) {
        std::string leaf = "leaf" + std::to_string(c);
        entries.push_back({leaf, 3});
        if (c % 10 == 0) {
          fs::create_directory(root_ / top / mid / leaf);
        } else {
          ++missing;
        }
      }
      if (a == 7 && b == 3) {
        entries.push_back({"gone", 3});  // missing, with entries below it
        entries.push_back({"under", 4});
        entries.push_back({"notes.txt", 3});  // a file
        file(fs::path(top) / mid / "notes.txt", "x");
        entries.push_back({"link", 3});  // a link to a directory
        entries.push_back({"inside", 4});
        fs::create_directory_symlink(root_ / top, root_ / top / mid / "link");
      }
    }
  }
  ASSERT_GT(entries.size(), 8192u);
  std::vector<uint8_t> depths;
  std::vector<const char*> names;
  for (const Entry& e : entries) {
    depths.push_back(e.depth);
    names.push_back(e.name.c_str());
  }
  for (const char* threads : {"4", "0"}) {
    SCOPED_TRACE(std::string("DOSTHREADS=") + threads);
    setenv("DOSTHREADS", threads, 1);
    Platform& p = make();
    unsetenv("DOSTHREADS");
    DirStamp base{};
    int top = -1;
    ASSERT_EQ(p.openDirectory("C:\\", &base, &top), dosOk);
    const size_t n = entries.size();
    std::vector<DirStamp> stamps(n);
    std::vector<int> results(n, -99);
    p.childStamps(top, static_cast<uint32_t>(n), depths.data(), names.data(), stamps.data(), results.data());
    // One by one, along the same way down.
    std::vector<int> open = {top};
    int failures = 0;
    for (size_t k = 0; k < n; ++k) {
      const size_t d = depths[k];
      while (open.size() > d) {
        if (open.size() > 1) p.closeDirectory(open.back());
        open.pop_back();
      }
      DirStamp s{};
      int r = dosPathNotFound, h = -1;
      if (open.size() == d && open.back() >= 0) {
        const bool below = k + 1 < n && depths[k + 1] > d;
        r = below ? p.openChild(open.back(), names[k], &s, &h) : p.childStamp(open.back(), names[k], &s);
        if (below) open.push_back(r == dosOk ? h : -1);
      } else if (k + 1 < n && depths[k + 1] > d) {
        open.push_back(-1);
      }
      ASSERT_EQ(results[k], r) << k << " " << names[k];
      if (r == dosOk) {
        EXPECT_EQ(stamps[k].inode, s.inode) << k;
        EXPECT_EQ(stamps[k].device, s.device) << k;
      } else {
        ++failures;
      }
    }
    while (open.size() > 1) {
      p.closeDirectory(open.back());
      open.pop_back();
    }
    EXPECT_EQ(failures, missing);
    p.closeDirectory(top);
  }
}

}  // namespace
}  // namespace posix_test
