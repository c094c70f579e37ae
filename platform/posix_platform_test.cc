// The POSIX platform on real temporary directories: the 8.3 view of host
// names, entries and attributes, names that must never reach the host,
// symbolic links, critical errors, the drive map, start directory, keys and
// console conversion. Behaviour shared with the in-memory platform is in
// platform_contract_test.cc.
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

#include "platform/posix_console.h"
#include "platform/posix_dir_cache.h"
#include "platform/posix_drive_map.h"
#include "platform/posix_errors.h"
#include "platform/posix_names.h"
#include "platform/posix_platform.h"
#include "platform/terminal_keys.h"

namespace {

namespace fs = std::filesystem;

// --- Pure parts ---------------------------------------------------------------

TEST(DriveMapTest, ParsesEntriesAndSkipsMalformedOnes) {
  struct Case {
    const char* drives;
    const char* labels;
    const char* home;
    const char* map;  // "L=root" per drive, ";" separated, labels as "L:LABEL"
    size_t complaints;
  } cases[] = {
      {nullptr, nullptr, "/home/ann", "C=/home/ann", 0},
      {"", nullptr, nullptr, "C=/", 0},
      {"C=/home/ann;d=/srv/data/;A=/media/ann/STICK", nullptr, "/h", "A=/media/ann/STICK;C=/home/ann;D=/srv/data", 0},
      {"C=~/work;E=~", nullptr, "/home/ann", "C=/home/ann/work;E=/home/ann", 0},
      {"C=~/work;D=/d", nullptr, nullptr, "D=/d", 1},                     // ~ without HOME
      {"C=/c;;D=/d;", nullptr, "/h", "C=/c;D=/d", 0},                     // empty entries are no entries
      {"X;1=/a;CC=/b;D=rel;C=/c;C=/again;E=", nullptr, "/h", "C=/c", 6},  // each bad one once
      {"Q", nullptr, "/home/ann", "C=/home/ann", 1},                      // nothing valid: the default
      {"C=/", nullptr, "/h", "C=/", 0},
      {"C=/c;D=/d", "c=System;D=TOOLONGLABEL;D=ok;Q=x;E", "/h", "C=/c;C:SYSTEM;D=/d;D:OK", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> complaints;
    DriveMap m = parseDriveMap(c.drives, c.labels, c.home, &complaints);
    std::string got;
    for (int d = 0; d < 26; ++d) {
      if (!m.mapped[d]) continue;
      const char letter = static_cast<char>('A' + d);
      if (!got.empty()) got += ';';
      got += letter;
      got += '=';
      got += m.root[d];
      if (!m.label[d].empty()) {
        got += ';';
        got += letter;
        got += ':';
        got += m.label[d];
      }
    }
    EXPECT_EQ(got, c.map) << (c.drives ? c.drives : "(unset)");
    EXPECT_EQ(complaints.size(), c.complaints) << (c.drives ? c.drives : "(unset)");
  }
}

TEST(DosNamesTest, ValidNames) {
  struct {
    const char* in;
    const char* out;  // nullptr: not a DOS name
    bool trailingDot;
  } cases[] = {
      {"Makefile", "MAKEFILE", false},
      {"main.c", "MAIN.C", false},
      {"A~1.{}_", "A~1.{}_", false},
      {"CMakeLists.txt", nullptr, false},
      {"a.b.c", nullptr, false},
      {".bashrc", nullptr, false},
      {"", nullptr, false},
      {".", nullptr, true},
      {"..", nullptr, true},
      {"a b", nullptr, false},
      {"a\x01", nullptr, false},
      {"a/b", nullptr, false},
      {"ABCDEFGHI", nullptr, false},
      {"A.TEXT", nullptr, false},
      {"\xC3\xBC", nullptr, false},
      {"DOS.", nullptr, false},
      {"DOS.", "DOS", true},
      {"a*", nullptr, false},
      {"README.TXT", "README.TXT", false},
      {"ABCDEFGH.ABC", "ABCDEFGH.ABC", false},
      {"A..B", nullptr, false},
      {".A", nullptr, false},
      {"Readme.TXT", "README.TXT", false},
  };
  for (const auto& c : cases) {
    char out[13];
    bool ok = toDosName(c.in, out, c.trailingDot);
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    if (ok && c.out) {
      EXPECT_STREQ(out, c.out) << c.in;
    }
    // The quick test of a listing: exactly its own DOS form, or not.
    if (!c.trailingDot) {
      EXPECT_EQ(isExactDosName(c.in, std::strlen(c.in)), ok && !std::strcmp(out, c.in)) << c.in;
    }
  }
}

std::map<std::string, std::string> assign(const std::vector<std::string>& hosts) {
  std::vector<std::string_view> views(hosts.begin(), hosts.end());
  std::unique_ptr<char[][13]> out(new char[hosts.size()][13]);
  assignDosNames(views.data(), views.size(), out.get());
  std::map<std::string, std::string> m;
  for (size_t i = 0; i < hosts.size(); ++i) m[hosts[i]] = out[i];
  return m;
}

TEST(DosNamesTest, AliasesDependOnTheHostNameAlone) {
  std::vector<std::string> base = {"Documents", "CMakeLists.txt", ".config", "archive.tar.gz", "\xC3\xA4rger"};
  auto first = assign(base);
  EXPECT_EQ(first["CMakeLists.txt"].substr(0, 5), "CMAK~");
  EXPECT_EQ(first["CMakeLists.txt"].substr(8), ".TXT");
  EXPECT_EQ(first["Documents"].substr(0, 5), "DOCU~");
  EXPECT_EQ(first[".config"].substr(0, 5), "CONF~");
  EXPECT_EQ(first["archive.tar.gz"].substr(8), ".GZ");
  for (const auto& [host, dos] : first) {
    char check[13];
    EXPECT_TRUE(toDosName(dos, check)) << host << " -> " << dos;
  }
  // Siblings come and go (similar names included); nobody else's name moves.
  std::vector<std::string> more = base;
  for (const char* s : {"Documentation", "Documents2", "CMakeCache.txt", "cmakelists.txt", "DOCUMENT"})
    more.push_back(s);
  auto second = assign(more);
  for (const auto& [host, dos] : first) EXPECT_EQ(second[host], dos) << host;
  std::set<std::string> distinct;
  for (const auto& [host, dos] : second) distinct.insert(dos);
  EXPECT_EQ(distinct.size(), second.size());
}

// Names sharing prefix and extension: every one gets a distinct valid name
// with its extension kept, also far beyond the values one prefix holds, and
// collisions (a name that cannot keep the alias of its name alone) stay rare
// where the name leaves room for six hash digits.
TEST(DosNamesTest, SimilarNamesBeyondEveryHashValue) {
  struct Row {
    const char* format;
    int count;
    const char* extension;  // nullptr: the name has none
    int mostMoved;          // names whose alias is not that of the name alone
  };
  const Row rows[] = {
      {"IMG_%05d.jpg", 60000, ".JPG", 60000},      // 46,656 IMG_~???.JPG, then shorter prefixes
      {"\xC3\xA4%05d.txt", 60000, ".TXT", 60000},  // no prefix at all: ~ and 7 digits
      {"backup-%05d-archive", 30000, nullptr, 2},  // 2.2 billion BACK~???.??? values
      {"backup-%04d-archive", 600, nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    std::vector<std::string> hosts;
    char name[32];
    for (int i = 0; i < row.count; ++i) {
      std::snprintf(name, sizeof name, row.format, i);
      hosts.push_back(name);
    }
    auto m = assign(hosts);
    std::set<std::string> distinct;
    int moved = 0;
    for (const auto& [host, dos] : m) {
      distinct.insert(dos);
      char check[13];
      EXPECT_TRUE(toDosName(dos, check)) << host << " -> " << dos;
      if (row.extension) {
        EXPECT_EQ(dos.substr(dos.size() - 4), row.extension) << dos;
      } else {
        EXPECT_EQ(dos.find('.'), 8u) << dos;  // hash digits in the extension, too
      }
      dosAlias(host, 0, check);
      moved += dos != check;
    }
    EXPECT_EQ(distinct.size(), hosts.size());
    EXPECT_LE(moved, row.mostMoved);
  }
}

// Saves remove old files named like their temporaries ("~", seven hex
// digits, ".KIV"), so no alias may take that form: names without a prefix
// character and with the extension KIV (about one in 290 of their aliases
// would have it) get another value.
TEST(DosNamesTest, NoAliasLooksLikeASaveTemporary) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 5000; ++i) {  // base bytes 80h-FFh: no DOS name character
    const char base[] = {static_cast<char>(0x80 | (i & 127)), static_cast<char>(0x80 | (i >> 7)), 0};
    hosts.push_back(std::string(base) + ".kiv");
  }
  int withoutPrefix = 0;
  for (const auto& [host, dos] : assign(hosts)) {
    ASSERT_EQ(dos.size(), 12u) << host;
    withoutPrefix += dos[0] == '~';
    bool hexOnly = true;
    for (int k = 1; k < 8; ++k) hexOnly = hexOnly && std::strchr("0123456789ABCDEF", dos[k]) != nullptr;
    EXPECT_FALSE(dos[0] == '~' && hexOnly && dos.substr(8) == ".KIV") << host << " -> " << dos;
  }
  EXPECT_EQ(withoutPrefix, 5000);
}

TEST(DosNamesTest, CaseClashes) {
  auto m = assign({"Makefile", "makefile"});
  EXPECT_NE(m["Makefile"], m["makefile"]);
  EXPECT_NE(m["Makefile"], "MAKEFILE");  // neither may claim the plain name
  EXPECT_NE(m["makefile"], "MAKEFILE");
  m = assign({"Makefile", "MAKEFILE", "makefile"});
  EXPECT_EQ(m["MAKEFILE"], "MAKEFILE");  // the exact upper-case name keeps it
  EXPECT_NE(m["Makefile"], m["makefile"]);
  EXPECT_EQ(assign({"readme.txt"})["readme.txt"], "README.TXT");
}

TEST(DosNamesTest, PatternsMatchFieldWise) {
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", ".", true},        {"*.*", "..", true}, {"*", "A.B", false},        {"*", "AB", true},
      {"A?.T*", "AB.TXT", true}, {"A?", "A", true},   {"?.TXT", "AB.TXT", false},
  };
  for (const auto& c : cases) {
    char p[11], n[11];
    ASSERT_TRUE(fcbPattern(c.pattern, p)) << c.pattern;
    fcbForm(c.name, n);
    EXPECT_EQ(fcbMatch(p, n), c.match) << c.pattern << " " << c.name;
  }
  char p[11];
  for (const char* bad : {"", "ABCDEFGHI", "A.B.C", "A\x01", "A B", ".X"}) EXPECT_FALSE(fcbPattern(bad, p)) << bad;
}

