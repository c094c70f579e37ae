// matchWildcard against a plain table-filling matcher of the same rule
// (several stars act as one), on any name and pattern. Input: name, NUL,
// pattern.
#include <string>
#include <vector>

#include "foundation/wildcard.h"
#include "fuzz/fuzz_input.h"

namespace {

// at[i][j]: name from i matches pattern from j.
bool reference(const std::string& name, const std::string& pattern) {
  size_t n = name.size(), m = pattern.size();
  std::vector<std::vector<char>> at(n + 1, std::vector<char>(m + 1, 0));
  at[n][m] = 1;
  for (size_t j = m; j-- > 0;) at[n][j] = pattern[j] == '*' && at[n][j + 1];
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;) {
      char p = pattern[j];
      if (p == '*')
        at[i][j] = at[i][j + 1] || at[i + 1][j];
      else
        at[i][j] = (p == '?' || p == name[i]) && at[i + 1][j + 1];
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
  int got = matchWildcard(name.c_str(), pattern.c_str());
  fuzzCheck(got == 0 || got == 1, "result is 1 or 0", name, pattern);
  fuzzCheck((got == 1) == reference(name, pattern), "matchWildcard differs from the reference", name, pattern);
  return 0;
}
