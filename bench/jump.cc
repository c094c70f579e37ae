// `kiv NAME` as a whole process against a full `find DIR -type d -name
// 'NAME*'` on the same generated drive of 32,000 directories (bench_util.h).
// kiv reads an existing tree file (made by one scan before the timing, kept
// outside the drive with /drv) and jumps to a directory whose name matches
// late in the tree, so the search runs over nearly the whole tree. At the
// end the ratio of the two times and kiv's peak memory (the largest maximum
// resident set of its jump runs, from wait4) are printed.
//
// kiv is the program built beside this benchmark (<build>/app/kiv, or
// $KIV_BINARY_DIR/app/kiv).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace fs = std::filesystem;

namespace {

std::string kivBinary() {
  if (const char* dir = std::getenv("KIV_BINARY_DIR")) return std::string(dir) + "/app/kiv";
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "app" / "kiv").string();
}

// The tree file lives on drive T, outside the shared generated drive C.
const fs::path& treeFileDir() {
  static fs::path dir = [] {
    char tmpl[] = "/tmp/kiv-jump-bench-XXXXXX";
    return fs::path(mkdtemp(tmpl));
  }();
  return dir;
}

long kivPeakKb = 0;  // the largest ru_maxrss of a kiv jump run

int run(const std::vector<std::string>& args, long* peakKb = nullptr) {
  return bench::runProgram(args, nullptr, peakKb);
}

// Scans the drive once into its tree file, then picks the name to jump to:
// the latest node in tree order whose name no earlier node's name begins
// with, so that the search finds it only near the end. Its position is
// reported in `position`.
std::string lateName(int* position, int* nodes) {
  run({kivBinary(), "/r", "?NO-SUCH-NAME?"});
  std::ifstream in(treeFileDir() / "DIRTREEC.KIV", std::ios::binary);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '%' && line.size() > 2) names.push_back(line.substr(2));
  *nodes = static_cast<int>(names.size());
  for (int i = static_cast<int>(names.size()) - 1; i > 0; --i) {
    bool clash = false;
    for (int k = 0; k < i && !clash; ++k) clash = names[k].compare(0, names[i].size(), names[i]) == 0;
    if (!clash) {
      *position = i;
      return names[i];
    }
  }
  return "";
}

std::string jumpName;

void BM_KivJump(benchmark::State& state) {
  for (auto _ : state) {
    long peak = 0;
    if (run({kivBinary(), jumpName}, &peak) != 0) {
      state.SkipWithError("kiv found no match");
      break;
    }
    if (peak > kivPeakKb) kivPeakKb = peak;
  }
}
BENCHMARK(BM_KivJump)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FindDirectories(benchmark::State& state) {
  for (auto _ : state)
    if (run({"/usr/bin/find", bench::generatedDrive(), "-type", "d", "-name", jumpName + "*"}) != 0) {
      state.SkipWithError("find failed");
      break;
    }
}
BENCHMARK(BM_FindDirectories)->UseRealTime()->Unit(benchmark::kMillisecond);

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  TimeReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds[r.run_name.function_name] = r.real_accumulated_time / static_cast<double>(r.iterations);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (access(kivBinary().c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s is missing: build the kiv target first\n", kivBinary().c_str());
    return 1;
  }
  const char* drive = bench::generatedDrive();
  if (!drive) return 1;
  struct RemoveTreeFileDir {
    ~RemoveTreeFileDir() {
      std::error_code ec;
      fs::remove_all(treeFileDir(), ec);
    }
  } removeTreeFileDir;
  setenv("DOSDRIVES", ("C=" + std::string(drive) + ";T=" + treeFileDir().string()).c_str(), 1);
  setenv("KIV", "/drv c, t:\\", 1);
  unsetenv("kiv");
  unsetenv("KIV_CWD_FILE");
  if (chdir(drive) != 0) return 1;
  int position = 0, nodes = 0;
  jumpName = lateName(&position, &nodes);
  if (jumpName.empty()) {
    std::fprintf(stderr, "no tree file was written in %s\n", treeFileDir().c_str());
    return 1;
  }
  std::printf("tree file: %d directories; kiv %s matches node %d\n", nodes, jumpName.c_str(), position);
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto kiv = reporter.seconds.find("BM_KivJump"), find = reporter.seconds.find("BM_FindDirectories");
  if (kiv != reporter.seconds.end() && find != reporter.seconds.end() && find->second > 0)
    std::printf("\nkiv NAME / find -type d -name 'NAME*'   %6.2f%%   target <= 1%%\n",
                100.0 * kiv->second / find->second);
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  std::printf("kiv peak memory (largest ru_maxrss of a jump)  %.2f MB   target <= 5 MB\n", kivPeakKb / 1024.0);
  std::printf("largest ru_maxrss of any child (RUSAGE_CHILDREN, scan and find included)  %.2f MB\n",
              children.ru_maxrss / 1024.0);
  benchmark::Shutdown();
  return 0;
}
