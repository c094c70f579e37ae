#include "foundation/wildcard.h"

#include <gtest/gtest.h>

namespace {

TEST(MatchWildcard, Cases) {
  struct Row {
    const char* name;
    const char* pattern;
    int match;
  };
  const Row rows[] = {
      {"", "", 1},
      {"A", "", 0},
      {"", "*", 1},
      {"ANYTHING.X", "*", 1},
      {"README.TXT", "*.TXT", 1},
      {".TXT", "*.TXT", 1},
      {"TXT", "*.TXT", 0},
      {"README.TXTX", "*.TXT", 0},
      {"MAIN.C", "*.C*", 1},
      {"MAIN.CPP", "*.C*", 1},
      {"MAIN.H", "*.C*", 0},
      {"DOS", "D?S", 1},
      {"DOS", "DOS?", 0},
      {"", "?", 0},
      {"A", "?", 1},
      {"AB", "?", 0},
      {"XA", "**A", 1},
      {"XB", "**A", 0},
      {"A", "**A", 1},
      {"ABC", "A*B*C", 1},
      {"AXXBYYC", "A*B*C", 1},
      {"AXXBYY", "A*B*C", 0},
      {"ABCBC", "A*BC", 1},  // the first BC does not end the name: backtrack
      {"DOS", "*.*", 0},
      {"A.B", "*.*", 1},
      {"DOS", "dos", 0},
      {"DOS", "DOS", 1},
      {"DOS", "DO", 0},
      {"DO", "DOS", 0},
      {"DOS", "DOS*", 1},
      {"DOSX", "DOS*", 1},
      {"ADOSB", "*DOS*", 1},
      {"ADOB", "*DOS*", 0},
      {"AB", "*?", 1},
      {"", "*?", 0},
      {"AB", "?*?", 1},
      {"A", "?*?", 0},
      {"\xC4\x9A", "?\x9A", 1},  // bytes above 127 compare as they are
  };
  for (const Row& r : rows) EXPECT_EQ(matchWildcard(r.name, r.pattern), r.match) << r.name << " ~ " << r.pattern;
  // "?" never steps over the end of a name: past the NUL of these names lie
  // more zeros, which a step past the end would take for a matching end.
  char dos[8] = "DOS", empty[4] = "";
  EXPECT_EQ(matchWildcard(dos, "DOS?"), 0);
  EXPECT_EQ(matchWildcard(empty, "?"), 0);
  EXPECT_EQ(matchWildcard(dos, "D*S?"), 0);
}

}  // namespace
