#include "finder/file_mask.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  const char* pattern;
  int expected;
};

TEST(MatchFileMask, Table) {
  const Case cases[] = {
      {"", "", 1},
      {"A", "", 0},
      {"", "*", 1},
      {"README.TXT", "*", 1},
      {"README.TXT", "*.*", 1},
      {"DOS", "*.*", 0},
      {"README", "README.*", 0},
      {"README.", "README.*", 1},
      {"README.TXT", "*.TXT", 1},
      {".TXT", "*.TXT", 1},
      {"TXT", "*.TXT", 0},
      {"README.TXT", "*.txt", 0},
      {"MAIN.CPP", "*.C*", 1},
      {"MAIN.C", "*.C*", 1},
      // Two stars in a row: the second is an ordinary character.
      {"A", "**", 0},
      {"ABC", "**C", 0},
      {"", "**", 0},
      {"A", "*?", 1},
      {"", "*?", 0},
      {"AB", "??", 1},
      {"A", "??", 0},
      {"ABC", "??", 0},
      {"A", "A*", 1},
      {"DOS", "D?S", 1},
      {"DOS", "DOS?", 0},
      {"ABC", "A*B*C", 1},
      {"AXXBYYC", "A*B*C", 1},
      {"AXXBYY", "A*B*C", 0},
      // A later position of the character after the star must be tried too.
      {"ABAB.X", "*B.X", 1},
      {"README.TXT", "\\*.TXT", 0},
      {"README.TXT", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchFileMask(c.name, c.pattern), c.expected) << c.name << " / " << c.pattern;
  }
}

}  // namespace
