// The tree on its own: the in-memory passes on a full node array (32,768
// nodes: the line layout, rendering every line as the print command does,
// one search that matches only the last node), then, on the generated drive
// of about 32,000 directories (bench_util.h), a full DirTree::build, saving
// and loading its tree file and one search over all nodes, beside
// `find DIR -type d` in the same run. Each drive run uses a fresh platform
// (no listing cached) and reports the best of several runs.
//
//   build-tree/bench/bench_tree [google-benchmark flags] [runs]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_util.h"
#include "platform/posix_platform.h"
#include "tree/dir_tree.h"

namespace {

constexpr int kNodes = 32768;

// Root, then 16 directories of 64 with up to 32 leaves each, cut at kNodes;
// the last node is named ZLAST. Flags from one backward pass: a node is a
// last child when no node of its depth follows before a shallower one.
DirTree* fullTree() {
  DirTree* tree = DirTree::create();
  tree->resetToRoot("C:");
  static int depth[kNodes];
  static char names[kNodes][13];
  int n = 0;
  depth[n] = 0;
  std::strcpy(names[n++], "C:");
  for (int a = 0; n < kNodes; ++a) {
    depth[n] = 1;
    std::snprintf(names[n++], 13, "DIR%02d", a % 100);
    for (int b = 0; b < 64 && n < kNodes; ++b) {
      depth[n] = 2;
      std::snprintf(names[n++], 13, "SUB%02d.%d", b % 100, a % 10);
      for (int c = 0; c < 32 && n < kNodes; ++c) {
        depth[n] = 3;
        std::snprintf(names[n++], 13, "LEAF%04d", c % 10000);
      }
    }
  }
  std::strcpy(names[kNodes - 1], "ZLAST");
  bool open[64] = {};
  for (int i = kNodes - 1; i >= 0; --i) {
    DirNode x{};
    std::memcpy(x.name, names[i], std::strlen(names[i]));
    int d = depth[i];
    x.setDepth(d);
    x.setFirstChild(i == 0 || d > depth[i - 1]);
    x.setLastChild(!open[d]);
    open[d] = true;
    for (int k = d + 1; k < 64; ++k) open[k] = false;
    tree->nodes->put(static_cast<uint32_t>(i), &x);
    uint16_t w = static_cast<uint16_t>(std::strlen(names[i]));
    if (tree->nameWidth[d] < w) tree->nameWidth[d] = w;
  }
  tree->relayout();
  return tree;
}

void BM_LayoutLines(benchmark::State& state) {
  DirTree* tree = fullTree();
  for (auto _ : state) {
    tree->layoutLines();
    benchmark::DoNotOptimize(tree->lineCount);
  }
  state.counters["lines"] = tree->lineCount;
  state.SetItemsProcessed(state.iterations() * kNodes);
  DirTree::destroy(tree);
}
BENCHMARK(BM_LayoutLines)->Unit(benchmark::kMicrosecond);

void BM_RenderEveryLine(benchmark::State& state) {
  DirTree* tree = fullTree();
  for (auto _ : state)
    for (uint32_t line = 0; line < tree->lineCount; ++line) benchmark::DoNotOptimize(tree->renderLine(line, 255));
  state.SetItemsProcessed(state.iterations() * tree->lineCount);
  DirTree::destroy(tree);
}
BENCHMARK(BM_RenderEveryLine)->Unit(benchmark::kMicrosecond);

void BM_SearchAllNodes(benchmark::State& state) {
  DirTree* tree = fullTree();
  for (auto _ : state) {
    char pattern[] = "ZLAST";
    if (tree->search(pattern, 0, false) != kNodes - 1) state.SkipWithError("wrong match");
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  DirTree::destroy(tree);
}
BENCHMARK(BM_SearchAllNodes)->Unit(benchmark::kMicrosecond);

double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double runFindDirectories(const char* dir) {
  double took = 0;
  return bench::runProgram({"find", dir, "-type", "d"}, &took) == 0 ? took : -1;
}

// A name whose search answers with its own node, as near the end as possible:
// every node before it is composed and tested first.
std::string lateName(DirTree* tree, int32_t* index) {
  for (int i = tree->count() - 1; i > 0 && i > tree->count() - 500; --i) {
    std::string name = tree->node(static_cast<int32_t>(i))->name;
    std::string pattern = name;
    if (tree->search(pattern.data(), 0, false) == i) {
      *index = static_cast<int32_t>(i);
      return name;
    }
  }
  *index = -1;
  return "";
}

struct Best {
  double value = 1e9;
  void take(double v) {
    if (v >= 0 && v < value) value = v;
  }
};

int driveRuns(int runs) {
  const char* drive = bench::generatedDrive();
  if (!drive) return 1;
  char tmpl[] = "/tmp/kiv-bench-treefile-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string files = tmpl;
  // The tree file goes to drive T, so the generated drive stays as it is.
  setenv("DOSDRIVES", ("C=" + std::string(drive) + ";T=" + files).c_str(), 1);
  Best find, build, save, load, search;
  int nodes = 0;
  int32_t late = -1;
  std::string name;
  for (int run = 0; run < runs; ++run) {
    runFindDirectories(drive);  // the same warm caches for both
    find.take(runFindDirectories(drive));
    std::unique_ptr<Platform> posix = makePosixPlatform();
    Platform* previous = setPlatform(posix.get());
    DirTree* tree = DirTree::create();
    tree->sharedFileName = 1;
    double t0 = seconds();
    bool built = tree->build('C', "C:\\");
    double t1 = seconds();
    bool saved = tree->save('C', "T:\\");
    double t2 = seconds();
    DirTree* read = DirTree::create();
    read->sharedFileName = 1;
    double t3 = seconds();
    bool loaded = read->load('C', "T:\\");
    double t4 = seconds();
    if (name.empty()) name = lateName(read, &late);
    std::string pattern = name;
    double t5 = seconds();
    int32_t found = read->search(pattern.data(), 0, false);
    double t6 = seconds();
    if (!built || !saved || !loaded || found != late || read->count() != tree->count()) {
      std::fprintf(stderr, "drive run failed: build %d save %d load %d search %d\n", built, saved, loaded, found);
      return 1;
    }
    nodes = tree->count();
    build.take(t1 - t0);
    save.take(t2 - t1);
    load.take(t4 - t3);
    search.take(t6 - t5);
    DirTree::destroy(read);
    DirTree::destroy(tree);
    setPlatform(previous);
  }
  std::error_code ec;
  std::filesystem::remove_all(files, ec);
  std::printf("\ngenerated drive %s: %d nodes, best of %d runs\n", drive, nodes, runs);
  std::printf("  find -type d      %9.2f ms\n", find.value * 1e3);
  std::printf("  DirTree::build    %9.2f ms\n", build.value * 1e3);
  std::printf("  DirTree::save     %9.2f ms\n", save.value * 1e3);
  std::printf("  DirTree::load     %9.2f ms\n", load.value * 1e3);
  std::printf("  DirTree::search   %9.2f ms   (\"%s\" matches node %d)\n", search.value * 1e3, name.c_str(), late);
  std::printf("  build + save / find            %6.2f x   (target <= 0.8)\n", (build.value + save.value) / find.value);
  std::printf("  (load + search) / build        %6.2f %%   (target < 1)\n",
              100 * (load.value + search.value) / build.value);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return driveRuns(argc > 1 ? std::atoi(argv[1]) : 5);
}
