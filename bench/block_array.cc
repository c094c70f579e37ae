// BlockArray with the directory changer's load: 32,768 records of 22 bytes.
// per_op is the time of one insertSorted, or of the sort per record.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/block_array.h"

namespace {

constexpr int kRecords = 32768;

std::vector<std::array<uint8_t, 22>> randomRecords() {
  std::mt19937 rng(42);
  std::vector<std::array<uint8_t, 22>> v(kRecords);
  for (auto& r : v)
    for (auto& b : r) b = static_cast<uint8_t>('A' + rng() % 26);
  return v;
}

// Shown as time per record with its unit, e.g. "1.7us" (1,700 ns).
void perRecord(benchmark::State& state) {
  state.counters["per_op"] =
      benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_InsertSorted(benchmark::State& state) {
  auto records = randomRecords();
  BlockArray* a = BlockArray::create(22);
  for (auto _ : state) {
    a->clear();
    for (const auto& r : records) a->insertSorted(r.data());
    benchmark::DoNotOptimize(a->count);
  }
  BlockArray::destroy(a);
  perRecord(state);
}
BENCHMARK(BM_InsertSorted)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
  auto records = randomRecords();
  BlockArray* a = BlockArray::create(22);
  for (auto _ : state) {
    state.PauseTiming();
    a->clear();
    for (int i = 0; i < kRecords; ++i) a->put(static_cast<uint32_t>(i), records[i].data());
    state.ResumeTiming();
    a->sort();
    benchmark::DoNotOptimize(a->count);
  }
  BlockArray::destroy(a);
  perRecord(state);
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
