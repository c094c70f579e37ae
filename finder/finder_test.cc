#include "finder/finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "finder/finder_options.h"
#include "platform/memory_platform.h"

namespace {

// "text" followed by blanks up to `width`.
std::string pad(const std::string& text, size_t width = 40) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Entries "c:\many\Mnn.LOG " from..to, one per line, the last without a line end.
std::string manyLines(int from, int to) {
  std::string out;
  char name[32];
  for (int i = from; i <= to; ++i) {
    std::snprintf(name, sizeof name, "c:\\many\\M%02d.LOG ", i);
    out += name;
    if (i < to) out += "\n";
  }
  return out;
}

// Keys that a user presses at the prompts: each one is typed only when a
// prompt has been written, so the per-file polling during the walk cannot
// take it; keys given to pushKeys are there from the start.
class PromptedMemory : public MemoryPlatform {
 public:
  using MemoryPlatform::writeOutput;
  void writeOutput(const char* text, size_t size) override {
    MemoryPlatform::writeOutput(text, size);
    if (size && text[size - 1] == '\r' && !promptKeys.empty()) {
      pushKeys(promptKeys.front());
      promptKeys.erase(promptKeys.begin());
    }
  }
  void flushOutput() override {
    flushedAt.push_back(output().size());
    MemoryPlatform::flushOutput();
  }
  int readKey() override {
    if (!promptShown().empty()) shownAtKey.push_back(promptShown());
    return MemoryPlatform::readKey();
  }
  std::vector<std::string> promptKeys;
  std::vector<size_t> flushedAt;        // output size at every flush
  std::vector<std::string> shownAtKey;  // showPrompt's text while a key was read
};

class FinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mem_.addDrive('C');
    mem_.addFile("C:\\A.TXT", 1);
    mem_.addFile("C:\\B.TXT", 3000000000u);  // beyond 2 GiB
    mem_.addFile("C:\\SUB\\C.TXT", 123456789);
    mem_.addFile("C:\\SUB\\READ.ME", 7);
    mem_.addFile("C:\\D.TXT", 4);
    mem_.addFile("C:\\NOTE.DOC", 5);
    for (const char* d : {"C:\\EMPTY\\A\\B", "C:\\EMPTY\\C"}) mem_.addDirectory(d);  // directories alone
    char path[32];
    for (int i = 1; i <= 25; ++i) {
      std::snprintf(path, sizeof path, "C:\\MANY\\M%02d.LOG", i);
      mem_.addFile(path, static_cast<uint32_t>(i));
    }
    previous_ = setPlatform(&mem_);
  }
  void TearDown() override { setPlatform(previous_); }

  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "tav");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return runFinder(static_cast<int>(args.size()), argv.data());
  }

  PromptedMemory mem_;
  Platform* previous_ = nullptr;
};

