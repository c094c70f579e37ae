// Walking a large generated drive with DirWalker on the POSIX platform,
// against find(1) over the same tree: directories only (the tree-build
// settings) and all files. Prints the best of several runs and the ratio.
//
//   build-posix/bench/bench_walk [runs]      (KIV_BENCH_DIR moves the tree)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_util.h"
#include "platform/posix_platform.h"
#include "walk/dir_walker.h"

extern char** environ;

namespace {

double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One walk of the drive root; returns the entries reported.
long walk(bool files) {
  DirWalker* w = DirWalker::create();
  if (!w) return -1;
  w->listFiles = files;
  w->reportDirs = !files;
  w->reportDirsAfter = false;
  w->recurse = true;
  long n = 0;
  if (w->start("C:\\"))
    while (w->next()) n += files ? (w->current()->attributes & 0x10) == 0 : 1;
  DirWalker::destroy(w);
  return n;
}

// find DIR -type TYPE, with `statEach` also printing size and time (so it
// stats every file, as a full-detail walk does).
double runFind(const char* dir, const char* type, bool statEach = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char find[] = "find", typeFlag[] = "-type", printf[] = "-printf", format[] = "%s %T@\n";
  std::string d = dir, t = type;
  char* argv[] = {find, d.data(), typeFlag, t.data(), statEach ? printf : nullptr, format, nullptr};
  double start = seconds();
  pid_t pid;
  int status = 1;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
  double took = seconds() - start;
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? took : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const char* dir = bench::generatedDrive();
  if (!dir) return 1;
  setenv("DOSDRIVES", (std::string("C=") + dir).c_str(), 1);
  std::printf("tree %s, best of %d runs; the kernel's caches are warm for both sides\n", dir, runs);
  std::printf("  fresh: a new platform per walk, as a program run starts (nothing listed yet)\n");
  std::printf("  again: a second walk on the same platform (listings kept, compared by one stat)\n");
  std::printf("%-18s %10s %12s %12s %8s\n", "walk", "entries", "DirWalker s", "find s", "ratio");
  for (bool files : {false, true}) {
    double best = 1e9, bestAgain = 1e9, bestFind = 1e9;
    long entries = 0;
    for (int i = 0; i < runs; ++i) {
      runFind(dir, files ? "f" : "d");  // the same warm kernel caches for both
      double f = runFind(dir, files ? "f" : "d");
      if (f >= 0 && f < bestFind) bestFind = f;
      std::unique_ptr<Platform> p = makePosixPlatform();
      setPlatform(p.get());
      double start = seconds();
      entries = walk(files);
      double took = seconds() - start;
      if (took < best) best = took;
      start = seconds();
      walk(files);
      took = seconds() - start;
      if (took < bestAgain) bestAgain = took;
      setPlatform(nullptr);
    }
    const char* what = files ? "files" : "directories";
    std::printf("%-12s fresh %10ld %12.3f %12.3f %8.2f\n", what, entries, best, bestFind, best / bestFind);
    std::printf("%-12s again %10ld %12.3f %12.3f %8.2f\n", what, entries, bestAgain, bestFind, bestAgain / bestFind);
  }
  // File walks fill time, date and size: one stat per file, which find -type f
  // never needs. For scale, find made to stat every file as well:
  double bestStat = 1e9;
  for (int i = 0; i < runs; ++i) {
    double f = runFind(dir, "f", true);
    if (f >= 0 && f < bestStat) bestStat = f;
  }
  std::printf("find -type f -printf '%%s %%T@': %.3f s\n", bestStat);
  return 0;
}