TEST(HostErrorTest, OneTranslation) {
  struct {
    int err;
    HostOp op;
    int dos;
    int critical;
  } cases[] = {
      {ENOENT, HostOp::openFile, dosFileNotFound, -1}, {ENOENT, HostOp::lookup, dosPathNotFound, -1},
      {EEXIST, HostOp::create, dosAccessDenied, -1},   {ENOTEMPTY, HostOp::remove, dosAccessDenied, -1},
      {EACCES, HostOp::openFile, dosAccessDenied, -1}, {EXDEV, HostOp::remove, dosNotSameDevice, -1},
      {EROFS, HostOp::create, dosCriticalFail, 0},     {EROFS, HostOp::write, dosCriticalFail, 0},
      {EIO, HostOp::read, dosCriticalFail, 11},        {EIO, HostOp::write, dosCriticalFail, 10},
      {ENOMEDIUM, HostOp::lookup, dosCriticalFail, 2}, {EMFILE, HostOp::openFile, dosTooManyOpenFiles, -1},
  };
  for (const auto& c : cases) {
    HostError h = hostError(c.err, c.op);
    EXPECT_EQ(h.dosError, c.dos) << std::strerror(c.err);
    EXPECT_EQ(h.criticalCode, c.critical) << std::strerror(c.err);
  }
}

