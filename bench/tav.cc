// tav against find and fd over the generated drive of bench_util.h (32,000
// directories, 300,000 files), all run as processes with standard input and
// output on /dev/null and a warm page cache. At the end the ratios are printed: plain tav against find and fd,
// and tav with fuzzy ranking against plain tav.
//
// tav is the program built beside this benchmark (<build>/finder/tav, or
// $KIV_BINARY_DIR/finder/tav). fd is Debian's fdfind; without it that column
// is skipped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace fs = std::filesystem;

namespace {

// The shared generated drive; the process ends when it cannot be made.
const std::string& disk() {
  static std::string root = [] {
    const char* dir = bench::generatedDrive();
    if (!dir) std::exit(1);
    return std::string(dir);
  }();
  return root;
}

std::string tavBinary() {
  if (const char* dir = std::getenv("KIV_BINARY_DIR")) return std::string(dir) + "/finder/tav";
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "finder" / "tav").string();
}

std::string onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

int run(const std::vector<std::string>& args) { return bench::runProgram(args); }

void runAll(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state)
    if (run(args) != 0) {
      state.SkipWithError(("failed: " + args[0]).c_str());
      break;
    }
  state.counters["files"] = bench::kFiles;
}

void BM_Find(benchmark::State& state) { runAll(state, {onPath("find"), disk(), "-name", "*.TXT"}); }
BENCHMARK(BM_Find)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Fd(benchmark::State& state) {
  std::string fd = onPath("fdfind");
  if (fd.empty()) {
    state.SkipWithError("fdfind is not installed (Debian package fd-find): no fd column");
    return;
  }
  runAll(state, {fd, "-u", "-g", "*.TXT", disk()});
}
BENCHMARK(BM_Fd)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Tav(benchmark::State& state) {
  setenv("DOSDRIVES", ("C=" + disk()).c_str(), 1);
  runAll(state, {tavBinary(), "/b", "*.TXT"});
}
BENCHMARK(BM_Tav)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TavFuzzy(benchmark::State& state) {
  setenv("DOSDRIVES", ("C=" + disk()).c_str(), 1);
  runAll(state, {tavBinary(), "/b", "/f", "*.TXT"});
}
BENCHMARK(BM_TavFuzzy)->UseRealTime()->Unit(benchmark::kMillisecond);

// The console report, plus the time per iteration of every benchmark that ran.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // The mean of repetitions when there are any, else the single run.
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations <= 0) continue;
      bool mean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
      if (mean || (r.run_type == Run::RT_Iteration && !means.count(r.run_name.function_name)))
        seconds[r.run_name.function_name] = r.GetAdjustedRealTime();  // all in ms
      if (mean) means.insert(r.run_name.function_name);
    }
  }
  std::set<std::string> means;
  std::map<std::string, double> seconds;
};

void printRatio(const RatioReporter& r, const char* what, const char* a, const char* b, const char* target) {
  auto x = r.seconds.find(a), y = r.seconds.find(b);
  if (x == r.seconds.end() || y == r.seconds.end() || y->second <= 0) {
    std::printf("%-28s  (not measured)\n", what);
    return;
  }
  std::printf("%-28s  %5.2fx   %s\n", what, x->second / y->second, target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (access(tavBinary().c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s is missing: build the tav target first\n", tavBinary().c_str());
    return 1;
  }
  disk();  // generated once, before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios (time per run):\n");
  printRatio(reporter, "tav /b *.TXT / find", "BM_Tav", "BM_Find", "target <= 1.0x");
  printRatio(reporter, "tav /b *.TXT / fdfind", "BM_Tav", "BM_Fd", "");
  printRatio(reporter, "tav /b /f *.TXT / tav /b", "BM_TavFuzzy", "BM_Tav", "target <= 2.0x");
  benchmark::Shutdown();
  return 0;
}
