#include "finder/file_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The rule by its definition: at a star followed by a character c, every
// position of the name holding c (any character for "?") is tried with the
// rest of both texts. Exponential in the number of stars; fine for the small
// texts it checks.
int byDefinition(const char* name, const char* pattern) {
  for (;;) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') {
      char p = pattern[1];
      if (p == '\0') return 1;
      for (const char* n = name; *n; ++n)
        if ((*n == p || p == '?') && byDefinition(n + 1, pattern + 2)) return 1;
      return 0;
    }
    if (*name == '\0' || (*pattern != '?' && *pattern != *name)) return 0;
    ++name;
    ++pattern;
  }
}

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
      // A star right after a star's character, and a name holding a star.
      {"A*", "**", 1},
      {"AB*C", "*B**C", 1},
      {"AB*", "*B**", 1},
      {"AB", "*?*", 1},
      {"A", "*?*", 1},
      {"", "*?*", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchFileMask(c.name, c.pattern), c.expected) << c.name << " / " << c.pattern;
  }
}

// Every name and mask of a small alphabet (stars, "?", a dot and two
// letters) up to a few characters gives the answer of the definition.
TEST(MatchFileMask, AgreesWithTheDefinition) {
  const char alphabet[] = "AB*?.";
  auto text = [&](uint32_t code, int length) {
    std::string t;
    for (int i = 0; i < length; ++i, code /= 5) t += alphabet[code % 5];
    return t;
  };
  int compared = 0;
  for (int nameLength = 0; nameLength <= 5; ++nameLength)
    for (int maskLength = 0; maskLength <= 4; ++maskLength) {
      uint32_t names = 1, masks = 1;
      for (int i = 0; i < nameLength; ++i) names *= 5;
      for (int i = 0; i < maskLength; ++i) masks *= 5;
      for (uint32_t n = 0; n < names; ++n)
        for (uint32_t m = 0; m < masks; ++m) {
          std::string name = text(n, nameLength), mask = text(m, maskLength);
          ASSERT_EQ(matchFileMask(name.c_str(), mask.c_str()), byDefinition(name.c_str(), mask.c_str()))
              << name << " / " << mask;
          ++compared;
        }
    }
  EXPECT_GT(compared, 3000000);
}

// A mask of many stars against a long name that fails only at its end: the
// split-trying search would try more splits than it could in years (here
// about 4,000 to the 12th / 12!); one pass takes a moment.
TEST(MatchFileMask, ManyStarsAgainstALongNameEndInOnePass) {
  std::string name(4000, 'A');
  std::string mask;
  for (int i = 0; i < 12; ++i) mask += "*A";
  EXPECT_EQ(matchFileMask(name.c_str(), (mask + "*B").c_str()), 0);
  EXPECT_EQ(matchFileMask(name.c_str(), (mask + "*").c_str()), 1);
  EXPECT_EQ(matchFileMask((name + "B").c_str(), (mask + "?B").c_str()), 1);
  EXPECT_EQ(matchFileMask((name + "B").c_str(), (mask + "**B").c_str()), 0);
}

}  // namespace