TEST(KeyboardTest, SequencesBecomeScanCodes) {
  struct {
    char introducer;
    const char* params;
    char final;
    int scan;
  } cases[] = {
      {'[', "", 'A', 0x48},     {'O', "", 'B', 0x50},    {'[', "1;5", 'D', 0x73}, {'[', "1;5", 'C', 0x74},
      {'[', "5", '~', 0x49},    {'[', "6;5", '~', 0x76}, {'[', "3", '~', 0x53},   {'O', "", 'P', 0x3B},
      {'[', "15", '~', 0x3F},   {'[', "21", '~', 0x44},  {'[', "24", '~', 0x86},  {'[', "1;5", 'P', 0x5E},
      {'[', "17;2", '~', 0x59}, {'[', "", 'Z', 0x0F},    {'[', "1", 'H', 0x47},   {'[', "4", '~', 0x4F},
      {0, "", 'A', 0x3B},       {'[', "99", '~', 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keyOfSequence(c.introducer, c.params, static_cast<int>(strlen(c.params)), c.final) >> 8, c.scan)
        << c.introducer << c.params << c.final;
}

TEST(KeyboardTest, PipeInputAndItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const char input[] = "a\x1b[A\x1b[1;5D\n\xC3\xBCz";
  ASSERT_EQ(write(fds[1], input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
  close(fds[1]);
  PosixKeyboard k(fds[0]);
  std::vector<int> keys;
  while (k.keyWaiting()) keys.push_back(k.readKey());
  EXPECT_EQ(keys, (std::vector<int>{'a', 0, 0x48, 0, 0x73, '\r', 0x81, 'z'}));
  EXPECT_FALSE(k.keyWaiting());
  EXPECT_EQ(k.readKey(), 27);  // never waits at the end of input
  close(fds[0]);
}

TEST(ConsoleTest, Cp437BecomesUtf8) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    PosixConsole c(fds[1]);
    c.write(
        "\xC3\xC4 \x81"
        "ber\n",
        8);
  }
  close(fds[1]);
  char buf[64];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "\u251C\u2500 \u00FCber\n");
}

// --- On real directories --------------------------------------------------------

std::vector<std::pair<uint16_t, uint8_t>> raised;
int recordAndFail(uint16_t status, uint8_t code) {
  raised.push_back({status, code});
  return criticalFail;
}
std::function<void()> whenRaised;
int recordAndRetry(uint16_t status, uint8_t code) {
  raised.push_back({status, code});
  if (whenRaised) whenRaised();
  return criticalRetry;
}

class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kiv-posix-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    sandbox_ = dir;
    root_ = sandbox_ / "c";
    fs::create_directory(root_);
    raised.clear();
    whenRaised = nullptr;
  }
  void TearDown() override {
    p_.reset();
    std::error_code ec;
    // Tests take permissions away (a drive root of mode 000); as a normal
    // user nothing below could be removed without them.
    for (const fs::path& dir : {sandbox_, root_}) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(sandbox_, ec);
  }
  // Drive C is root_, D (when given) another directory.
  Platform& make(const std::string& extra = "") {
    std::vector<std::string> complaints;
    DriveMap map = parseDriveMap(("C=" + root_.string() + extra).c_str(), "C=SANDBOX", "/", &complaints);
    p_ = makePosixPlatformFrom(map);
    return *p_;
  }
  void file(const fs::path& rel, const std::string& content = "") { std::ofstream(root_ / rel) << content; }
  std::map<std::string, int> list(const char* pattern, uint8_t attributes = 0x37) {
    std::map<std::string, int> out;
    FindData fd;
    for (int rc = p_->findFirst(pattern, attributes, &fd); rc == 0; rc = p_->findNext(&fd)) out[fd.name] = fd.attribute;
    return out;
  }
  std::string read(const char* path) {
    int h = p_->openFile(path, FileMode::read);
    if (h < 0) return "<none>";
    char buf[256];
    long n = p_->readFile(h, buf, sizeof buf);
    p_->closeFile(h);
    return std::string(buf, n > 0 ? n : 0);
  }
  std::set<std::string> hostNames(const fs::path& dir) {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
    return s;
  }

  fs::path sandbox_, root_;
  std::unique_ptr<Platform> p_;
};

