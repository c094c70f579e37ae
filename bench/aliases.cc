// A camera folder of 1,000,000 long names that share their alias prefix and
// extension (IMG_0000000.jpg ... IMG_0999999.jpg): far more names than the
// 46,656 aliases IMG_~???.JPG holds, so most of them take numbered aliases
// with a shorter prefix. tav lists the folder against find, whole processes
// with a warm page cache, in one run of the shared runner (bench/runner.h):
//   tav /b * | wc -l       against find DIR -type f | wc -l
// and checks once that every listed DOS name is distinct.
//
// The folder is made once under $KIV_BENCH_DIR (default /tmp) as
// kiv-bench-aliases-v1, in a temporary directory renamed into place when
// complete, and reused afterwards.
//
//   build/bench/bench_aliases        ($KIV_BENCH_RUNS rounds, default 7)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "bench/bench_util.h"
#include "bench/runner.h"

namespace {

constexpr int kNames = 1000000;

const char* cameraFolder() {
  static const std::string path =
      bench::madeOnce("kiv-bench-aliases-v1", "1,000,000 files", [](const std::string& temp) {
        if (mkdir(temp.c_str(), 0755) != 0) return false;
        char name[32];
        for (int i = 0; i < kNames; ++i) {
          std::snprintf(name, sizeof name, "/IMG_%07d.jpg", i);
          int fd = open((temp + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
          if (fd < 0) return false;
          close(fd);
        }
        return true;
      });
  return path.empty() ? nullptr : path.c_str();
}

// The lines of `tav /b *` and how many of them are distinct.
bool countNames(const std::string& tav, size_t* lines, size_t* distinct) {
  FILE* p = popen(("'" + tav + "' /b '*'").c_str(), "r");
  if (!p) return false;
  std::unordered_set<std::string> names;
  names.reserve(kNames);
  char line[512];
  *lines = 0;
  while (std::fgets(line, sizeof line, p)) {
    ++*lines;
    names.insert(line);
  }
  *distinct = names.size();
  return pclose(p) == 0;
}

}  // namespace

int main() {
  std::string tav = bench::builtProgram("finder/tav");
  const char* folder = cameraFolder();
  if (tav.empty() || !folder) return 1;
  setenv("DOSDRIVES", ("C=" + std::string(folder)).c_str(), 1);
  unsetenv("tav");
  unsetenv("TAV");
  if (chdir(folder) != 0) return 1;

  size_t lines = 0, distinct = 0;
  if (!countNames(tav, &lines, &distinct)) return 1;
  std::printf("tav /b * lists %zu names, %zu of them distinct (%d files)\n", lines, distinct, kNames);

  std::printf("a folder of %d IMG_nnnnnnn.jpg names into a pipe:\n", kNames);
  auto b = bench::measure({{"tav /b * | wc -l", {{tav, "/b", "*"}, {"wc", "-l"}}},
                           {"find DIR -type f | wc -l", {{"find", folder, "-type", "f"}, {"wc", "-l"}}}});
  bench::goal("camera folder: tav /b * / find -type f", b[0], b[1], 2.0);
  bench::printGoals();
  return distinct == static_cast<size_t>(kNames) && lines == distinct ? 0 : 1;
}
