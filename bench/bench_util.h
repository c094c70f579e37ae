// Shared benchmark fixtures (header only: every bench/*.cc is its own program).
//
// generatedDrive() returns a host directory holding a fixed pseudo-random
// tree of about 32,000 directories and 300,000 empty files, all with upper-
// case 8.3 names, at most 14 levels deep. The tree depends only on the seed
// and kGeneratorVersion, so every benchmark and every run sees the same one.
// It is made once under $KIV_BENCH_DIR (default /tmp) in a temporary
// directory that is renamed into place when complete, and reused afterwards.
// The returned text is a static buffer valid for the whole run.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

constexpr int kGeneratorVersion = 1;
constexpr int kDirectories = 32000;
constexpr int kFiles = 300000;
constexpr int kMaxDepth = 14;
constexpr int kManyFiles = 1200000;  // the drive of many files: the same directories, four times the files

// SplitMix64: small, fast and the same on every machine.
struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

inline std::string randomName(Rng& rng, bool withExtension) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  std::string name;
  int base = 1 + rng.below(8);
  for (int i = 0; i < base; ++i) name += kChars[rng.below(sizeof kChars - 1)];
  if (withExtension) {
    name += '.';
    int ext = 1 + rng.below(3);
    for (int i = 0; i < ext; ++i) name += kChars[rng.below(26)];
  }
  return name;
}

// Makes the tree of `directories` directories and `files` files below
// `root` (which must not exist). False on failure.
inline bool generateTree(const std::string& root, uint64_t seed, int directories = kDirectories, int files = kFiles) {
  if (mkdir(root.c_str(), 0755) != 0) return false;
  struct Dir {
    std::string path;
    int depth;
    std::set<std::string> names;
  };
  std::vector<Dir> dirs;
  dirs.push_back({root, 0, {}});
  Rng rng{seed};
  auto freshName = [&](Dir& parent, bool ext) {
    for (;;) {
      std::string n = randomName(rng, ext);
      if (parent.names.insert(n).second) return n;
    }
  };
  while (static_cast<int>(dirs.size()) < directories) {
    // Parents drawn from the newer half of the directories give depth; a
    // third of them from anywhere gives breadth.
    int n = static_cast<int>(dirs.size());
    int parent = rng.below(3) == 0 ? rng.below(n) : n / 2 + rng.below(n - n / 2);
    if (dirs[parent].depth >= kMaxDepth) parent = rng.below(n);
    if (dirs[parent].depth >= kMaxDepth) continue;
    std::string name = freshName(dirs[parent], rng.below(10) == 0);
    std::string path = dirs[parent].path + "/" + name;
    if (mkdir(path.c_str(), 0755) != 0) return false;
    dirs.push_back({path, dirs[parent].depth + 1, {}});
  }
  for (int i = 0; i < files; ++i) {
    Dir& d = dirs[rng.below(directories)];
    std::string path = d.path + "/" + freshName(d, rng.below(5) != 0);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
  }
  return true;
}

// `$KIV_BENCH_DIR/name` (default /tmp), made once: `make(temp)` fills a
// temporary directory (which it creates) that is renamed into place when
// complete, and later runs reuse it. "" when it cannot be made.
template <typename Make>
std::string madeOnce(const std::string& name, const char* what, Make make) {
  const char* base = std::getenv("KIV_BENCH_DIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/" + name;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    std::fprintf(stderr, "generating %s in %s ...\n", what, dir.c_str());
    std::string temp = dir + ".tmp" + std::to_string(getpid());
    std::error_code ec;
    if (!make(temp) || rename(temp.c_str(), dir.c_str()) != 0) {
      std::filesystem::remove_all(temp, ec);
      if (stat(dir.c_str(), &st) != 0) {  // another run may have won the race
        std::fprintf(stderr, "cannot generate %s\n", dir.c_str());
        return "";
      }
    }
  }
  return dir;
}

inline const char* generatedDrive() {
  static std::string path;
  if (!path.empty()) return path.c_str();
  static const std::string what =
      std::to_string(kDirectories) + " directories and " + std::to_string(kFiles) + " files";
  path = madeOnce("kiv-bench-tree-v" + std::to_string(kGeneratorVersion), what.c_str(),
                  [](const std::string& temp) { return generateTree(temp, 0x6B69762D74726565ull); });
  return path.empty() ? nullptr : path.c_str();
}

// The drive of many files: 32,000 directories as generatedDrive's, with
// 1,200,000 files, made once as generatedDrive is; nullptr when it cannot be
// made.
inline const char* manyFilesDrive() {
  static std::string path;
  if (!path.empty()) return path.c_str();
  path = madeOnce("kiv-bench-files-v1", "32,000 directories and 1,200,000 files", [](const std::string& temp) {
    return generateTree(temp, 0x6B69762D74726565ull, kDirectories, kManyFiles);
  });
  return path.empty() ? nullptr : path.c_str();
}

// `parent`/NAME for NAME = prefix + 0 ... count - 1 (two or three digits).
inline bool makeNumbered(int parent, const char* prefix, int count, int digits) {
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "%s%0*d", prefix, digits, i);
    if (mkdirat(parent, name, 0755) != 0) return false;
  }
  return true;
}

inline bool generateMillion(const std::string& root) {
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

// The drive of 1,000,101 directories (100 x 100 x 99, and "zlastdir" in the
// last of them), made once as generatedDrive is; "" when it cannot be made.
inline std::string millionDrive() { return madeOnce("kiv-bench-million-v1", "1,000,101 directories", generateMillion); }

// Runs a program (looked up on PATH) to its end with standard input, output
// and error on /dev/null. Returns its exit status, or -1 when it could not run
// or did not exit; `seconds` receives the wall time and `peakKb` the child's
// peak resident set (ru_maxrss).
inline int runProgram(const std::vector<std::string>& args, double* seconds = nullptr, long* peakKb = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int status = -1;
  rusage usage{};
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) wait4(pid, &status, 0, &usage);
  posix_spawn_file_actions_destroy(&actions);
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (peakKb) *peakKb = usage.ru_maxrss;
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bench
