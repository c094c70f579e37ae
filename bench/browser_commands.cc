// The browser's walking commands on an in-memory drive of 8,421 directories
// (20 x 20 x 20 in three levels, one file in each leaf): F8 on the root
// (every directory looked up and re-inserted into the full tree), F7 on a
// directory of 20 subdirectories, and F10 on the root (every file counted).
// The screen is a kit that draws into nothing, so the figures are the
// commands' own work. per_dir / per_file are the times per entry.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/app_state.h"
#include "bench/null_kit.h"
#include "browser/browser.h"
#include "browser/rescan.h"
#include "browser/tree_view.h"
#include "kit/kit_window.h"
#include "platform/memory_platform.h"

namespace {

constexpr int kDirectories = 20 + 20 * 20 + 20 * 20 * 20 + 1;  // with the root

struct Browser8421 {
  MemoryPlatform mp;
  NullKit kit;
  AppState* app = nullptr;
  KitWindow* window = nullptr;

  Browser8421() {
    mp.addDrive('C');
    char path[64];
    for (int a = 0; a < 20; ++a)
      for (int b = 0; b < 20; ++b)
        for (int c = 0; c < 20; ++c) {
          std::snprintf(path, sizeof path, "C:\\A%02d\\B%02d\\C%02d\\FILE.TXT", a, b, c);
          mp.addFile(path, 1000);
        }
    setPlatform(&mp);
    setKit(&kit);
    kit.open();
    app = AppState::create();
    app->selectDrive('C', true);
    chooseColours(app, false);
    window = KitWindow::create(&kit, 0, 1, 80, 23, TreeView::onEvent, app, "dtwin");
    app->tree->progress = scanProgress;
    app->tree->progressOn = 1;
    TreeView::setCurrent(app, 0);
    window->show();
  }
  ~Browser8421() {
    KitWindow::destroy(window);
    app->tree->modified = 0;
    AppState::destroy(app);
    kit.close();
  }
};

Browser8421& browser() {
  static Browser8421 b;
  return b;
}

void BM_F8OnTheRoot(benchmark::State& state) {
  Browser8421& b = browser();
  for (auto _ : state) {
    TreeView::setCurrent(b.app, 0);
    Browser::handleKey(b.window, keyF8);
  }
  if (b.app->tree->count() != kDirectories) state.SkipWithError("the tree lost directories");
  state.counters["per_dir"] =
      benchmark::Counter(kDirectories, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_F8OnTheRoot)->Unit(benchmark::kMillisecond);

void BM_F7OnADirectory(benchmark::State& state) {
  Browser8421& b = browser();
  for (auto _ : state) {
    TreeView::setCurrent(b.app, 1);  // A00 with its 20 subdirectories
    Browser::handleKey(b.window, keyF7);
  }
  state.counters["per_dir"] =
      benchmark::Counter(20, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_F7OnADirectory)->Unit(benchmark::kMicrosecond);

void BM_F10OnTheRoot(benchmark::State& state) {
  Browser8421& b = browser();
  for (auto _ : state) {
    TreeView::setCurrent(b.app, 0);
    Browser::handleKey(b.window, keyF10);
  }
  state.counters["per_file"] =
      benchmark::Counter(8000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_F10OnTheRoot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