// A one-pass walk: the listings handed out are whole, but none stays in the
// cache (memory grows with the walk's depth, not the disk's size), and what
// was kept before goes; kept again afterwards.
TEST_F(PosixPlatformTest, ListingsOfAOnePassWalkAreNotKept) {
  for (const char* d : {"A", "B"}) fs::create_directories(root_ / d / "SUB");
  const std::string a = (root_ / "A").string(), b = (root_ / "B").string();
  DirCache cache;
  ASSERT_NE(cache.get(a, false, DirCache::Check::now), nullptr);
  ASSERT_NE(cache.peek(a), nullptr);
  cache.keepListings(false);
  EXPECT_EQ(cache.peek(a), nullptr);
  std::shared_ptr<DirListing> l = cache.get(b, false, DirCache::Check::now);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->entries.size(), 1u);
  EXPECT_EQ(l->hostName(0), "SUB");
  EXPECT_EQ(cache.peek(b), nullptr);
  cache.keepListings(true);
  ASSERT_NE(cache.get(b, false, DirCache::Check::now), nullptr);
  EXPECT_NE(cache.peek(b), nullptr);
}

// Every entry below the current directory of `p`, depth first in listing
// order as a scan walks, one line per entry: path, attribute, size, stamp.
void walkAll(Platform& p, const std::string& dir, FindDetail detail, std::vector<std::string>* out) {
  if (p.changeDirectory(dir.c_str()) != 0) {
    out->push_back(dir + " <cannot enter>");
    return;
  }
  std::vector<std::string> subdirectories;
  FindData fd;
  for (int rc = p.findFirst("*.*", 0x37, &fd, detail); rc == 0; rc = p.findNext(&fd)) {
    if (std::strcmp(fd.name, ".") == 0 || std::strcmp(fd.name, "..") == 0) continue;
    out->push_back(dir + "\\" + fd.name + " " + std::to_string(fd.attribute) + " " + std::to_string(fd.size) + " " +
                   std::to_string(fd.date) + " " + std::to_string(fd.time));
    if (fd.attribute & 0x10) subdirectories.push_back(dir + (dir.back() == '\\' ? "" : "\\") + fd.name);
  }
  for (const std::string& sub : subdirectories) walkAll(p, sub, detail, out);
}

// Drive letter and host directory of a walk compared with and without
// threads reading ahead.
std::vector<std::string> onePassWalk(const std::string& drive, const std::string& host, const char* threads,
                                     FindDetail detail) {
  if (threads)
    setenv("DOSTHREADS", threads, 1);
  else
    unsetenv("DOSTHREADS");
  std::vector<std::string> complaints;
  std::unique_ptr<Platform> p =
      makePosixPlatformFrom(parseDriveMap((drive + "=" + host).c_str(), "", "/", &complaints));
  unsetenv("DOSTHREADS");
  std::vector<std::string> out;
  if (!p) return out;
  p->keepListings(false);
  walkAll(*p, drive + ":\\", detail, &out);
  p->keepListings(true);
  return out;
}

