// Keeping the stored tree fresh on the generated drive of bench_util.h
// (32,000 directories, 300,000 files), each figure side by side with
// `find DIR -type d` and a bare `true` process start, as ratios:
// - `kiv /i NAME`, a refresh of an unchanged tree (one stamp per directory);
// - the same with 1% of the directories changed before every run (a
//   directory made in each, or removed again), which the refresh reads
//   again and walks into;
// - `kiv /l` in a directory the tree knows: what the shell's prompt hook
//   costs after every change of directory.
// The changes are undone at the end; the drive stays as generated. The
// 1,000,000-directory figure is not made here: generating such a drive takes
// longer than a benchmark run should.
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

int main() {
  std::string kiv = bench::builtProgram("app/kiv");
  const char* drive = bench::generatedDrive();
  if (kiv.empty() || !drive) return 1;
  std::string treeDir = bench::kivDriveWithTreeFile(kiv, drive);
  if (treeDir.empty()) return 1;
  std::string name = bench::firstTreeName(treeDir);

  // Every 100th directory: 1% of the drive.
  std::vector<std::string> dirs, changed;
  for (auto it = fs::recursive_directory_iterator(drive); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_directory() && !it->is_symlink()) dirs.push_back(it->path().string());
  for (size_t i = 0; i < dirs.size(); i += 100) changed.push_back(dirs[i] + "/KIVBENCH");
  bool made = false;
  auto toggle = [&] {
    for (const std::string& d : changed) made ? (void)rmdir(d.c_str()) : (void)mkdir(d.c_str(), 0755);
    made = !made;
  };
  // A known directory for the hook: the drive's first one below the root.
  std::string known = dirs.empty() ? drive : dirs.front();

  bench::Command find{"find DIR -type d", {{"find", drive, "-type", "d"}}};
  bench::Command none{"true", {{"true"}}};
  bench::Command refresh{"kiv /i NAME, unchanged", {{kiv, "/i", name}}};
  std::printf("refresh of an unchanged tree (%zu directories):\n", dirs.size());
  auto same = bench::measure({refresh, find, none});
  bench::goal("kiv /i unchanged / find -type d", same[0], same[1], 0.1);
  bench::goal("kiv /i unchanged / true", same[0], same[2], 0);

  bench::Command changing{"kiv /i NAME, 1% changed", {{kiv, "/i", name}}};
  changing.before = toggle;
  std::printf("refresh with %zu directories (1%%) changed before every run:\n", changed.size());
  auto some = bench::measure({changing, find, none});
  if (made) toggle();
  bench::goal("kiv /i 1% changed / find -type d", some[0], some[1], 0.15);
  bench::goal("kiv /i 1% changed / true", some[0], some[2], 0);

  if (chdir(known.c_str()) != 0) return 1;
  bench::Command hook{"kiv /l (prompt hook, known directory)", {{kiv, "/l"}}};
  std::printf("the prompt hook in %s:\n", known.c_str());
  auto learn = bench::measure({hook, find, none});
  bench::goal("kiv /l / true", learn[0], learn[2], 0);
  bench::goal("kiv /l / find -type d", learn[0], learn[1], 0);
  const double ms = learn[0].median() * 1000;
  bench::keepGoal("goal  %-52s  %6.2f ms  goal <= 2.00 ms  %s", "kiv /l per prompt (known directory)", ms,
                  ms <= 2 ? "met" : "NOT MET");
  bench::printGoals();
  std::error_code ec;
  fs::remove_all(treeDir, ec);
  return 0;
}
