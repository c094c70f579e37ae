// The tree's in-memory passes on a full node array (32,768 nodes): the line
// layout, rendering every line as the print command does, and one search
// that matches only the last node.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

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
    tree->nodes->put(static_cast<uint16_t>(i), &x);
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
    for (uint16_t line = 0; line < tree->lineCount; ++line) benchmark::DoNotOptimize(tree->renderLine(line, 255));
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

}  // namespace

BENCHMARK_MAIN();
