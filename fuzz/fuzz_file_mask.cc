// matchFileMask against a plain table-filling matcher of the finder's rule: a
// "*" takes the character after it as its partner (a "*" there is an
// ordinary character), and a final "*" takes any rest. Input: name, NUL, mask.
#include <string>
#include <vector>

#include "finder/file_mask.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Token {
  bool star;  // any run of characters, then `c` (unless `end`)
  bool end;   // a final "*": any rest
  char c;     // the character to match ("?" any one)
};

std::vector<Token> tokens(const std::string& pattern) {
  std::vector<Token> out;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '*') {
      if (i + 1 == pattern.size()) {
        out.push_back({true, true, 0});
        ++i;
      } else {
        out.push_back({true, false, pattern[i + 1]});
        i += 2;
      }
    } else {
      out.push_back({false, false, pattern[i++]});
    }
  }
  return out;
}

bool reference(const std::string& name, const std::string& pattern) {
  std::vector<Token> t = tokens(pattern);
  size_t n = name.size(), m = t.size();
  // at[i][j]: name from i matches tokens from j.
  std::vector<std::vector<char>> at(n + 1, std::vector<char>(m + 1, 0));
  at[n][m] = 1;
  for (size_t j = m; j-- > 0;) at[n][j] = t[j].end;
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;) {
      const Token& k = t[j];
      bool one = k.c == '?' || k.c == name[i];
      if (k.end)
        at[i][j] = 1;
      else if (k.star)  // skip this character, or let it be the partner
        at[i][j] = at[i + 1][j] || (one && at[i + 1][j + 1]);
      else
        at[i][j] = one && at[i + 1][j + 1];
    }
  return at[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> parts = splitInput(data, size, 2);
  parts.resize(2);
  const std::string& name = parts[0];
  const std::string& pattern = parts[1];
  int got = matchFileMask(name.c_str(), pattern.c_str());
  fuzzCheck(got == 0 || got == 1, "result is 1 or 0", name, pattern);
  fuzzCheck((got == 1) == reference(name, pattern), "matchFileMask differs from the reference", name, pattern);
  return 0;
}
