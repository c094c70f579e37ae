#include "foundation/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The whole-name meaning of the pattern language, by trying every split at
// every star: the answers a match must give, for small cases.
bool reference(const std::string& name, const std::string& pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*')
    for (size_t k = 0; k <= name.size(); ++k)
      if (reference(name.substr(k), pattern.substr(1))) return true;
  if (pattern[0] == '*' || name.empty()) return false;
  return (pattern[0] == '?' || pattern[0] == name[0]) && reference(name.substr(1), pattern.substr(1));
}

TEST(MatchWildcard, EveryShortNameAndPatternAsTheLanguageSays) {
  // All names of up to 5 characters from AB, all patterns of up to 5 from AB*?.
  auto all = [](const std::string& letters, size_t longest) {
    std::vector<std::string> out = {""};
    for (size_t from = 0; from < out.size(); ++from)
      if (out[from].size() < longest)
        for (char c : letters) out.push_back(out[from] + c);
    return out;
  };
  for (const std::string& pattern : all("AB*?", 5))
    for (const std::string& name : all("AB", 5))
      ASSERT_EQ(matchWildcard(name.c_str(), pattern.c_str()), reference(name, pattern) ? 1 : 0)
          << name << " ~ " << pattern;
}

TEST(MatchWildcard, LongPathPatternsEnd) {
  // A search turns A\A\A\A\C\B into the path pattern *A*\*A*\*A*\*A*\*C*\*B*.
  // Trying every split at every star never ended on a deep path of A's.
  std::string path = "C:\\";
  for (int i = 0; i < 28; ++i) path += "AAAAAAAA\\";
  std::string pattern = "*";
  for (int i = 0; i < 8; ++i) pattern += "A*\\*";
  EXPECT_EQ(matchWildcard((path + "B\\").c_str(), (pattern + "C*\\*B*").c_str()), 0);
  EXPECT_EQ(matchWildcard((path + "C\\B\\").c_str(), (pattern + "C*\\*B*").c_str()), 1);
}

}  // namespace