TEST_F(FinderTest, Listings) {
  struct Case {
    const char* name;
    const char* environment;  // TAV
    std::vector<std::string> args;
    std::string walkKeys;
    std::vector<std::string> promptKeys;
    std::string expected;
  } cases[] = {
      {"one column", nullptr, {"*.txt"}, "", {}, "\\A.TXT \n\\B.TXT \n\\SUB\\C.TXT \n\\D.TXT "},
      {"two columns, four matches",
       nullptr,
       {"/c2", "*.txt"},
       "",
       {},
       pad("\\A.TXT ") + "\\B.TXT \n" + pad("\\SUB\\C.TXT ") + "\\D.TXT \n"},
      {"two columns, three matches", nullptr, {"/c2", "-s", "*.txt"}, "", {}, pad("\\A.TXT ") + "\\B.TXT \n\\D.TXT "},
      {"narrow columns",
       nullptr,
       {"/c3", "/z8", "*.txt"},
       "",
       {},
       pad("\\A.TXT ", 8) + pad("\\B.TXT ", 8) + "\\SUB\\C.TXT \n\\D.TXT "},
      {"no width", nullptr, {"/c9", "/z", "*.txt"}, "", {}, "\\A.TXT \\B.TXT \\SUB\\C.TXT \\D.TXT \n"},
      {"no columns count as one", nullptr, {"/c", "-s", "*.txt"}, "", {}, "\\A.TXT \n\\B.TXT \n\\D.TXT "},
      {"lengths, 2 GiB and more unsigned",
       nullptr,
       {"/l", "/c2", "*.TXT"},
       "",
       {},
       pad("       1 \\A.TXT ") + "3000000000 \\B.TXT \n" + pad("123456789 \\SUB\\C.TXT ", 41) + "       4 \\D.TXT \n"},
      {"current directory", nullptr, {"-r", "*.me"}, "", {}, ".\\READ.ME "},
      {"drive and its current directory", nullptr, {"c:*.*"}, "", {}, "c:C.TXT \nc:READ.ME "},
      {"no match, German", nullptr, {"*.xyz"}, "", {}, "Keine passende Datei gefunden ('*.xyz')\n"},
      {"no match, English from the environment", "/e", {"*.xyz"}, "", {}, "no match with '*.xyz'\n"},
      {"paging: a key continues",
       nullptr,
       {"c:\\many\\*.log"},
       "",
       {"x"},
       manyLines(1, 22) + "\nmehr\r" + manyLines(23, 25)},
      {"paging: ESC stops", nullptr, {"/e", "c:\\many\\*.log"}, "", {"\x1b"}, manyLines(1, 22) + "\nmore\r"},
      {"paging: an extended key is one key",
       nullptr,
       {"c:\\many\\*.log"},
       "",
       {std::string("\0\x1b", 2)},
       manyLines(1, 22) + "\nmehr\r" + manyLines(23, 25)},
      {"ESC at a prompt skips the fuzzy list",
       nullptr,
       {"/f", "c:\\many\\*.log"},
       "",
       {"\x1b"},
       manyLines(1, 22) + "\nmehr\r"},
      {"batch mode", "/b", {"c:\\many\\*.log"}, "", {}, manyLines(1, 25)},
      {"ESC during the walk before a match",
       nullptr,
       {"*.doc"},
       "\x1b",
       {},
       "abort...\nKeine passende Datei gefunden ('*.doc')\n"},
      {"ESC during a walk through directories without files",
       nullptr,
       {"c:\\empty\\*.*"},
       "\x1b",
       {},
       "abort...\nKeine passende Datei gefunden ('c:\\empty\\*.*')\n"},
      {"other keys during the walk are ignored", nullptr, {"-s", "*.txt"}, "ab", {}, "\\A.TXT \n\\B.TXT \n\\D.TXT "},
      {"ESC during the walk after matches, fuzzy list skipped",
       nullptr,
       {"/f", "/c2", "-s", "*.TXT"},
       "xx\x1b",
       {},
       pad("\\A.TXT ") + "\\B.TXT abort...\n\n"},
      {"fuzzy list",
       nullptr,
       {"/f", "/n3", "*.txt"},
       "",
       {},
       "\\A.TXT \n\\B.TXT \n\\SUB\\C.TXT \n\\D.TXT \nFuzzy-Suche (.TXT):\n  1 \\D.TXT \n  1 \\SUB\\C.TXT \n  1 "
       "\\B.TXT "},
      {"fuzzy list with lengths in columns",
       nullptr,
       {"/e", "/f", "/n2", "/l", "/c2", "-s", "read.*"},
       "",
       {},
       "no match with 'read.*'\n\nfuzzy-search (READ.):\n" + pad(" 12        5 \\NOTE.DOC ") + " 15        4 \\D.TXT "},
      {"fuzzy count 0 shows the header", nullptr, {"/f", "/n0", "*.doc"}, "", {}, "\\NOTE.DOC \nFuzzy-Suche (.DOC):\n"},
  };
  ASSERT_EQ(mem_.changeDirectory("C:\\SUB"), 0);
  for (const Case& c : cases) {
    mem_.clearOutput();
    mem_.setEnvironment("TAV", c.environment);
    mem_.pushKeys(c.walkKeys);
    mem_.promptKeys = c.promptKeys;
    EXPECT_EQ(run(c.args), 0) << c.name;
    EXPECT_EQ(mem_.output(), c.expected) << c.name;
    EXPECT_EQ(mem_.keysLeft(), 0u) << c.name;
    while (mem_.keysLeft()) mem_.readKey();
  }
}

