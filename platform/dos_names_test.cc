/*
 * Checks the shared DOS rules for names, patterns, full paths and letter case. Tables pair each
 * input with its result, and a null pointer stands for a refusal. The output is compared only when
 * the call succeeded and a result was expected, so a wrong verdict is reported without reading a
 * null pointer.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_limits.h"

namespace {

TEST(DosRules, NamesAndPatterns) {
  struct Case {
    const char* text;
    const char* name;     // toDosName with a final "." dropped; nullptr: none
    const char* pattern;  // fcbPattern's 11 bytes; nullptr: refused
  };
  // Each text is tried both as a name and as a pattern, because the two differ: wildcards are
  // valid only in a pattern.
  const Case cases[] = {
      {"readme.txt", "README.TXT", "README  TXT"},
      {"A.", "A", "A          "},
      {"LONGNAME9.TXT", nullptr, nullptr},
      {"A.BCDE", nullptr, nullptr},
      {"*.C", nullptr, "????????C  "},
      {"A?.*", nullptr, "A?      ???"},
      {"A B", nullptr, nullptr},
      {"..", nullptr, nullptr},
      {"A.B.C", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    char name[kMaxNameLength + 1] = {};
    bool named = toDosName(c.text, name, true);
    EXPECT_EQ(named, c.name != nullptr) << c.text;
    if (named && c.name) {
      EXPECT_STREQ(name, c.name) << c.text;
    }
    char pattern[11];
    bool patterned = fcbPattern(c.text, pattern);
    EXPECT_EQ(patterned, c.pattern != nullptr) << c.text;
    if (patterned && c.pattern) {
      // The eleven bytes carry no NUL, so the length is given explicitly.
      EXPECT_EQ(std::string(pattern, 11), c.pattern) << c.text;
    }
  }
  // Without trailingDot a final "." is no name: host names are checked so.
  char name[kMaxNameLength + 1];
  EXPECT_FALSE(toDosName("A.", name));
  char fcb[11], pattern[11];
  fcbForm("A.B", fcb);
  ASSERT_TRUE(fcbPattern("A?", pattern));
  // "A?" has a blank extension field, which does not match the "B" at index 8 of "A.B".
  EXPECT_FALSE(fcbMatch(pattern, fcb));
  fcbForm("A", fcb);
  EXPECT_TRUE(fcbMatch(pattern, fcb));  // "?" matches the padding, as on DOS
}

TEST(DosRules, FullPaths) {
  const std::vector<std::string> cwd = {"WORK", "SRC"};
  struct Case {
    const char* rest;
    const char* full;  // nullptr: refused
  };
  // "..\a/b" drops SRC, then adds A and B below WORK, with either separator accepted. Three ".."
  // against two directory names go above the root and are refused.
  const Case cases[] = {
      {"", "C:\\WORK\\SRC"},     {"x", "C:\\WORK\\SRC\\X"}, {"..\\a/b", "C:\\WORK\\A\\B"}, {"\\", "C:\\"},
      {"\\dos\\.\\", "C:\\DOS"}, {"..\\..", "C:\\"},        {"..\\..\\..", nullptr},
  };
  for (const Case& c : cases) {
    char out[kMaxPath + 1];
    bool ok = composeFullPath('c', cwd, c.rest, out);
    EXPECT_EQ(ok, c.full != nullptr) << c.rest;
    if (ok && c.full) {
      EXPECT_STREQ(out, c.full) << c.rest;
    }
  }
  char out[kMaxPath + 1];
  // "C:" and the separator take 3 characters, so 256 more reach kMaxPath exactly and 257 exceed it
  // by one. Names are not held to 8.3 length here.
  EXPECT_TRUE(composeFullPath('C', {}, "\\" + std::string(256, 'A'), out));  // 259 characters
  EXPECT_FALSE(composeFullPath('C', {}, "\\" + std::string(257, 'A'), out));
}

TEST(DosRules, CaseHelpers) {
  EXPECT_EQ(dosUpper('a'), 'A');
  EXPECT_EQ(dosUpper('\x84'), '\x84');  // code-page characters stay
  EXPECT_TRUE(startsWithNoCase("c:\\Work\\x", "C:\\WORK"));
  EXPECT_FALSE(startsWithNoCase("C:\\WOR", "C:\\WORK"));
  // The limit of 6 stops the comparison after "C:\WOR", before the letters that differ.
  EXPECT_TRUE(startsWithNoCase("C:\\WORX", "C:\\WORK", 6));
  struct {
    const char *a, *b;
    bool equal;
  } pairs[] = {
      {"c:\\Work", "C:\\WORK", true}, {"", "", true},          {"C:\\WORK", "C:\\WOR", false},
      {"C:\\WOR", "C:\\WORK", false}, {"\x84", "\x8E", false},  // no code-page folding
      {"A_B", "a_b", true},           {"[", "{", false},        // 'Z'+1 and 'z'+1 are no letters
  };
  for (const auto& p : pairs) EXPECT_EQ(equalNoCase(p.a, p.b), p.equal) << p.a << " " << p.b;
  // The text includes the neighbours of both letter ranges, "@" and "[" around the capitals and
  // "`" and "{" around the small letters, to catch a bound that is off by one.
  char text[] =
      "c:\\Gr\x94\xE1"
      "e z@[`{";
  EXPECT_EQ(dosUpperInPlace(text), 14u);
  EXPECT_STREQ(text,
               "C:\\GR\x94\xE1"
               "E Z@[`{");
}

}  // namespace