// Threads reading directories ahead of a one-pass walk change nothing the
// walk sees, nor its order: on a generated tree (long names, blanks, UTF-8,
// case clashes, links to directories, a wide folder, deep chains) and on
// /usr, with 1, 2 and 8 threads reading ahead everywhere, and by default.
TEST_F(PosixPlatformTest, ReadingAheadGivesTheOneThreadWalk) {
  const fs::path t = root_ / "t";
  for (int i = 0; i < 40; ++i) {
    fs::path top = t / ("Top Folder " + std::to_string(i) + (i % 3 ? "" : " Gr\u00f6\u00dfe"));
    for (int j = 0; j < 12; ++j) {
      fs::path d = top / (j % 4 ? "sub" + std::to_string(j) : "Sub" + std::to_string(j) + ".long.name") / "deeper";
      fs::create_directories(d / "deepest");
      std::ofstream(d / "file.txt") << std::string(static_cast<size_t>(i * j), 'x');
    }
    fs::create_directories(top / "CLASH");
    fs::create_directories(top / "clash");
    fs::create_directory_symlink(top / "sub1", top / "link to sub1");
  }
  for (int i = 0; i < 600; ++i) fs::create_directories(t / "wide" / ("entry-" + std::to_string(i)));
  fs::path chain = t / "chain";
  for (int i = 0; i < 40; ++i) chain /= "c" + std::to_string(i);
  fs::create_directories(chain);
  const std::vector<std::string> one = onePassWalk("T", t.string(), "0", FindDetail::full);
  ASSERT_GT(one.size(), 40u * 12 * 4 + 600);
  for (const char* threads : {"1", "2", "8", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(threads ? threads : "default");
    EXPECT_EQ(onePassWalk("T", t.string(), threads, FindDetail::full), one);
  }
  if (fs::is_directory("/usr")) {
    const std::vector<std::string> usr = onePassWalk("U", "/usr", "0", FindDetail::typesOnly);
    EXPECT_EQ(onePassWalk("U", "/usr", "4", FindDetail::typesOnly), usr);
  }
}

// The cache takes listings the threads read ahead, and only while the name
// still leads to the directory read: a directory replaced by a link to
// another after it was read ahead is not listed (the link is not followed).
TEST_F(PosixPlatformTest, ListingsReadAheadAreTakenOnlyForTheSameDirectory) {
  for (const char* d : {"top/a/inner", "top/b/inner", "top/c/inner", "elsewhere/secret"})
    fs::create_directories(root_ / d);
  const std::string top = (root_ / "top").string();
  DirCache cache;
  cache.setReadAhead(2, true);
  cache.keepListings(false);
  int topFd = -1;
  ListingSource from;
  from.keepFd = &topFd;
  from.readAhead = true;
  ASSERT_NE(cache.get(top, false, DirCache::Check::now, from), nullptr);
  ASSERT_GE(topFd, 0);
  // Time for the threads to read a, b and c, well within the span in which
  // the cache trusts a listing of a directory changed just now.
  usleep(200000);
  fs::rename(root_ / "top/b", root_ / "b moved");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "top/b");
  auto child = [&](const char* name) {
    ListingSource in;
    in.parentFd = topFd;
    in.name = name;
    in.readAhead = true;
    return cache.get(top + "/" + name, false, DirCache::Check::now, in);
  };
  std::shared_ptr<DirListing> a = child("a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->entries.size(), 1u);
  EXPECT_EQ(a->hostName(0), "inner");
  EXPECT_EQ(cache.readAheadTaken(), 1u) << "a was read ahead";
  errno = 0;
  EXPECT_EQ(child("b"), nullptr) << "b is a link now";
  EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
  std::shared_ptr<DirListing> c = child("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->hostName(0), "inner");
  EXPECT_EQ(cache.readAheadTaken(), 2u);
  cache.keepListings(true);
  close(topFd);
}

TEST_F(PosixPlatformTest, AliasesStayAcrossRunsAndSiblings) {
  fs::create_directory(root_ / "Documents");
  file("CMakeLists.txt", "cmake");
  make();
  auto before = list("C:\\*.*");
  ASSERT_EQ(before.size(), 2u);
  // Siblings added and removed by others, a new platform (a new run).
  fs::create_directory(root_ / "Documentation");
  file("CMakeLists.txt.orig");
  make();
  auto after = list("C:\\*.*");
  for (const auto& [name, attr] : before) EXPECT_EQ(after.count(name), 1u) << name;
  EXPECT_EQ(after.size(), 4u);
  for (const auto& [name, attr] : before)
    if (attr & attrDirectory) {
      EXPECT_EQ(p_->changeDirectory(("C:\\" + name).c_str()), 0) << name;
    } else {
      EXPECT_EQ(read(("C:\\" + name).c_str()), "cmake") << name;
    }
}

TEST_F(PosixPlatformTest, CaseClashesResolveToOneHostEntryEach) {
  file("Readme", "1");
  file("README", "2");
  file("readme", "3");
  make();
  auto names = list("C:\\*.*");
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names.count("README"), 1u);
  std::set<std::string> contents;
  for (const auto& [name, attr] : names) contents.insert(read(("C:\\" + name).c_str()));
  EXPECT_EQ(contents, (std::set<std::string>{"1", "2", "3"}));
  EXPECT_EQ(read("C:\\readme"), "2");  // the exact upper-case name
}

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

TEST_F(PosixPlatformTest, InvalidNamesNeverReachTheHost) {
  fs::create_directory(root_ / "sub");
  make();
  ASSERT_EQ(p_->changeDirectory("SUB"), 0);
  struct Case {
    const char* what;
    std::function<int()> op;
    int rc;
  } cases[] = {
      {"mkdir above the root", [&] { return p_->makeDirectory("..\\..\\ESCAPE"); }, dosPathNotFound},
      {"mkdir slash", [&] { return p_->makeDirectory("/"); }, dosAccessDenied},
      {"mkdir dot-dot", [&] { return p_->makeDirectory(".."); }, dosAccessDenied},
      {"mkdir control", [&] { return p_->makeDirectory("A\x01"); }, dosPathNotFound},
      {"mkdir newline", [&] { return p_->makeDirectory("A\nB"); }, dosPathNotFound},
      {"mkdir empty", [&] { return p_->makeDirectory(""); }, dosPathNotFound},
      {"mkdir empty inside", [&] { return p_->makeDirectory("\\SUB\\\\X"); }, dosPathNotFound},
      {"mkdir non-ASCII", [&] { return p_->makeDirectory("\xC3\xBC"); }, dosPathNotFound},
      {"rename to dot-dot", [&] { return p_->renameEntry("C:\\SUB", "C:\\SUB\\..\\.."); }, dosPathNotFound},
      {"rename to the root", [&] { return p_->renameEntry("C:\\SUB", "C:\\"); }, dosAccessDenied},
      {"rename to a star", [&] { return p_->renameEntry("C:\\SUB", "C:\\S*"); }, dosAccessDenied},
      {"open a wildcard", [&] { return p_->openFile("*.*", FileMode::write) >= 0 ? 0 : 1; }, 1},
      {"open dot-dot", [&] { return p_->openFile("..", FileMode::write) >= 0 ? 0 : 1; }, 1},
      {"delete dot-dot", [&] { return p_->deleteFile(".."); }, dosAccessDenied},
      {"rmdir the root", [&] { return p_->removeDirectory("\\"); }, dosAccessDenied},
      {"chdir control", [&] { return p_->changeDirectory("\x1b"); }, dosPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(), c.rc) << c.what;
  EXPECT_EQ(hostNames(sandbox_), std::set<std::string>{"c"});
  EXPECT_EQ(hostNames(root_), std::set<std::string>{"sub"});
  EXPECT_TRUE(hostNames(root_ / "sub").empty());
}

TEST_F(PosixPlatformTest, EntriesAndAttributes) {
  fs::create_directory(root_ / "dir");
  file(".hidden");
  file("ro.txt", "abc");
  fs::permissions(root_ / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0644), 0);
  {  // sparse, above 4 GiB
    int fd = open((root_ / "big.img").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 5ll << 30), 0);
    close(fd);
  }
  file("old.txt");
  struct timeval old[2] = {{100000, 0}, {100000, 0}};  // 1970
  ASSERT_EQ(utimes((root_ / "old.txt").c_str(), old), 0);
  file("known.txt");
  struct tm tm = {};
  tm.tm_year = 2021 - 1900, tm.tm_mon = 6, tm.tm_mday = 15, tm.tm_hour = 13, tm.tm_min = 45, tm.tm_sec = 31;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  struct timeval known[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimes((root_ / "known.txt").c_str(), known), 0);
  make();

  std::map<std::string, FindData> found;
  FindData fd;
  for (int rc = p_->findFirst("C:\\*.*", 0x37, &fd); rc == 0; rc = p_->findNext(&fd)) found[fd.name] = fd;
  ASSERT_EQ(found.size(), 7u);
  EXPECT_EQ(found["DIR"].attribute, attrDirectory);
  EXPECT_EQ(+found["DIR"].size, 0u);
  EXPECT_EQ(found["RO.TXT"].attribute, attrArchive | attrReadOnly);
  EXPECT_EQ(+found["RO.TXT"].size, 3u);
  EXPECT_EQ(found["FIFO"].attribute, attrArchive | attrSystem);
  EXPECT_EQ(+found["BIG.IMG"].size, 0xFFFFFFFFu);
  EXPECT_EQ(+found["OLD.TXT"].date, (1 << 5) | 1);  // 1 Jan 1980
  EXPECT_EQ(+found["OLD.TXT"].time, 0);
  EXPECT_EQ(+found["KNOWN.TXT"].date, ((2021 - 1980) << 9) | (7 << 5) | 15);
  EXPECT_EQ(+found["KNOWN.TXT"].time, (13 << 11) | (45 << 5) | 15);
  int hidden = 0;
  for (const auto& [name, e] : found) hidden += (e.attribute & attrHidden) != 0;
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(list("C:\\*.*", 0).size(), 4u);  // no directory, hidden or system entry unless asked

  // A fifo is never opened (it would block); setting attributes 0 makes writable.
  EXPECT_EQ(p_->openFile("C:\\FIFO", FileMode::read), -1);
  ASSERT_EQ(p_->setAttributes("C:\\RO.TXT", 0), 0);
  uint8_t a = 0xFF;
  ASSERT_EQ(p_->getAttributes("C:\\RO.TXT", &a), 0);
  EXPECT_EQ(a, attrArchive);
  EXPECT_EQ(p_->setAttributes("C:\\RO.TXT", attrDirectory), dosAccessDenied);

  char label[13];
  ASSERT_EQ(p_->findFirst("C:\\*.*", attrVolumeLabel, &fd), 0);
  std::memcpy(label, fd.name, 13);
  EXPECT_STREQ(label, "SANDBOX");
}