TEST_F(FinderTest, FuzzyPromptIsEnglishAndCountsLinesOfBothListings) {
  // 25 entries: 24 line ends and the German prompt after the 22nd; the
  // header ends the last line without counting; 20 more line ends bring the
  // 44th and the fuzzy list's own prompt. A key goes on to the 22nd hit, ESC
  // ends the list at the prompt.
  for (const char* key : {" ", "\x1b"}) {
    bool escape = key[0] == 27;
    mem_.clearOutput();
    mem_.promptKeys = {" ", key};
    EXPECT_EQ(run({"/f", "/n22", "c:\\many\\*.log"}), 0);
    const std::string& out = mem_.output();
    size_t header = out.find("\nFuzzy-Suche (.LOG):\n");
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(out.substr(0, header), manyLines(1, 22) + "\nmehr\r" + manyLines(23, 25));
    std::string fuzzy = out.substr(header + 21);
    size_t prompt = fuzzy.find("more\r");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_EQ(std::count(fuzzy.begin(), fuzzy.begin() + static_cast<long>(prompt), '\n'), 20);
    EXPECT_EQ(fuzzy.find("mehr"), std::string::npos);
    EXPECT_EQ(std::count(fuzzy.begin(), fuzzy.end(), '\n'), escape ? 20 : 21);
    EXPECT_EQ(escape, prompt + 5 == fuzzy.size());
    EXPECT_EQ(mem_.keysLeft(), 0u);
  }
}

// Into a file or a pipe the prompt is written as on the terminal, and the
// terminal shows it too while the key is waited for, then no more: a user
// who redirected the listing sees why it waits.
TEST_F(FinderTest, PromptsIntoAFileOrPipeAreShownOnTheTerminalToo) {
  for (bool console : {true, false})
    for (const char* key : {" ", "\x1b"}) {
      mem_.clearOutput();
      mem_.shownAtKey.clear();
      mem_.setOutputIsConsole(console);
      mem_.promptKeys = {key};
      const int shownBefore = mem_.promptsShown();
      EXPECT_EQ(run({"c:\\many\\*.log"}), 0);
      const std::string expected = manyLines(1, 22) + "\nmehr\r" + (key[0] == 27 ? "" : manyLines(23, 25));
      EXPECT_EQ(mem_.output(), expected) << console;
      EXPECT_EQ(mem_.promptsShown() - shownBefore, console ? 0 : 1);
      EXPECT_EQ(mem_.shownAtKey, console ? std::vector<std::string>{} : std::vector<std::string>{"mehr\r"});
      EXPECT_EQ(mem_.promptShown(), "") << "taken away after the key";
    }
  mem_.setOutputIsConsole(true);
}

TEST_F(FinderTest, HelpEndsTheRunWithoutWalking) {
  struct Case {
    std::vector<std::string> args;
    const char* environment;
    const char* firstLine;
  } cases[] = {
      {{}, nullptr, "Benutzung: TAV"},
      {{"/e"}, nullptr, "Usage: TAV"},
      {{"/?", "x"}, nullptr, "Benutzung: TAV"},
      {{"x"}, "/h", "Benutzung: TAV"},
  };
  for (const Case& c : cases) {
    mem_.clearOutput();
    mem_.clearJournal();
    mem_.setEnvironment("tav", c.environment);
    EXPECT_EQ(run(c.args), 1);
    const std::string& out = mem_.output();
    EXPECT_EQ(out.rfind("TAV 1.04   Sun Jan 31 09:03:24 1993\n", 0), 0u) << out;
    EXPECT_EQ(out.find("TAV 1.04", 1), std::string::npos) << out;
    EXPECT_NE(out.find(c.firstLine), std::string::npos) << out;
    EXPECT_TRUE(mem_.journal().empty());
  }
}

TEST_F(FinderTest, EnvironmentComesFirstLowerCaseNameWins) {
  mem_.setEnvironment("tav", "/c2 -s");
  mem_.setEnvironment("TAV", "/e");
  EXPECT_EQ(run({"/c1", "*.xyz"}), 0);
  EXPECT_EQ(mem_.output(), "Keine passende Datei gefunden ('*.xyz')\n");
  EXPECT_EQ(finderOptions.columns, 1);
  EXPECT_FALSE(finderOptions.searchSubdirectories);
}

