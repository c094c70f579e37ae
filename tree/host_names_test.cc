// Host names in the tree: kept by scans, written to and read from the tree
// file as the "h" field of a node line, and matched by the search.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory_platform.h"
#include "platform/posix_platform.h"
#include "tree/dir_tree.h"
#include "tree/node_fields.h"
#include "tree/test_trees.h"

namespace {

constexpr char kHeader[] = "% KIV Directory Tree 1.03\n%\n";

struct HostNamesTest : MemoryTreeTest {
  HostNamesTest() { tree->sharedFileName = 1; }
  // fillTree's lines, each name optionally followed by "=" and its host name.
  void fill(const std::vector<std::string>& lines) {
    std::vector<std::string> dos;
    for (const std::string& l : lines) dos.push_back(l.substr(0, l.find('=')));
    fillTree(tree, dos);
    for (size_t i = 0; i < lines.size(); ++i)
      if (size_t eq = lines[i].find('='); eq != std::string::npos) {
        ASSERT_TRUE(tree->setHostName(static_cast<int32_t>(i), lines[i].substr(eq + 1).c_str()));
      }
  }
  std::string saved() {
    tree->modified = 1;
    EXPECT_TRUE(tree->save('C', "C:\\"));
    return memory.fileContent("C:\\DIRTREEC.KIV");
  }
  int32_t search(const char* pattern, int32_t start = 0) {
    std::string text = pattern;
    return tree->search(text.data(), start, false);
  }
};

// A tree whose host names are its DOS names gives the bytes it always gave;
// every other node carries its host name after a blank, escaped.
TEST_F(HostNamesTest, TreeFileBytes) {
  fill({"C:", " DOS", "  UTIL", " WORK"});
  EXPECT_EQ(saved(), std::string(kHeader) +
                         "\xC4"
                         "0C:\n\xC2"
                         "1DOS\n\xC4"
                         "2UTIL\n\xC0"
                         "1WORK\n");
  fill({"C:", " DOCUME~1=Documents", " MAKEFILE=Makefile", "  SRC=src", " MY-PRO~1=my project\n2024\\x", " UTIL"});
  EXPECT_EQ(saved(), std::string(kHeader) +
                         "\xC4"
                         "0C:\n"
                         "\xC2"
                         "1DOCUME~1 h=Documents\n"
                         "\xC3"
                         "1MAKEFILE h=Makefile\n"
                         "\xC4"
                         "2SRC h=src\n"
                         "\xC3"
                         "1MY-PRO~1 h=my\\x20project\\x0A2024\\x5Cx\n"
                         "\xC0"
                         "1UTIL\n");
}

TEST_F(HostNamesTest, EveryByteButSlashAndNulSurvivesTheRoundTrip) {
  std::string all;
  for (int c = 1; c < 256; ++c)
    if (c != '/') all += static_cast<char>(c);
  const std::vector<std::string> hosts = {
      "Documents", "caf\xC3\xA9 m\xC3\xBCsli", " leading and trailing ", "tab\there",     "[bracket]",
      "x=y h=z",   "\\x41 not an escape",      all.substr(0, 127),       all.substr(127), std::string(255, 'n')};
  std::vector<std::string> lines = {"C:"};
  for (size_t k = 0; k < hosts.size(); ++k) lines.push_back(" A~" + std::to_string(k) + "=" + hosts[k]);
  fill(lines);
  std::string file = saved();
  for (size_t p = file.find('\n'); p + 1 < file.size(); p = file.find('\n', p + 1))
    EXPECT_NE(file[p + 1], '\n');  // no line end inside a node line
  DirTree* read = DirTree::create();
  read->sharedFileName = 1;
  ASSERT_TRUE(read->load('C', "C:\\"));
  ASSERT_EQ(read->count(), tree->count());
  EXPECT_EQ(outline(read), outline(tree));
  for (int32_t i = 1; i < read->count(); ++i) EXPECT_EQ(read->hostNameOf(i), hosts[i - 1]) << i;
  DirTree::destroy(read);
}

// What a reader that knows only kinds, depths and names makes of the file:
// the name up to the first blank or "[" of the first 79 characters.
TEST_F(HostNamesTest, ALineKeepsItsMeaningForReadersWithoutFields) {
  fill({"C:", " VERYLO~1=" + std::string(200, 'v'), " B=b"});
  std::string file = saved();
  std::vector<std::string> names;
  size_t start = file.find('\n', file.find('\n') + 1) + 1;
  for (size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = file.substr(start, std::min<size_t>(end - start, 79));
    names.push_back(line.substr(2, line.find_first_of(" [", 2) - 2));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"C:", "VERYLO~1", "B"}));
  // Fields the reader does not know, and words without "=", are passed over.
  ASSERT_TRUE(tree->load('C', "C:\\"));
  memory.addFile("C:\\DIRTREEC.KIV", 0, attrArchive, 0x1A3F, 0x4A60,
                 std::string(kHeader) +
                     "\xC4"
                     "0C: some text\n\xC2"
                     "1A x=1 h=Alpha[1] y\n\xC0"
                     "1B[old] h=\n");
  ASSERT_TRUE(tree->load('C', "C:\\"));
  EXPECT_EQ(outline(tree), "o0C: f1A l1B");
  EXPECT_STREQ(tree->hostNameOf(0), "C:");
  EXPECT_STREQ(tree->hostNameOf(1), "Alpha[1]");
  EXPECT_STREQ(tree->hostNameOf(2), "B");
}

