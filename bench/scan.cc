// Scanning the generated drive of bench_util.h (32,000 directories, 300,000
// files) into its tree file, `kiv /r NAME` as a whole process, against
// `find DIR -type d`: with a warm cache, with a cold one (the caches dropped
// before every run of both, where that is allowed), and both again on two
// cores (taskset -c $KIV_BENCH_TWO_CORES, default 0,1: two processors that
// nothing else is pinned to); against the same scan with no thread reading
// ahead (DOSTHREADS=0), and cold against `fdfind -t d` as well. Also the
// scan's peak memory, there and on a drive of the same directories with
// 1,200,000 files.
//
//   build/bench/bench_scan        ($KIV_BENCH_RUNS rounds, default 7)
//   KIV_BENCH_TWO_CORES=4,5 build/bench/bench_scan
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_util.h"
#include "bench/runner.h"

namespace fs = std::filesystem;

namespace {

bench::Args onCores(const char* cores, bench::Args args) {
  if (!cores) return args;
  args.insert(args.begin(), {"taskset", "-c", cores});
  return args;
}

void compare(const std::string& kiv, const char* drive, const std::string& name, const char* cores) {
  std::string where = cores ? std::string(", cores ") + cores : std::string();
  bench::Command scan{"kiv /r NAME" + where, {onCores(cores, {kiv, "/r", name})}};
  // The same scan with no thread reading ahead: what threads gain or cost.
  bench::Command oneThread{"kiv /r NAME, one thread" + where,
                           {onCores(cores, {"env", "DOSTHREADS=0", kiv, "/r", name})}};
  bench::Command find{"find DIR -type d" + where, {onCores(cores, {"find", drive, "-type", "d"})}};
  const std::string fd = bench::onPath("fdfind").empty() ? bench::onPath("fd") : bench::onPath("fdfind");
  std::printf("warm cache%s:\n", where.c_str());
  auto warm = bench::measure({scan, find, oneThread});
  bench::goal(("kiv /r / find -type d, warm" + where).c_str(), warm[0], warm[1], 0.7);
  // On a warm disk the default scan reads nothing ahead and does what the
  // one-thread scan does, call for call; the goal that it is never slower is
  // the two cores' one. With all cores the ratio is shown without a goal: it
  // compares two runs of the same work and only shows the noise.
  bench::goal(("kiv /r / kiv /r one thread, warm" + where).c_str(), warm[0], warm[2], cores ? 1.0 : 0);
  if (!cores) bench::memoryGoal("kiv /r peak memory", warm[0], 8.0);
  if (!bench::dropCaches()) {
    bench::keepGoal("goal  %-52s  not measured: the caches cannot be dropped here (needs root)",
                    ("kiv /r / find -type d, cold" + where).c_str());
    return;
  }
  std::printf("cold cache%s (caches dropped before every run):\n", where.c_str());
  std::vector<bench::Command> commands = {scan, find, oneThread};
  if (!fd.empty()) commands.push_back({"fdfind -t d" + where, {onCores(cores, {fd, "-t", "d", ".", drive})}});
  for (bench::Command& c : commands) c.before = [] { bench::dropCaches(); };
  auto cold = bench::measure(commands);
  bench::goal(("kiv /r / find -type d, cold" + where).c_str(), cold[0], cold[1], 0.3);
  bench::goal(("kiv /r / kiv /r one thread, cold" + where).c_str(), cold[0], cold[2], 1.0);
  if (cold.size() > 3) bench::goal(("kiv /r / fdfind -t d, cold" + where).c_str(), cold[0], cold[3], 0);
}

}  // namespace

int main() {
  std::string kiv = bench::builtProgram("app/kiv");
  const char* drive = bench::generatedDrive();
  if (kiv.empty() || !drive) return 1;
  std::string treeText = bench::kivDriveWithTreeFile(kiv, drive);
  if (treeText.empty()) return 1;
  fs::path treeDir = treeText;
  std::string name = bench::firstTreeName(treeText);
  if (name.empty()) {
    std::fprintf(stderr, "no tree file was written in %s\n", treeDir.c_str());
    return 1;
  }
  compare(kiv, drive, name, nullptr);
  const char* pair = std::getenv("KIV_BENCH_TWO_CORES");
  if (!pair || !*pair) pair = "0,1";
  if (!bench::onPath("taskset").empty() && sysconf(_SC_NPROCESSORS_ONLN) > 2) compare(kiv, drive, name, pair);
  std::error_code ec;
  fs::remove_all(treeDir, ec);
  // Memory grows with the depth of the tree, not with its files.
  if (const char* many = bench::manyFilesDrive()) {
    std::string manyTree = bench::kivDriveWithTreeFile(kiv, many);
    std::string manyName = manyTree.empty() ? "" : bench::firstTreeName(manyTree);
    if (!manyName.empty()) {
      std::printf("1,200,000 files, warm cache:\n");
      auto m = bench::measure(
          {{"kiv /r NAME", {{kiv, "/r", manyName}}}, {"find DIR -type d", {{"find", many, "-type", "d"}}}});
      bench::goal("kiv /r / find -type d, 1,200,000 files", m[0], m[1], 0);
      bench::memoryGoal("kiv /r peak memory, 1,200,000 files", m[0], 12.0);
    }
    if (!manyTree.empty()) fs::remove_all(manyTree, ec);
  }
  bench::printGoals();
  return 0;
}