// A directory's stamp is its birth (or the fixed 1 Jan 1980), whatever
// happens inside it; "." and ".." carry that stamp too. A file's stamp is its
// modification time.
TEST_F(PosixPlatformTest, DirectoryStampsStayWhenTheirContentsChange) {
  fs::create_directory(root_ / "photos");
  file("notes.txt", "x");
  const timespec y2001[2] = {{994000000, 0}, {994000000, 0}};  // July 2001
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "notes.txt").c_str(), y2001, 0), 0);
  make();
  auto stamp = [&](const char* pattern, const char* name) {
    FindData fd;
    uint32_t found = 0;
    for (int rc = p_->findFirst(pattern, 0x37, &fd); rc == 0; rc = p_->findNext(&fd))
      if (std::strcmp(fd.name, name) == 0) found = static_cast<uint32_t>(fd.date) << 16 | fd.time;
    return found;
  };
  const uint32_t before = stamp("C:\\*.*", "PHOTOS");
  ASSERT_NE(before, 0u);
  std::ofstream(root_ / "photos" / "img.jpg") << "new";
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "photos").c_str(), y2001, 0), 0);
  EXPECT_EQ(stamp("C:\\*.*", "PHOTOS"), before);
  EXPECT_EQ(stamp("C:\\PHOTOS\\*.*", "."), before);
  EXPECT_EQ(stamp("C:\\PHOTOS\\*.*", ".."), before);
  EXPECT_EQ(stamp("C:\\*.*", "NOTES.TXT") >> 25, 21u);  // the file's own time: 2001 is year 21 after 1980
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

TEST_F(PosixPlatformTest, AMissingDriveIsNotReady) {
  make(";D=" + (sandbox_ / "stick").string());
  EXPECT_EQ(p_->driveMask(), (1u << 2) | (1u << 3));
  p_->selectDrive(4);
  EXPECT_EQ(p_->currentDrive(), 4);
  EXPECT_TRUE(raised.empty());  // selecting touches no disk

  p_->setCriticalErrorHandler(recordAndFail);
  EXPECT_EQ(p_->changeDirectory("D:\\"), dosCriticalFail);
  EXPECT_EQ(p_->makeDirectory("D:\\NEW"), dosCriticalFail);
  int err = 0;
  EXPECT_EQ(p_->openFile("D:\\TREE.KIV", FileMode::read, &err), -1);
  EXPECT_EQ(err, dosCriticalFail);
  ASSERT_EQ(raised.size(), 3u);
  for (const auto& r : raised) {
    EXPECT_EQ(r.first & 0xFF, 3) << "drive D";
    EXPECT_EQ(r.second, 2) << "not ready";
  }
  for (const auto& r : raised) EXPECT_EQ((r.first >> 9) & 3, areaDirectory) << "reading its directory failed";
  EXPECT_EQ(p_->changeDirectory("C:\\"), 0);

  // RETRY repeats the operation: the stick arrives while the handler asks.
  raised.clear();
  p_->setCriticalErrorHandler(recordAndRetry);
  whenRaised = [&] { fs::create_directory(sandbox_ / "stick"); };
  EXPECT_EQ(p_->makeDirectory("D:\\NEW"), 0);
  EXPECT_EQ(raised.size(), 1u);
  EXPECT_TRUE(fs::is_directory(sandbox_ / "stick" / "NEW"));
}