TEST(NodeFields, EscapeAndUnescape) {
  struct {
    std::string value, escaped;
  } cases[] = {
      {"plain", "plain"},
      {"a b", "a\\x20b"},
      {"\\", "\\x5C"},
      {"\x7F\x01\n\r", "\\x7F\\x01\\x0A\\x0D"},
      {"\xC3\xA9[]=", "\xC3\xA9[]="},
  };
  for (const auto& c : cases) {
    char out[64];
    EXPECT_EQ(std::string(out, node_fields::escape(c.value.data(), c.value.size(), out)), c.escaped);
    char back[64];
    ASSERT_GE(node_fields::unescape(c.escaped.data(), c.escaped.size(), back, sizeof back), 0);
    EXPECT_EQ(std::string(back), c.value);
  }
  char small[4];
  EXPECT_EQ(node_fields::unescape("abcd", 4, small, sizeof small), -1);
  char odd[16];
  EXPECT_EQ(node_fields::unescape("\\x4", 3, odd, sizeof odd), 3);  // no escape: taken as it stands
  EXPECT_STREQ(odd, "\\x4");
}

// The host path matches as the DOS path does, upper-cased, with the same
// priorities; the DOS names still match.
TEST_F(HostNamesTest, SearchMatchesHostNames) {
  // 0 C:, 1 DOCUME~1, 2 MY-PRO~1, 3 SRC, 4 NODE_M~1, 5 MY-PRO~2, 6 DOWNLO~1,
  // 7 BERSIC~1, 8 CAF~1, 9 AXB, 10 ERA~1, 11 DVORAK~1
  fill({"C:", " DOCUME~1=Documents", " MY-PRO~1=my-project-2024", "  SRC=src", "   NODE_M~1=node_modules",
        " MY-PRO~2=my-project-2023", " DOWNLO~1=Downloads",
        " BERSIC~1=\xC3\x9C"
        "bersicht der Berichte",
        " CAF~1=Caf\xC3\xA9",
        " AXB=a\xC3\x97"
        "b",
        " ERA~1=\xC3\x89\xC5\x99"
        "a",
        " DVORAK~1=Dvo\xC5\x99\xC3\xA1k"});
  struct {
    const char* pattern;
    int32_t start;
    int32_t found;
  } cases[] = {
      {"documents", 0, 1},             // exact host name, any case
      {"docume~1", 0, 1},              // the alias still matches
      {"down", 0, 6},                  // prefix of a host name
      {"my-project-2023", 0, 5},       // exact host name wins over the earlier prefix match
      {"my-project", 0, 2},            //
      {"my-project", 3, 5},            // stepping on from a start
      {"node_mod", 0, 4},              //
      {"my-project-2024\\src", 0, 3},  // host path pattern
      {"my-project-2024/src", 0, 3},   // "/" stands for "\"
      {"*2023", 0, 5},                 // wildcard on the host name
      {"*modules", 0, 4},              //
      {"\\my-project-2024", 0, 2},     // directly below the root
      {"\\src", 0, -1},                //
      {"ments", 0, -1},                // names must begin with the last component
      // Typed in CP437, matched through UTF-8 with the Latin-1 letters in
      // either case: \201 is ü, \232 Ü, \202 é, \220 É, \366 the division sign.
      {"\201bersicht", 0, 7},     // ü for Ü
      {"\232BERSICHTder", 0, 7},  // Ü, the blanks left out
      {"caf\202", 0, 8},          // é as stored
      {"CAF\220", 0, 8},          // É for é
      {"a\366b", 0, -1},          // ÷ is no letter: no ×
      // Typed in UTF-8, as a name with a character CP437 lacks comes: the
      // Latin-1 letters in either case there too, other letters as stored.
      {"\xC3\xA9\xC5\x99", 0, 10},  // é for É beside ř
      {"\xC3\xA9\xC5\x99"
       "a",
       0, 10},                              // the whole name
      {"DVO\xC5\x99\xC3\x81K", 0, 11},      // Á for á
      {"*\xC5\x99\xC3\xA1K", 0, 11},        // wildcard
      {"dvo\xC5\x98", 0, -1},               // Ř is not folded
      {"\xC3\xA9\xC3\xA9\xC5\x99", 0, -1},  // no such name
  };
  for (const auto& c : cases) EXPECT_EQ(search(c.pattern, c.start), c.found) << c.pattern << " from " << c.start;
}

