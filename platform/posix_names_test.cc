#include "platform/posix_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_names.h"

namespace {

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
      {"NAME.T\xC3\xBC", nullptr, false},
      {"NAME.TX ", nullptr, false},
      {"NAME.TXT.", nullptr, false},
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
      bool exact;
      EXPECT_EQ(measureName(c.in, &exact), std::strlen(c.in)) << c.in;
      EXPECT_EQ(exact, ok && !std::strcmp(out, c.in)) << c.in;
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

}  // namespace
