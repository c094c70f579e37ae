// Keeping the stored tree fresh on the generated drive of bench_util.h
// (32,000 directories, 300,000 files), each figure side by side with
// `find DIR -type d` and a bare `true` process start, as ratios:
// - `kiv /i NAME`, a refresh of an unchanged tree (one stamp per directory);
// - the same with 1% of the directories changed before every run (a
//   directory made in each, or removed again), which the refresh reads
//   again and walks into;
// - `kiv /l` in a directory the tree knows: what the shell's prompt hook
//   costs after every change of directory.
// The changes are undone at the end; the drive stays as generated. The two
// refresh figures again on the 1,000,101 directories of bench_big_tree's
// drive (made once under $KIV_BENCH_DIR when missing, which takes a while).
//
//   build/bench/bench_refresh     ($KIV_BENCH_RUNS rounds, default 7)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/runner.h"

namespace fs = std::filesystem;

namespace {

// `kiv /i NAME` on `drive` (whose tree file kivDriveWithTreeFile made)
// unchanged, and with every 100th directory changed before each run (a
// directory made in each, or removed again), against find -type d and
// true. The changes are undone at the end. `what` names the drive in the
// goals.
bool refreshFigures(const std::string& kiv, const std::string& drive, const std::string& name, const char* what) {
  std::vector<std::string> dirs, changed;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(drive, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory() && !it->is_symlink()) dirs.push_back(it->path().string());
  if (ec) return false;
  for (size_t i = 0; i < dirs.size(); i += 100) changed.push_back(dirs[i] + "/KIVBENCH");
  bool made = false;
  auto toggle = [&] {
    for (const std::string& d : changed) made ? (void)rmdir(d.c_str()) : (void)mkdir(d.c_str(), 0755);
    made = !made;
  };
  bench::Command find{"find DIR -type d", {{"find", drive, "-type", "d"}}};
  bench::Command none{"true", {{"true"}}};
  bench::Command refresh{"kiv /i NAME, unchanged", {{kiv, "/i", name}}};
  // The status checks on the refresh's own thread alone, for comparison.
  bench::Command alone{"kiv /i NAME, unchanged, DOSTHREADS=0", {{"env", "DOSTHREADS=0", kiv, "/i", name}}};
  std::printf("refresh of an unchanged tree (%zu directories):\n", dirs.size());
  auto same = bench::measure({refresh, find, none, alone});
  bench::goal((std::string("kiv /i unchanged / find -type d") + what).c_str(), same[0], same[1], 0.1);
  bench::goal((std::string("kiv /i unchanged / true") + what).c_str(), same[0], same[2], 0);
  bench::goal((std::string("kiv /i unchanged, one thread / find -type d") + what).c_str(), same[3], same[1], 0);

  bench::Command changing{"kiv /i NAME, 1% changed", {{kiv, "/i", name}}};
  changing.before = toggle;
  std::printf("refresh with %zu directories (1%%) changed before every run:\n", changed.size());
  auto some = bench::measure({changing, find, none});
  if (made) toggle();
  bench::goal((std::string("kiv /i 1% changed / find -type d") + what).c_str(), some[0], some[1], 0.15);
  bench::goal((std::string("kiv /i 1% changed / true") + what).c_str(), some[0], some[2], 0);
  return true;
}

}  // namespace

int main() {
  std::string kiv = bench::builtProgram("app/kiv");
  const char* drive = bench::generatedDrive();
  if (kiv.empty() || !drive) return 1;
  std::string treeDir = bench::kivDriveWithTreeFile(kiv, drive);
  if (treeDir.empty()) return 1;
  if (!refreshFigures(kiv, drive, bench::firstTreeName(treeDir), "")) return 1;

  // A known directory for the hook: the drive's first one below the root.
  std::string known = drive;
  for (const auto& e : fs::directory_iterator(drive))
    if (e.is_directory() && !e.is_symlink()) {
      known = e.path().string();
      break;
    }
  if (chdir(known.c_str()) != 0) return 1;
  bench::Command find{"find DIR -type d", {{"find", drive, "-type", "d"}}};
  bench::Command none{"true", {{"true"}}};
  bench::Command hook{"kiv /l (prompt hook, known directory)", {{kiv, "/l"}}};
  std::printf("the prompt hook in %s:\n", known.c_str());
  auto learn = bench::measure({hook, find, none});
  bench::goal("kiv /l / true", learn[0], learn[2], 0);
  bench::goal("kiv /l / find -type d", learn[0], learn[1], 0);
  const double ms = learn[0].median() * 1000;
  bench::keepGoal("goal  %-52s  %6.2f ms  goal <= 2.00 ms  %s", "kiv /l per prompt (known directory)", ms,
                  ms <= 2 ? "met" : "NOT MET");
  std::error_code ec;
  fs::remove_all(treeDir, ec);

  // The same figures on 1,000,101 directories (the drive bench_big_tree
  // uses, made once).
  std::string million = bench::millionDrive();
  if (million.empty()) return 1;
  std::string millionTrees = bench::kivDriveWithTreeFile(kiv, million.c_str());
  if (millionTrees.empty()) return 1;
  std::printf("on 1,000,101 directories:\n");
  if (!refreshFigures(kiv, million, "zlastdir", ", 1M")) return 1;
  fs::remove_all(millionTrees, ec);
  bench::printGoals();
  return 0;
}