// A scan keeps each directory's host name, through both platforms.
TEST_F(HostNamesTest, AScanKeepsHostNames) {
  memory.addDirectory("C:\\DOCUME~1");
  memory.setHostName("C:\\DOCUME~1", "Documents");
  memory.addDirectory("C:\\DOCUME~1\\WORK");
  memory.addDirectory("C:\\DOCUME~1\\WORK\\A");
  memory.setHostName("C:\\DOCUME~1\\WORK\\A", "a");
  ASSERT_TRUE(tree->build('C', "C:\\"));
  EXPECT_EQ(outline(tree), "o0C: o1DOCUME~1 o2WORK o3A");
  EXPECT_STREQ(tree->hostNameOf(1), "Documents");
  EXPECT_STREQ(tree->hostNameOf(2), "WORK");
  EXPECT_STREQ(tree->hostNameOf(3), "a");
}

TEST(PosixHostNames, ScanSaveLoadOnARealHome) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kiv-hostnames-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path root = pattern;
  const std::vector<std::string> names = {
      "Documents",   "my-project-2024", "Caf\xC3\xA9 Pl\xC3\xA4ne", "a b", "DOS", "node_modules",
      "line\nbreak", ".config"};
  for (const std::string& n : names) fs::create_directories(root / n / "sub");
  setenv("DOSDRIVES", ("C=" + root.string()).c_str(), 1);
  {
    std::unique_ptr<Platform> posix = makePosixPlatform();
    ASSERT_NE(posix, nullptr);
    Platform* previous = setPlatform(posix.get());
    DirTree* tree = DirTree::create();
    DirTree* read = DirTree::create();
    tree->sharedFileName = read->sharedFileName = 1;
    ASSERT_TRUE(tree->build('C', "C:\\"));
    ASSERT_TRUE(tree->save('C', "C:\\"));
    ASSERT_TRUE(read->load('C', "C:\\"));
    std::vector<std::string> hosts;
    for (int32_t i = 1; i < read->count(); ++i)
      if (read->node(i)->depth() == 1) hosts.push_back(read->hostNameOf(i));
    std::sort(hosts.begin(), hosts.end());
    std::vector<std::string> want = names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(hosts, want);
    std::ifstream in(root / "DIRTREEC.KIV", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(bytes.find("1DOS\n"), std::string::npos);  // an upper-case 8.3 name stays as it was
    EXPECT_NE(bytes.find(" h=line\\x0Abreak\n"), std::string::npos);
    DirTree::destroy(read);
    DirTree::destroy(tree);
    setPlatform(previous);
  }
  fs::remove_all(root);
}

}  // namespace
