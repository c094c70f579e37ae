// tav against find (and fd, Debian's fdfind, where installed) over the
// generated drive of bench_util.h (32,000 directories, 300,000 files), all
// whole processes with a warm page cache, each pair in one run of the shared
// runner (bench/runner.h):
//   tav /b *.TXT           against find DIR -name '*.TXT' and fdfind
//   tav /b /l *.TXT        against find DIR -name '*.TXT' -printf '%s %p\n'
//   tav /b * | wc -l       against find DIR -type f | wc -l
//   tav /b /f *.TXT        against tav /b *.TXT (the cost of the ranking)
// and tav's peak memory over the whole drive, and over a drive of the same
// directories with 1,200,000 files.
//
//   build/bench/bench_tav        ($KIV_BENCH_RUNS rounds, default 7)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_util.h"
#include "bench/runner.h"

int main() {
  std::string tav = bench::builtProgram("finder/tav");
  const char* drive = bench::generatedDrive();
  if (tav.empty() || !drive) return 1;
  setenv("DOSDRIVES", ("C=" + std::string(drive)).c_str(), 1);
  unsetenv("tav");
  unsetenv("TAV");
  if (chdir(drive) != 0) return 1;
  std::string fd = bench::onPath("fdfind");

  std::printf("tav /b *.TXT:\n");
  std::vector<bench::Command> plain = {{"tav /b *.TXT", {{tav, "/b", "*.TXT"}}},
                                       {"find DIR -name '*.TXT'", {{"find", drive, "-name", "*.TXT"}}}};
  if (!fd.empty()) plain.push_back({"fdfind -u -g '*.TXT' DIR", {{fd, "-u", "-g", "*.TXT", drive}}});
  auto p = bench::measure(plain);
  bench::goal("tav /b *.TXT / find -name '*.TXT'", p[0], p[1], 0);
  if (!fd.empty())
    bench::goal("tav /b *.TXT / fdfind -g '*.TXT'", p[0], p[2], 0);
  else
    bench::keepGoal("goal  %-52s  not measured: fdfind is not installed", "tav /b *.TXT / fdfind -g '*.TXT'");

  std::printf("tav /l: lengths of what is listed:\n");
  auto l = bench::measure(
      {{"tav /b /l *.TXT", {{tav, "/b", "/l", "*.TXT"}}},
       {"find DIR -name '*.TXT' -printf '%s %p\\n'", {{"find", drive, "-name", "*.TXT", "-printf", "%s %p\n"}}}});
  bench::goal("tav /b /l *.TXT / find -name -printf '%s %p\\n'", l[0], l[1], 1.0);

  std::printf("every file into a pipe:\n");
  auto b = bench::measure({{"tav /b * | wc -l", {{tav, "/b", "*"}, {"wc", "-l"}}},
                           {"find DIR -type f | wc -l", {{"find", drive, "-type", "f"}, {"wc", "-l"}}}});
  bench::goal("tav /b * | wc -l / find -type f | wc -l", b[0], b[1], 1.0);
  bench::memoryGoal("tav /b * peak memory", b[0], 8.0);

  // Memory grows with the depth of the tree, not with its files.
  if (const char* many = bench::manyFilesDrive()) {
    setenv("DOSDRIVES", ("C=" + std::string(many)).c_str(), 1);
    if (chdir(many) == 0) {
      std::printf("every file into a pipe, 1,200,000 files:\n");
      auto m = bench::measure({{"tav /b * | wc -l", {{tav, "/b", "*"}, {"wc", "-l"}}},
                               {"find DIR -type f | wc -l", {{"find", many, "-type", "f"}, {"wc", "-l"}}}});
      bench::goal("tav /b * | wc -l / find -type f | wc -l, 1,200,000 files", m[0], m[1], 0);
      bench::memoryGoal("tav /b * peak memory, 1,200,000 files", m[0], 12.0);
    }
    setenv("DOSDRIVES", ("C=" + std::string(drive)).c_str(), 1);
    if (chdir(drive) != 0) return 1;
  }

  std::printf("fuzzy ranking:\n");
  auto f =
      bench::measure({{"tav /b /f *.TXT", {{tav, "/b", "/f", "*.TXT"}}}, {"tav /b *.TXT", {{tav, "/b", "*.TXT"}}}});
  bench::goal("tav /b /f *.TXT / tav /b *.TXT", f[0], f[1], 2.0);
  bench::printGoals();
  return 0;
}