TEST_F(PosixPlatformTest, UnreadableRootIsNotReady) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  fs::permissions(root_, fs::perms::none);
  make();
  p_->setCriticalErrorHandler(recordAndFail);
  FindData fd;
  EXPECT_EQ(p_->findFirst("C:\\*.*", 0x37, &fd), dosCriticalFail);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].second, 2);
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

TEST_F(PosixPlatformTest, ChangesByOthersAreSeen) {
  fs::create_directory(root_ / "A");
  make();
  EXPECT_EQ(list("C:\\*.*").size(), 1u);
  fs::create_directory(root_ / "B");
  file("A/NEW.TXT", "n");
  EXPECT_EQ(p_->changeDirectory("C:\\B"), 0);   // a failed lookup reads the directory again
  EXPECT_EQ(list("C:\\A\\*.*", 0).size(), 1u);  // a search compares the directory with its listing
  fs::rename(root_ / "A", root_ / "Z");
  EXPECT_EQ(list("C:\\*.*").size(), 2u);
  EXPECT_EQ(p_->changeDirectory("C:\\Z"), 0);
  EXPECT_EQ(read("C:\\Z\\NEW.TXT"), "n");
}

TEST_F(PosixPlatformTest, StartsInTheWorkingDirectory) {
  fs::path deep = root_ / "work" / "Project Files" / "src";
  fs::create_directories(deep);
  fs::path inner = root_ / "work";
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  make();
  char buf[260];
  ASSERT_EQ(p_->currentDirectory(0, buf), 0);
  std::string text = buf;
  EXPECT_EQ(text.substr(0, 9), "C:\\WORK\\P");
  EXPECT_EQ(text.substr(text.size() - 4), "\\SRC");
  make(";W=" + inner.string());  // the longest directory wins
  EXPECT_EQ(p_->currentDrive(), 'W' - 'A' + 1);
  ASSERT_EQ(p_->currentDirectory(3, buf), 0);
  EXPECT_STREQ(buf, "C:\\");

  // Deeper than 32 names: the deepest ancestor that fits.
  fs::path far = root_;
  for (int i = 0; i < 34; ++i) far /= "d";
  fs::create_directories(far);
  ASSERT_EQ(chdir(far.c_str()), 0);
  make();
  ASSERT_EQ(p_->currentDirectory(0, buf), 0);
  EXPECT_EQ(std::strlen(buf), 3 + 32 * 2 - 1u);

  // KIV_CWD_FILE gets the host directory of the current drive.
  ASSERT_EQ(p_->changeDirectory("\\WORK"), 0);
  std::string cwdFile = (sandbox_ / "cwd").string();
  setenv("KIV_CWD_FILE", cwdFile.c_str(), 1);
  EXPECT_TRUE(p_->publishCurrentDirectory());
  unsetenv("KIV_CWD_FILE");
  std::ifstream in(cwdFile);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, (root_ / "work").string() + std::string(1, '\0'));
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

TEST_F(PosixPlatformTest, PrinterNeedsItsSpooler) {
  make();
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", sandbox_.c_str(), 1);  // no lpr here
  int err = 0;
  EXPECT_EQ(p_->openFile("PRN", FileMode::write, &err), -1);
  EXPECT_NE(err, 0);
  setenv("PATH", path.c_str(), 1);
  int h = p_->openFile("C:\\nul.txt", FileMode::write);  // devices live in every directory
  ASSERT_GE(h, 0);
  EXPECT_EQ(p_->closeFile(h), 0);
  EXPECT_TRUE(hostNames(root_).empty());
}

}  // namespace

namespace {

TEST_F(PosixPlatformTest, OwnChangesAreSeenAtOnceAlongAWalk) {
  fs::create_directories(root_ / "A" / "B");
  make();
  // Walk down as PathBuf does: from the root, one name per call, searching each level.
  for (const char* step : {"\\", "A", "B"}) {
    ASSERT_EQ(p_->changeDirectory(step), 0) << step;
    list("*.*");
  }
  EXPECT_EQ(p_->makeDirectory("NEW"), 0);
  EXPECT_EQ(p_->changeDirectory("NEW"), 0);
  EXPECT_EQ(p_->changeDirectory("\\"), 0);
  EXPECT_EQ(p_->removeDirectory("A\\B\\NEW"), 0);
  for (const char* step : {"A", "B"}) ASSERT_EQ(p_->changeDirectory(step), 0) << step;
  EXPECT_EQ(p_->changeDirectory("NEW"), dosPathNotFound);
  // Renaming an ancestor carries the current directory along.
  EXPECT_EQ(p_->renameEntry("C:\\A", "C:\\Z"), 0);
  char buf[260];
  ASSERT_EQ(p_->currentDirectory(0, buf), 0);
  EXPECT_STREQ(buf, "C:\\Z\\B");
  EXPECT_EQ(p_->makeDirectory("AFTER"), 0);
  EXPECT_TRUE(fs::is_directory(root_ / "Z" / "B" / "AFTER"));
  EXPECT_EQ(p_->changeDirectory("\\"), 0);
  EXPECT_EQ(p_->changeDirectory("A"), dosPathNotFound);
  EXPECT_EQ(list("C:\\*.*"), (std::map<std::string, int>{{"Z", attrDirectory}}));
}

TEST_F(PosixPlatformTest, AWalkMovesBetweenSiblingsAndSeesOthersChanges) {
  fs::create_directories(root_ / "A" / "B");
  fs::create_directories(root_ / "A" / "C");
  file("A/B/X.TXT");
  file("A/C/Y.TXT");
  file("A/F.TXT");
  make();
  char buf[260];
  // As a walker moves: from the root one name per call, a search in each
  // directory, then to a sibling of the directory it came back from.
  struct Step {
    std::vector<const char*> path;
    const char* current;
    std::map<std::string, int> files;
  } steps[] = {
      {{"\\", "A", "B"}, "C:\\A\\B", {{"X.TXT", attrArchive}}},
      {{"\\", "A", "C"}, "C:\\A\\C", {{"Y.TXT", attrArchive}}},
      {{"\\", "A", "B"}, "C:\\A\\B", {{"X.TXT", attrArchive}}},
  };
  for (const Step& s : steps) {
    for (const char* name : s.path) {
      ASSERT_EQ(p_->changeDirectory(name), 0) << name;
      list("*.*");
    }
    ASSERT_EQ(p_->currentDirectory(0, buf), 0);
    EXPECT_STREQ(buf, s.current);
    EXPECT_EQ(list("*.*", 0), s.files) << s.current;
  }
  // A file is no sibling directory to step into; the walk stays where it was.
  for (const char* name : {"\\", "A"}) ASSERT_EQ(p_->changeDirectory(name), 0);
  EXPECT_EQ(p_->changeDirectory("F.TXT"), dosPathNotFound);
  ASSERT_EQ(p_->currentDirectory(0, buf), 0);
  EXPECT_STREQ(buf, "C:\\A");
  // Another process changes a directory the trail passed: the search sees it.
  file("A/C/Z.TXT");
  fs::remove(root_ / "A" / "C" / "Y.TXT");
  ASSERT_EQ(p_->changeDirectory("C"), 0);
  EXPECT_EQ(list("*.*", 0), (std::map<std::string, int>{{"Z.TXT", attrArchive}}));
}

}  // namespace

