// The tree-file save of the real kiv under kill -9 and under concurrent
// saves. The drive's tree file holds 30,000 directories, so that writing it
// takes a while; each run starts in a directory the file lacks, which kiv
// inserts and so saves the whole file. Whatever happens, the file is always
// one complete version (the old one, or the one a whole run writes), and
// concurrent runs leave no temporary behind. Bounded: at most 200 kill rounds
// and 100 race rounds, each test stopping after 6 s of rounds.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_test_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// 100 directories of 300 each below the root, in the tree file's bytes.
std::string bigTreeFile() {
  std::string out =
      "% KIV Directory Tree 1.03\n%\n\xC4"
      "0C:\n";
  char line[32];
  for (int t = 0; t < 100; ++t) {
    std::snprintf(line, sizeof line, "%s1TOP%05d\n", t == 0 ? "\xC2" : t == 99 ? "\xC0" : "\xC3", t);
    out += line;
    for (int s = 0; s < 300; ++s) {
      std::snprintf(line, sizeof line, "%s2SUB%05d.X\n", s == 0 ? "\xC2" : s == 299 ? "\xC0" : "\xC3", s);
      out += line;
    }
  }
  return out;
}

class TreeFileCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kiv_crash_" + std::to_string(getpid()));
    fs::remove_all(root);
    for (const char* d : {"c/work/one", "c/work/two", "c/work/three"}) fs::create_directories(root / d);
    root = fs::canonical(root);
    writeFile(treeFile(), old);
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path treeFile() const { return root / "c/DIRTREEC.KIV"; }

  // Starts kiv in c/work/<dir>, jumping to C:\\WORK.
  pid_t start(const std::string& dir) const {
    std::string program = binaryDir() + "/app/kiv";
    std::string drives = "DOSDRIVES=C=" + (root / "c").string();
    std::string name = "work";
    std::vector<char*> argv = {program.data(), name.data(), nullptr};
    std::string path = "PATH=/usr/bin:/bin";
    std::vector<char*> envp = {drives.data(), path.data(), nullptr};
    fs::path cwd = root / "c/work" / dir;
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(cwd.c_str()) != 0)
        _exit(127);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    return pid;
  }
  static int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The file after runs in these directories, one after the other, from
  // the old file.
  std::string sequential(const std::vector<std::string>& dirs) {
    writeFile(treeFile(), old);
    for (const std::string& d : dirs) EXPECT_EQ(finish(start(d)), 0) << d;
    return readFile(treeFile());
  }
  // Names of the temporaries of saves in the tree file's directory.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root / "c"))
      if (e.path().filename().string().rfind('~', 0) == 0) out.push_back(e.path().filename().string());
    return out;
  }
  // Whether a temporary that is not among `known` exists.
  bool newTemporary(const std::set<std::string>& known) const {
    DIR* d = opendir((root / "c").c_str());
    bool found = false;
    while (dirent* e = d ? readdir(d) : nullptr)
      if (e->d_name[0] == '~' && !known.count(e->d_name)) found = true;
    if (d) closedir(d);
    return found;
  }

  fs::path root;
  const std::string old = bigTreeFile();
};

TEST_F(TreeFileCrash, AKilledSaveLeavesTheOldOrTheNewFile) {
  const std::string fresh = sequential({"one"});
  ASSERT_NE(fresh, old);
  std::mt19937 random(20261224);
  const auto budget = Clock::now() + std::chrono::seconds(6);
  int rounds = 0, keptOld = 0, gotNew = 0, inWrite = 0;
  // At least 20 rounds however slow the machine; more while time allows.
  for (; rounds < 200 && (rounds < 20 || Clock::now() < budget); ++rounds) {
    writeFile(treeFile(), old);
    std::vector<std::string> before = temporaries();
    std::set<std::string> known(before.begin(), before.end());
    pid_t pid = start("one");
    bool reaped = false;  // then the pid may belong to another process
    if (rounds % 2 == 0) {
      // At any moment of the whole run.
      usleep(std::uniform_int_distribution<unsigned>(0, 15000)(random));
    } else {
      // Inside the save: once its temporary exists, within about a millisecond.
      int status;
      while (!reaped && !newTemporary(known)) reaped = waitpid(pid, &status, WNOHANG) == pid;
      if (!reaped) usleep(std::uniform_int_distribution<unsigned>(0, 1000)(random));
    }
    if (!reaped) {
      kill(pid, SIGKILL);
      finish(pid);
    }
    std::string now = readFile(treeFile());
    ASSERT_TRUE(now == old || now == fresh) << "round " << rounds << ": a torn tree file of " << now.size() << " bytes";
    ++(now == old ? keptOld : gotNew);
    if (temporaries().size() > before.size()) ++inWrite;
  }
  std::printf("kill rounds: %d (old file kept %d, new file %d, killed while writing %d)\n", rounds, keptOld, gotNew,
              inWrite);
  EXPECT_GT(inWrite, 0);

  // Later saves clear out what the killed ones left, once it is old: each
  // save removes some, until none is left.
  std::vector<std::string> left = temporaries();
  for (const std::string& name : left)
    fs::last_write_time(root / "c" / name, fs::file_time_type::clock::now() - std::chrono::minutes(10));
  size_t saves = 0;
  for (size_t remaining = left.size(); remaining > 0 && saves <= left.size(); ++saves) {
    sequential({"two"});
    ASSERT_LT(temporaries().size(), remaining) << "a save removed none of " << remaining;
    remaining = temporaries().size();
  }
  std::printf("temporaries left by kills: %zu, cleared by %zu later saves\n", left.size(), saves);
}

TEST_F(TreeFileCrash, ConcurrentSavesLeaveOneCompleteVersionAndNoTemporary) {
  // Every file that some order of whole runs can leave.
  const std::vector<std::string> dirs = {"one", "two", "three"};
  std::set<std::string> complete;
  for (const std::string& a : dirs) {
    complete.insert(sequential({a}));
    for (const std::string& b : dirs) {
      if (b == a) continue;
      complete.insert(sequential({a, b}));
      for (const std::string& c : dirs)
        if (c != a && c != b) complete.insert(sequential({a, b, c}));
    }
  }
  // At least 20 rounds however slow the machine; more while time allows.
  const auto budget = Clock::now() + std::chrono::seconds(6);
  int rounds = 0;
  std::set<std::string> winners;
  for (; rounds < 100 && (rounds < 20 || Clock::now() < budget); ++rounds) {
    writeFile(treeFile(), old);
    size_t n = rounds % 2 ? 3 : 2;
    std::vector<pid_t> pids;
    for (size_t k = 0; k < n; ++k) pids.push_back(start(dirs[(rounds + k) % 3]));
    for (pid_t pid : pids) EXPECT_EQ(finish(pid), 0) << "round " << rounds;
    std::string now = readFile(treeFile());
    ASSERT_TRUE(complete.count(now)) << "round " << rounds << ": " << n << " saves left a file of " << now.size()
                                     << " bytes that no order of whole runs writes";
    winners.insert(now);
    ASSERT_TRUE(temporaries().empty()) << "round " << rounds << ": " << temporaries().front();
  }
  std::printf("race rounds: %d (of 2 and 3 saves; %zu different winners)\n", rounds, winners.size());
}

}  // namespace
