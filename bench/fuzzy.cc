// The fuzzy distance of a 12-character file name against a short key, with
// the work area the finder keeps for a walk and with a table per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "finder/fuzzy_search.h"

namespace {

void BM_FuzzyDistance12WithWorkArea(benchmark::State& state) {
  const char* key = "READ.TXT";
  std::vector<uint16_t> work(32 * 16);
  for (auto _ : state)
    benchmark::DoNotOptimize(fuzzyDistance(key, "README12.TXT", work.data(), static_cast<uint32_t>(work.size())));
}
BENCHMARK(BM_FuzzyDistance12WithWorkArea);

void BM_FuzzyDistance12OwnTable(benchmark::State& state) {
  const char* key = "READ.TXT";
  for (auto _ : state) benchmark::DoNotOptimize(fuzzyDistance(key, "README12.TXT"));
}
BENCHMARK(BM_FuzzyDistance12OwnTable);

}  // namespace

BENCHMARK_MAIN();