// While the platform stands in C:\OLD\SUB, OLD is renamed away and a link to
// KEEP, which holds the same names, takes its name. Whatever the operation,
// it must act on the directory it entered (OLD2\SUB now) or fail, never on
// KEEP\SUB through the link: both with the descriptors opened before the
// swap and when the platform opens the path again (after a change of its own
// elsewhere), while its listings still say OLD is a directory. A search
// afterwards lists no entry of KEEP\SUB either.
TEST_F(PosixPlatformTest, ALinkSwappedInForAnAncestorIsNeverFollowed) {
  struct Case {
    const char* what;
    std::function<int(Platform&)> op;
  } cases[] = {
      {"delete a file", [](Platform& p) { return p.deleteFile("F.TXT"); }},
      {"delete all files", [](Platform& p) { return p.deleteAllFiles(0x27) == 0 ? 0 : 1; }},
      {"set read-only", [](Platform& p) { return p.setAttributes("F.TXT", attrReadOnly); }},
      {"remove a directory", [](Platform& p) { return p.removeDirectory("D"); }},
      {"make a directory", [](Platform& p) { return p.makeDirectory("NEW"); }},
      {"rename in it", [](Platform& p) { return p.renameEntry("F.TXT", "G.TXT"); }},
      {"rename into it", [](Platform& p) { return p.renameEntry("C:\\R.TXT", "C:\\OLD\\SUB\\R.TXT"); }},
      {"replace a file", [](Platform& p) { return p.replaceFile("C:\\R.TXT", "C:\\OLD\\SUB\\F.TXT"); }},
      {"rewrite a file",
       [](Platform& p) {
         int h = p.openFile("F.TXT", FileMode::write);
         return h < 0 ? 1 : p.closeFile(h);
       }},
      {"create a file",
       [](Platform& p) {
         int h = p.openFile("NEW.TXT", FileMode::write);
         return h < 0 ? 1 : p.closeFile(h);
       }},
  };
  const fs::path keep = root_ / "KEEP" / "SUB";
  auto keepState = [&]() {
    std::string s;
    for (const auto& e : fs::directory_iterator(keep)) s += e.path().filename().string() + " ";
    std::ifstream in(keep / "F.TXT");
    s += std::string(std::istreambuf_iterator<char>(in), {});
    s += (fs::status(keep / "F.TXT").permissions() & fs::perms::owner_write) == fs::perms::none ? " ro" : " rw";
    return s;
  };
  for (bool reopened : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (reopened ? ", path opened again" : ", descriptors from before"));
      fs::remove_all(root_);
      for (const fs::path& dir : {root_ / "OLD" / "SUB" / "D", keep / "D"}) {
        fs::create_directories(dir);
        std::ofstream(dir.parent_path() / "F.TXT") << "precious";
      }
      file("R.TXT", "r");
      file("KEEP/SUB/ONLY.TXT");
      const std::string before = keepState();
      make();
      for (const char* name : {"\\", "OLD", "SUB"}) {
        ASSERT_EQ(p_->changeDirectory(name), 0) << name;
        list("*.*");
      }
      fs::rename(root_ / "OLD", root_ / "OLD2");
      fs::create_directory_symlink(root_ / "KEEP", root_ / "OLD");
      if (reopened) {
        ASSERT_EQ(p_->makeDirectory("C:\\ELSE"), 0);
      }
      int r = c.op(*p_);
      EXPECT_EQ(keepState(), before);
      EXPECT_TRUE(fs::is_symlink(root_ / "OLD"));
      EXPECT_EQ(list("*.*").count("ONLY.TXT"), 0u);  // nor does a search list the link's target
      if (reopened) {
        EXPECT_NE(r, 0);  // OLD is no directory any more
      }
    }
  }
}
