// Walking a large generated drive with DirWalker on the POSIX platform,
// against find(1) over the same tree: directories only (the tree-build
// settings) against find -type d; all files by name and type (detail clear,
// as deleting a subtree walks) against find -type f; and all files with
// sizes and dates (detail set: a stat per file) against find -type f made to
// stat every file by printing size and time. Prints the best of several runs
// and the ratio.
//
//   build-posix/bench/bench_walk [runs]      (KIV_BENCH_DIR moves the tree)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_util.h"
#include "platform/posix_platform.h"
#include "walk/dir_walker.h"

namespace {

double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

enum class Kind { directories, names, detail };

// One walk of the drive root; returns the entries reported.
long walk(Kind kind) {
  DirWalker* w = DirWalker::create();
  if (!w) return -1;
  const bool files = kind != Kind::directories;
  w->listFiles = files;
  w->detail = kind == Kind::detail;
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
  std::vector<std::string> args = {"find", dir, "-type", type};
  if (statEach) args.insert(args.end(), {"-printf", "%s %T@\n"});
  double took = 0;
  return bench::runProgram(args, &took) == 0 ? took : -1;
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
  std::printf("%-24s %10s %12s %12s %8s   %s\n", "walk", "entries", "DirWalker s", "find s", "ratio", "find");
  struct {
    Kind kind;
    const char* what;
    const char* type;
    bool statEach;
    const char* find;
  } walks[] = {
      {Kind::directories, "directories", "d", false, "-type d"},
      {Kind::names, "files, names", "f", false, "-type f"},
      {Kind::detail, "files, sizes+dates", "f", true, "-type f -printf '%s %T@\\n'"},
  };
  for (const auto& k : walks) {
    double best = 1e9, bestAgain = 1e9, bestFind = 1e9;
    long entries = 0;
    for (int i = 0; i < runs; ++i) {
      runFind(dir, k.type, k.statEach);  // the same warm kernel caches for both
      double f = runFind(dir, k.type, k.statEach);
      if (f >= 0 && f < bestFind) bestFind = f;
      std::unique_ptr<Platform> p = makePosixPlatform();
      setPlatform(p.get());
      double start = seconds();
      entries = walk(k.kind);
      double took = seconds() - start;
      if (took < best) best = took;
      start = seconds();
      walk(k.kind);
      took = seconds() - start;
      if (took < bestAgain) bestAgain = took;
      setPlatform(nullptr);
    }
    std::printf("%-18s fresh %10ld %12.3f %12.3f %8.2f   %s\n", k.what, entries, best, bestFind, best / bestFind,
                k.find);
    std::printf("%-18s again %10ld %12.3f %12.3f %8.2f\n", k.what, entries, bestAgain, bestFind, bestAgain / bestFind);
  }
  return 0;
}
