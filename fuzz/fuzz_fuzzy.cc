// The fuzzy search: makeSearchKey on any mask, and fuzzyDistance (with the
// run's work area, a too small one, and none) against a plain weighted edit
// distance that saturates at 65,535. Input: mask, NUL, name.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "finder/fuzzy_search.h"
#include "fuzz/fuzz_input.h"

namespace {

uint32_t reference(const std::string& key, const std::string& name) {
  size_t n = key.size(), m = name.size();
  if ((n + 1) * (m + 1) >= 32752) return kNoDistance;
  std::vector<std::vector<uint32_t>> t(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t j = 1; j <= m; ++j) t[0][j] = t[0][j - 1] + insertCost;
  for (size_t i = 1; i <= n; ++i) t[i][0] = t[i - 1][0] + deleteCost;
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      t[i][j] = std::min({t[i - 1][j - 1] + (key[i - 1] == name[j - 1] ? 0u : substituteCost), t[i][j - 1] + insertCost,
                          t[i - 1][j] + deleteCost});
  return std::min<uint32_t>(t[n][m], 0xFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> parts = splitInput(data, size, 2);
  parts.resize(2);
  const std::string& mask = parts[0];
  const std::string& name = parts[1];

  char key[FuzzyContext::kMaxKey + 1];
  std::memset(key, 'x', sizeof key);
  makeSearchKey(mask.c_str(), key);
  std::string expected;
  for (size_t i = 0; i < mask.size() && i < 1000 && expected.size() < FuzzyContext::kMaxKey; ++i) {
    char c = mask[i];
    if (c != '*' && c != '?') expected += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  fuzzCheck(expected == key, "makeSearchKey", mask, key);

  uint32_t want = reference(key, name);
  uint32_t cells = static_cast<uint32_t>(std::strlen(key) + 2) * 16;
  std::vector<uint16_t> work(cells);
  fuzzCheck(fuzzyDistance(key, name.c_str(), work.data(), cells) == want, "distance with the work area", key, name);
  fuzzCheck(fuzzyDistance(key, name.c_str(), work.data(), 1) == want, "distance with a small work area", key, name);
  fuzzCheck(fuzzyDistance(key, name.c_str()) == want, "distance without a work area", key, name);
  // Long keys and names too, beyond what a mask gives.
  fuzzCheck(fuzzyDistance(mask.c_str(), name.c_str()) == reference(mask, name), "distance of the raw mask", mask, name);
  return 0;
}
