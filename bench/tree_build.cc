// Building a drive's tree from a walk over 32,000 host directories (20 x 39 x
// 40 in three levels, one file in each leaf), against `find -type d` over the
// same directories. The page cache is warm for both: every run walks the
// same tree. per_dir is the time per directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/posix_platform.h"
#include "tree/dir_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDirectories = 20 + 20 * 39 + 20 * 39 * 40;  // 32,000

const fs::path& disk() {
  static fs::path root = [] {
    char tmpl[] = "/tmp/kiv-bench-tree-XXXXXX";
    fs::path p = mkdtemp(tmpl);
    char name[64];
    for (int a = 0; a < 20; ++a)
      for (int b = 0; b < 39; ++b)
        for (int c = 0; c < 40; ++c) {
          std::snprintf(name, sizeof name, "dir%02d/sub%02d/leaf%02d", a, b, c);
          fs::create_directories(p / name);
          std::ofstream(p / name / "file.txt") << "x";
        }
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(root, ec);
    });
    return p;
  }();
  return root;
}

void perDirectory(benchmark::State& state) {
  state.counters["per_dir"] =
      benchmark::Counter(kDirectories, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TreeBuild(benchmark::State& state) {
  setenv("DOSDRIVES", ("C=" + disk().string()).c_str(), 1);
  std::unique_ptr<Platform> posix = makePosixPlatform();
  Platform* previous = setPlatform(posix.get());
  DirTree* tree = DirTree::create();
  tree->sortMode = static_cast<uint16_t>(state.range(0));
  for (auto _ : state) {
    tree->build('C', "C:\\");
    if (tree->count() != kDirectories + 1) state.SkipWithError("wrong node count");
  }
  DirTree::destroy(tree);
  setPlatform(previous);
  perDirectory(state);
}
BENCHMARK(BM_TreeBuild)->ArgName("sorted")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FindTypeD(benchmark::State& state) {
  std::string command = "find '" + disk().string() + "' -type d > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
  perDirectory(state);
}
BENCHMARK(BM_FindTypeD)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
