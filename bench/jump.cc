// `kiv NAME` as a whole process on the generated drive of 32,000 directories
// (bench_util.h), against the least a jump must do: read its tree file, as
// `grep -c NAME` over that file does. Also against a search of the disk,
// `find DIR -type d -name 'NAME*'`. kiv reads a tree file made by one scan
// before the timing (kept outside the drive with /drv) and jumps to a
// directory whose name matches late in the tree, so the search runs over
// nearly the whole tree. Warm cache, then cold (the caches dropped before
// every run of both sides, where that is allowed; there the program as
// installed, stripped, and the build's own), and kiv's peak memory.
//
//   build/bench/bench_jump        ($KIV_BENCH_RUNS rounds, default 7)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/runner.h"

namespace fs = std::filesystem;

namespace {

// The latest node in tree order whose name no earlier node's name begins
// with, so that the search finds it only near the end.
std::string lateName(const fs::path& treeFile, int* position, int* nodes) {
  std::ifstream in(treeFile, std::ios::binary);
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

}  // namespace

int main() {
  std::string kiv = bench::builtProgram("app/kiv");
  const char* drive = bench::generatedDrive();
  if (kiv.empty() || !drive) return 1;
  std::string treeText = bench::kivDriveWithTreeFile(kiv, drive);
  if (treeText.empty()) return 1;
  fs::path treeDir = treeText;
  fs::path treeFile = treeDir / "DIRTREEC.KIV";
  int position = 0, nodes = 0;
  std::string name = lateName(treeFile, &position, &nodes);
  if (name.empty()) {
    std::fprintf(stderr, "no tree file was written in %s\n", treeDir.c_str());
    return 1;
  }
  std::printf("tree file: %d directories, %ju bytes; kiv %s matches node %d\n", nodes,
              static_cast<uintmax_t>(fs::file_size(treeFile)), name.c_str(), position);

  bench::Command jump{"kiv NAME", {{kiv, name}}};
  bench::Command grep{"grep -c NAME tree-file", {{"grep", "-c", name, treeFile.string()}}};
  bench::Command find{"find DIR -type d -name 'NAME*'", {{"find", drive, "-type", "d", "-name", name + "*"}}};
  std::printf("warm cache:\n");
  auto warm = bench::measure({jump, grep, find});
  bench::goal("kiv NAME / grep -c NAME tree-file", warm[0], warm[1], 1.3);
  bench::memoryGoal("kiv NAME peak memory", warm[0], 4.0);
  bench::goal("kiv NAME / find -type d -name 'NAME*'", warm[0], warm[2], 0);

  if (bench::dropCaches()) {
    // From a cold cache the program file itself is read too: the build's
    // carries its debug information, the installed one (the package strips
    // it) does not, so the goal is that of the program as installed; the
    // build's own is shown beside it.
    std::string stripped = treeDir / "kiv-stripped";
    bool haveStripped = !bench::onPath("strip").empty() &&
                        bench::runPipeline({{"strip", "-o", stripped, kiv}}, "/dev/null", nullptr, nullptr) == 0;
    std::printf("cold cache (caches dropped before every run):\n");
    bench::Command installed{"kiv NAME, stripped as installed", {{stripped, name}}};
    jump.before = grep.before = installed.before = [] { bench::dropCaches(); };
    std::vector<bench::Command> commands = {jump, grep};
    if (haveStripped) commands.insert(commands.begin(), installed);
    auto cold = bench::measure(commands);
    bench::goal("kiv NAME / grep -c NAME tree-file, cold cache", cold[0], cold[haveStripped ? 2 : 1], 1.2);
    if (haveStripped) bench::goal("kiv NAME (the build's, with debug information) / grep, cold", cold[1], cold[2], 0);
  } else {
    bench::keepGoal("goal  %-52s  not measured: the caches cannot be dropped here (needs root)",
                    "kiv NAME / grep -c NAME tree-file, cold cache");
  }
  std::error_code ec;
  fs::remove_all(treeDir, ec);
  bench::printGoals();
  return 0;
}
