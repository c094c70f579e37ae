// kiv on a drive of 1,000,101 directories (100 x 100 x 99 and one more at the
// end), generated once under $KIV_BENCH_DIR (default /tmp), against its
// peers: the jump `kiv zlastdir` to the unique name at the end of the tree
// file against `grep -c ZLASTDIR` over that file (reading it once is the
// least a jump can do) and its peak memory against the file's size; the full
// scan with its save, `kiv /r NAME`, against `find DIR -type d`. Warm cache.
// Also makes the 100,000-wide directory for the browser's F7 figure.
//
//   build/bench/bench_big_tree    ($KIV_BENCH_RUNS rounds, default 7)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "bench/runner.h"

namespace fs = std::filesystem;

namespace {

// `parent`/NAME for NAME = prefix + 0 ... count - 1 (two or three digits).
bool makeNumbered(int parent, const char* prefix, int count, int digits) {
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "%s%0*d", prefix, digits, i);
    if (mkdirat(parent, name, 0755) != 0) return false;
  }
  return true;
}

bool generateMillion(const std::string& root) {
  if (mkdir(root.c_str(), 0755) != 0) return false;
  int top = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  if (top < 0 || !makeNumbered(top, "a", 100, 2)) return false;
  char name[32];
  for (int a = 0; a < 100; ++a) {
    std::snprintf(name, sizeof name, "a%02d", a);
    int da = openat(top, name, O_RDONLY | O_DIRECTORY);
    if (da < 0 || !makeNumbered(da, "b", 100, 2)) return false;
    for (int b = 0; b < 100; ++b) {
      std::snprintf(name, sizeof name, "b%02d", b);
      int db = openat(da, name, O_RDONLY | O_DIRECTORY);
      bool ok = db >= 0 && makeNumbered(db, "c", 99, 2);
      if (ok && a == 99 && b == 99) ok = mkdirat(db, "c98/zlastdir", 0755) == 0;
      if (db >= 0) close(db);
      if (!ok) return false;
    }
    close(da);
  }
  close(top);
  return true;
}

bool generateWide(const std::string& root) {
  if (mkdir(root.c_str(), 0755) != 0 || mkdir((root + "/wide").c_str(), 0755) != 0) return false;
  int fd = open((root + "/wide").c_str(), O_RDONLY | O_DIRECTORY);
  bool ok = fd >= 0 && makeNumbered(fd, "w", 100000, 6);
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace

int main() {
  std::string kiv = bench::builtProgram("app/kiv");
  if (kiv.empty()) return 1;
  std::string drive = bench::madeOnce("kiv-bench-million-v1", "1,000,101 directories", generateMillion);
  std::string wide = bench::madeOnce("kiv-bench-wide-v1", "a directory of 100,000 directories", generateWide);
  if (drive.empty() || wide.empty()) return 1;
  std::string treeText = bench::kivDriveWithTreeFile(kiv, drive.c_str());
  if (treeText.empty()) return 1;
  fs::path treeDir = treeText, treeFile = treeDir / "DIRTREEC.KIV";
  std::error_code ec;
  const double fileMb = static_cast<double>(fs::file_size(treeFile, ec)) / (1024.0 * 1024.0);
  std::printf("tree file: %.1f MB\n", fileMb);

  std::printf("jump to the last directory, warm cache:\n");
  bench::Command jump{"kiv zlastdir", {{kiv, "zlastdir"}}};
  bench::Command grep{"grep -c ZLASTDIR TREEFILE", {{"grep", "-c", "ZLASTDIR", treeFile.string()}}};
  auto jumps = bench::measure({jump, grep});
  bench::goal("kiv NAME / grep -c NAME, 1,000,000 directories", jumps[0], jumps[1], 2.0);
  bench::memoryGoal("kiv NAME peak memory (goal: 2x the tree file)", jumps[0], 2 * fileMb);

  std::printf("full scan with its save, warm cache:\n");
  bench::Command scan{"kiv /r zlastdir", {{kiv, "/r", "zlastdir"}}};  // a match: exit status 0
  bench::Command find{"find DIR -type d", {{"find", drive, "-type", "d"}}};
  auto scans = bench::measure({scan, find});
  bench::goal("kiv /r / find -type d, 1,000,000 directories", scans[0], scans[1], 0.8);
  bench::memoryGoal("kiv /r peak memory, 1,000,000 directories", scans[0], 64.0);

  bench::keepGoal("goal  %-52s  not measured here (the browser's commands on this tree need a tmux run)",
                  "F7 on 100,000 subdirectories / find -maxdepth 1");
  fs::remove_all(treeDir, ec);
  bench::printGoals();
  return 0;
}