// Lengths are asked of the platform only for the files that are listed, or
// that the fuzzy list keeps at least for a moment; never for the others.
TEST_F(FinderTest, LengthsAreLookedUpOnlyForFilesShown) {
  auto details = [&] {
    std::vector<std::string> d;
    for (const std::string& line : mem_.journal())
      if (line.rfind("detail ", 0) == 0) d.push_back(line.substr(7));
    return d;
  };
  mem_.clearJournal();
  EXPECT_EQ(run({"/b", "/l", "*.TXT"}), 0);
  std::vector<std::string> listed = details();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"C:\\A.TXT", "C:\\B.TXT", "C:\\D.TXT", "C:\\SUB\\C.TXT"}));

  mem_.clearJournal();
  EXPECT_EQ(run({"/b", "*.TXT"}), 0);
  EXPECT_TRUE(details().empty());

  // Ranking all 31 files keeps two: the files met later that fall behind a
  // full list of closer ones are never looked at.
  mem_.clearJournal();
  EXPECT_EQ(run({"/b", "/f", "/n2", "/l", "C.TXT"}), 0);
  EXPECT_LT(details().size(), 12u);
  EXPECT_NE(mem_.output().find("123456789 \\SUB\\C.TXT"), std::string::npos) << mem_.output();
}

// /p writes host names as they are into a pipe or a file, for other tools;
// on a terminal a control byte in a name (an escape sequence that would
// clear the screen, a tab, a C1 byte) shows as \xHH instead of acting.
TEST_F(FinderTest, HostPathsShowControlBytesEscapedOnATerminalOnly) {
  mem_.addFile("C:\\ODD\\ESC.TXT", 1);
  mem_.setHostName("C:\\ODD", "tab\there");
  mem_.setHostName("C:\\ODD\\ESC.TXT", "esc\x1b[2J\x9b caf\xc3\xa9.txt");
  const struct {
    bool console;
    std::string expected;
  } cases[] = {
      {true, "/dos/c/tab\\x09here/esc\\x1B[2J\\x9B caf\xc3\xa9.txt\n"},
      {false, "/dos/c/tab\there/esc\x1b[2J\x9b caf\xc3\xa9.txt\n"},
  };
  for (const auto& c : cases) {
    mem_.clearOutput();
    mem_.setOutputIsConsole(c.console);
    EXPECT_EQ(run({"/p", "c:\\odd\\*.txt"}), 0);
    EXPECT_EQ(mem_.output(), c.expected) << c.console;
  }
}

// A host directory that lies below one the user may not read is refused for
// what it is, not as one too deep for the drive view.
TEST_F(FinderTest, HostDirectoriesBelowAnUnreadableOneAreRefusedAsSuch) {
  mem_.addFile("C:\\LOCKED\\SUB\\A.TXT", 1);
  mem_.denyEntry("C:\\LOCKED");
  for (const char* english : {"", "/e"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({english, "/dos/c/LOCKED/SUB/*.txt"}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              *english ? "tav: cannot be read: /dos/c/LOCKED/SUB\n" : "tav: nicht lesbar: /dos/c/LOCKED/SUB\n");
  }
}

// Output goes in blocks, with or without batch mode: nothing is flushed
// after each entry (the platform shows progress on a terminal while the walk
// polls the keyboard), only before a wait for a key and at the end.
TEST_F(FinderTest, OutputIsFlushedAtTheEndAndNotForEveryEntry) {
  for (const char* batch : {"-s", "/b"}) {
    mem_.clearOutput();
    mem_.flushedAt.clear();
    EXPECT_EQ(run({batch, "-s", "c:\\*.TXT"}), 0);
    const std::string listed = mem_.output();
    ASSERT_NE(listed.find(".TXT "), std::string::npos) << listed;
    ASSERT_FALSE(mem_.flushedAt.empty());
    for (size_t at : mem_.flushedAt) EXPECT_EQ(at, listed.size()) << batch;
  }
}

}  // namespace
