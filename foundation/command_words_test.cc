/*
 * Checks how the whole-word options of a command line are told apart from option letters and
 * names, and which words count as host paths. Both tests run a table and judge each row by itself,
 * so one bad row does not hide the others. The path test installs an in-memory platform for its
 * run and puts the previous one back.
 */
#include "foundation/command_words.h"

#include <gtest/gtest.h>

#include <string>

#include <vector>
#include "platform/memory_platform.h"

namespace {

TEST(CommandWords, WholeWordsBeforeTheOptionLetters) {
  const struct {
    std::vector<const char*> args;
    bool kivWords;
    CommandWords::Kind kind;
    const char* word;
    // Index into argv, with the program name at 0: the argument count when nothing ends the
    // options, else the index of the "--" that does. For "/s", "--", "--help", "-x" that is 2;
    // after "--complete" the "--" is taken as the word, so the end stays at 3.
    int optionEnd;
  } rows[] = {
      {{"/r", "util"}, true, CommandWords::none, nullptr, 3},
      {{"--version"}, true, CommandWords::version, nullptr, 2},
      {{"/s", "--help", "--version"}, true, CommandWords::help, nullptr, 4},  // the first one counts
      {{"--init", "zsh"}, true, CommandWords::init, "zsh", 3},
      {{"--init"}, true, CommandWords::init, nullptr, 2},
      {{"--init", "bash"}, false, CommandWords::unknown, "--init", 3},  // tav has no --init
      {{"--complete", "--"}, true, CommandWords::complete, "--", 3},    // the word may be anything
      {{"--complete"}, false, CommandWords::unknown, "--complete", 2},
      {{"--verbose"}, true, CommandWords::unknown, "--verbose", 2},
      {{"-v", "-rs", "+s"}, true, CommandWords::none, nullptr, 4},           // single signs stay DOS options
      {{"/s", "--", "--help", "-x"}, true, CommandWords::none, nullptr, 2},  // after "--" only names
      {{"--", "--"}, true, CommandWords::none, nullptr, 1},
  };
  for (const auto& row : rows) {
    std::vector<char*> argv = {const_cast<char*>("kiv")};
    for (const char* a : row.args) argv.push_back(const_cast<char*>(a));
    SCOPED_TRACE(::testing::PrintToString(row.args));
    CommandWords w = readCommandWords(static_cast<int>(argv.size()), argv.data(), row.kivWords);
    EXPECT_EQ(w.kind, row.kind);
    // A null word is turned into text first, since a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(w.word ? std::string(w.word) : "(none)", row.word ? std::string(row.word) : "(none)");
    EXPECT_EQ(w.optionEnd, row.optionEnd);
  }
}

// Host paths against option words: "/" and letters is a path only where the
// host has such a directory (the in-memory disk has /dos).
TEST(CommandWords, HostPathWords) {
  MemoryPlatform memory;
  memory.addDrive('C');
  Platform* previous = setPlatform(&memory);
  const struct {
    const char* word;
    bool path;
  } rows[] = {
      {".", true},    {"..", true},     {"./src", true}, {"../x", true},   {"~", true},        {"~/src", true},
      {"/", true},    {"/home/", true}, {"/a/b", true},  {"/dos", true},   {"/r", false},      {"/rs", false},
      {"/bw", false}, {"-r", false},    {"util", false}, {"~user", false}, {".hidden", false}, {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(isHostPathWord(r.word), r.path) << r.word;
  setPlatform(previous);
}

}  // namespace
