// Linux names on a generated drive of 32,000 directories with long,
// lower-case names (the generated tree's shape, each name made a long one:
// "w3kd-project-notes-2024"), and 100,000 files with long names:
//   - kiv NAME by a late Linux name against find -type d -iname 'NAME*',
//     and kiv's peak memory;
//   - kiv /h (which loads the tree file and jumps nowhere) on the tree file
//     with its host names against the same file with the fields cut off;
//   - tav /p by a Linux name against find -iname.
//
//   build/bench/bench_linux_names        ($KIV_BENCH_RUNS rounds, default 7)
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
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

constexpr int kLongFiles = 100000;

std::string longName(bench::Rng& rng, int serial) {
  static const char* const kWords[] = {"project", "notes",  "backup", "photos", "release", "config", "data",
                                       "archive", "module", "report", "draft",  "final",   "build",  "cache"};
  std::string base = bench::randomName(rng, false);
  for (char& c : base)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return base + "-" + kWords[rng.below(14)] + "-" + kWords[rng.below(14)] + "-" + std::to_string(2000 + serial % 30);
}

bool generateLongTree(const std::string& root) {
  if (mkdir(root.c_str(), 0755) != 0) return false;
  std::vector<std::pair<std::string, int>> dirs = {{root, 0}};
  bench::Rng rng{0x6C6F6E672D6E616Dull};
  int serial = 0;
  while (static_cast<int>(dirs.size()) < bench::kDirectories) {
    int n = static_cast<int>(dirs.size());
    int parent = rng.below(3) == 0 ? rng.below(n) : n / 2 + rng.below(n - n / 2);
    if (dirs[parent].second >= bench::kMaxDepth) parent = rng.below(n);
    if (dirs[parent].second >= bench::kMaxDepth) continue;
    std::string path = dirs[parent].first + "/" + longName(rng, ++serial);
    if (mkdir(path.c_str(), 0755) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    dirs.push_back({path, dirs[parent].second + 1});
  }
  for (int i = 0; i < kLongFiles; ++i) {
    std::string path = dirs[rng.below(bench::kDirectories)].first + "/" + longName(rng, ++serial) + ".tar.gz";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    close(fd);
  }
  return true;
}

// The host name of the latest node whose host name no earlier one begins
// with (case ignored), from the tree file's h= fields.
std::string lateHostName(const fs::path& treeFile, int* nodes) {
  std::ifstream in(treeFile, std::ios::binary);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '%') continue;
    size_t h = line.find(" h=");
    names.push_back(h == std::string::npos ? "" : line.substr(h + 3));
  }
  *nodes = static_cast<int>(names.size());
  for (int i = static_cast<int>(names.size()) - 1; i > 0; --i) {
    if (names[i].empty()) continue;
    bool clash = false;
    for (int k = 0; k < i && !clash; ++k) clash = strncasecmp(names[k].c_str(), names[i].c_str(), names[i].size()) == 0;
    if (!clash) return names[i];
  }
  return "";
}

}  // namespace

int main() {
  std::string kiv = bench::builtProgram("app/kiv");
  std::string tav = bench::builtProgram("finder/tav");
  std::string drive = bench::madeOnce("kiv-bench-longnames-v1", "32,000 directories with long names",
                                      [](const std::string& temp) { return generateLongTree(temp); });
  if (kiv.empty() || tav.empty() || drive.empty()) return 1;
  std::string treeText = bench::kivDriveWithTreeFile(kiv, drive.c_str());
  if (treeText.empty()) return 1;
  fs::path treeFile = fs::path(treeText) / "DIRTREEC.KIV";
  int nodes = 0;
  std::string name = lateHostName(treeFile, &nodes);
  if (name.empty()) {
    std::fprintf(stderr, "the tree file holds no host names\n");
    return 1;
  }
  std::printf("tree file: %d directories, %ju bytes; kiv %s\n", nodes, static_cast<uintmax_t>(fs::file_size(treeFile)),
              name.c_str());

  // The same tree without its host names, in a tree-file directory of its own.
  std::string plainDir = treeText + "-plain";
  fs::create_directories(plainDir);
  {
    std::ifstream in(treeFile, std::ios::binary);
    std::ofstream out(fs::path(plainDir) / "DIRTREEC.KIV", std::ios::binary);
    for (std::string line; std::getline(in, line);) out << line.substr(0, line.find(" h=")) << '\n';
  }
  std::string withHosts = "C=" + drive + ";T=" + treeText, plain = "C=" + drive + ";T=" + plainDir;

  bench::Command jump{"kiv NAME (Linux name)", {{kiv, name}}};
  bench::Command find{"find DIR -type d -iname 'NAME*'", {{"find", drive, "-type", "d", "-iname", name + "*"}}};
  std::printf("warm cache:\n");
  auto warm = bench::measure({jump, find});
  bench::goal("kiv NAME / find -type d -iname 'NAME*'", warm[0], warm[1], 0.01);
  bench::memoryGoal("kiv NAME peak memory", warm[0], 5.0);

  bench::Command loadHosts{"kiv /h, tree file with host names", {{"env", "DOSDRIVES=" + withHosts, kiv, "/h"}}};
  bench::Command loadPlain{"kiv /h, the same without them", {{"env", "DOSDRIVES=" + plain, kiv, "/h"}}};
  auto load = bench::measure({loadHosts, loadPlain});
  bench::goal("tree file load: with host names / without", load[0], load[1], 2.0);

  std::string mask = name.substr(0, name.find('-')) + "*";
  bench::Command tavHost{"tav /b /p MASK (Linux names)", {{tav, "/b", "/p", mask}}};
  bench::Command findName{"find DIR -iname MASK", {{"find", drive, "-iname", mask}}};
  auto finder = bench::measure({tavHost, findName});
  bench::goal("tav /b /p MASK / find -iname MASK", finder[0], finder[1], 1.0);
  fs::remove_all(plainDir);
  fs::remove_all(treeText);
  return 0;
}
