// Saving the tree file with the real kiv, where saves go wrong: a save cut
// short by a signal, two processes rescanning one drive at once, a full disk
// and a place that cannot be written. The old file stays whole or the new one
// is whole, never a mix or a part; a failure is one line on standard error;
// no temporary file stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/program_test_files.h"

namespace fs = std::filesystem;

namespace {

// Whether `name` is one of a save's temporary files ("~" and seven hex
// digits, ".KIV").
bool isTemporary(const std::string& name) { return name.size() == 12 && name[0] == '~' && name.ends_with(".KIV"); }

std::string temporariesIn(const fs::path& dir) {
  std::string names;
  std::error_code e;
  for (const auto& f : fs::directory_iterator(dir, e))
    if (isTemporary(f.path().filename().string())) names += f.path().filename().string() + " ";
  return names;
}

// A whole tree file: its header, then node lines only, the last one ended.
bool wholeTreeFile(const std::string& text, size_t nodes) {
  if (!text.starts_with("% KIV Directory Tree 1.03\n%\n") || !text.ends_with("\n")) return false;
  size_t lines = 0;
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) ++lines;
  return lines == nodes + 2;
}

// A whole stamp file: its header line, then records of 16 bytes.
bool wholeStampFile(const std::string& text) {
  const std::string header = "% KIV Directory Stamps 1\n";
  return text.starts_with(header) && text.size() > header.size() && (text.size() - header.size()) % 16 == 0;
}

constexpr int kNoWatch = -2;  // KivRun::status when the directory could not be watched

struct KivRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string err;
  bool caught = false;  // stopped while its temporary file existed
};

class TreeSave : public ::testing::Test {
 protected:
  // A drive of 24,001 directories with long UTF-8 names and blanks, made
  // once for the suite: its tree file (with the host names) is big enough
  // that writing it takes a while.
  static void SetUpTestSuite() {
    drive_ = fs::canonical(scratchDirectory("kiv_save_" + std::to_string(getpid())));
    for (int a = 0; a < 24; ++a) {
      char name[64];
      std::snprintf(name, sizeof name, "Projekt Gr\u00f6\u00dfe %02d", a);
      fs::path top = drive_ / name;
      fs::create_directory(top);
      int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_GE(fd, 0);
      for (int b = 0; b < 1000; ++b) {
        std::snprintf(name, sizeof name, "Unterordner mit langem Namen %04d", b);
        ASSERT_EQ(mkdirat(fd, name, 0755), 0);
      }
      close(fd);
    }
  }
  static void TearDownTestSuite() { fs::remove_all(drive_); }

  void TearDown() override {
    for (const std::string& m : mounts_)
      if (umount(m.c_str()) != 0) umount2(m.c_str(), MNT_DETACH);
    for (const fs::path& p : made_) fs::remove_all(p);
  }

  // One more directory on the drive, so that the next scan's tree differs
  // from the stored one.
  void grow() {
    fs::path p = drive_ / ("Neu " + std::to_string(++grown_));
    fs::create_directory(p);
    made_.push_back(p);
  }
  // The directories on the drive, its root left out.
  size_t directories() const { return kMade + static_cast<size_t>(grown_); }

  // Runs `kiv /r NAME` on the drive, its tree file in the drive's root or,
  // with `treeDir`, there (drive T). With `stopAt`, kiv is stopped when the
  // stopAt-th temporary file of its saves appears, then sent `signal` and
  // continued.
  KivRun kiv(const std::string& name, int stopAt = 0, int signal = 0, const fs::path& treeDir = {},
             bool asUser = false) {
    const fs::path where = treeDir.empty() ? drive_ : treeDir;
    int watch = -1;
    if (stopAt) {
      watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      if (watch < 0 || inotify_add_watch(watch, where.c_str(), IN_CREATE) < 0) {
        if (watch >= 0) close(watch);
        return {kNoWatch, "", false};
      }
    }
    const fs::path err = drive_.parent_path() / ("kiv_save_err_" + std::to_string(getpid()));
    std::string program = binaryDir() + "/app/kiv";
    std::string drives = "C=" + drive_.string() + (treeDir.empty() ? "" : ";T=" + treeDir.string());
    std::vector<std::string> env = {"DOSDRIVES=" + drives, "HOME=" + drive_.string(), "PATH=/usr/bin:/bin"};
    if (!treeDir.empty()) env.push_back("KIV=/drv c, t:\\");
    std::vector<std::string> args = {program, "/r", name};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      // The signals sent take their effect whatever the test was started
      // with (nohup and background jobs ignore SIGHUP and SIGINT, and an
      // ignored signal stays ignored across exec), as for a job a shell
      // starts in the foreground.
      for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
      sigset_t ends;
      sigemptyset(&ends);
      for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, s);
      sigprocmask(SIG_UNBLOCK, &ends, nullptr);
      int i = open("/dev/null", O_RDWR), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (i < 0 || e < 0 || dup2(i, 0) < 0 || dup2(i, 1) < 0 || dup2(e, 2) < 0) _exit(127);
      if (asUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(127);
      if (stopAt && setpriority(PRIO_PROCESS, 0, 19) != 0) _exit(127);
      if (chdir(drive_.c_str()) != 0) _exit(127);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    KivRun r;
    if (stopAt) {
      int seen = 0;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (seen < stopAt && std::chrono::steady_clock::now() < until) {
        pollfd p = {watch, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) {
          siginfo_t ended{};
          if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid)
            break;  // ended without it
          continue;
        }
        alignas(inotify_event) char buffer[4096];
        ssize_t n = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
          auto* event = reinterpret_cast<inotify_event*>(buffer + at);
          if (event->len && isTemporary(event->name) && ++seen == stopAt) {
            kill(pid, SIGSTOP);
            r.caught = fs::exists(where / event->name);
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      close(watch);
      kill(pid, signal);
      kill(pid, SIGCONT);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    r.err = readFile(err);
    fs::remove(err);
    return r;
  }

  // A tmpfs of `size` at a new directory; "" where the test may not mount.
  fs::path mountTmpfs(const std::string& size) {
    fs::path at =
        drive_.parent_path() / ("kiv_save_mnt_" + std::to_string(getpid()) + "_" + std::to_string(mounts_.size()));
    fs::create_directory(at);
    made_.push_back(at);
    if (mount("kivtest", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return {};
    mounts_.push_back(at.string());
    return at;
  }

  static constexpr size_t kMade = 24 * 1001;
  static fs::path drive_;
  int grown_ = 0;
  std::vector<std::string> mounts_;
  std::vector<fs::path> made_;
};

fs::path TreeSave::drive_;

// SIGINT, SIGTERM and SIGHUP while kiv writes the tree file, and while it
// writes the stamp file after it: the process ends by the signal, the file
// being written keeps its old bytes, the other one is whole, and the
// temporary file is gone. kiv (at the lowest priority, so that it writes
// slowly on a busy machine) is stopped the moment its temporary file
// appears; a run that had finished writing by then is tried again. The
// stamp file is written fast: on a loaded machine a signal may find none
// of its runs inside the save, but one of the three must.
TEST_F(TreeSave, ASignalDuringTheSaveLeavesTheOldFileWholeAndNoTemporary) {
  ASSERT_EQ(kiv("no-such-name").status, 1);  // the first scan writes both files
  const fs::path treeFile = drive_ / "DIRTREEC.KIV", stampFile = drive_ / "DIRSTMPC.KIV";
  ASSERT_TRUE(wholeTreeFile(readFile(treeFile), directories() + 1));
  ASSERT_TRUE(wholeStampFile(readFile(stampFile)));
  for (int which : {1, 2}) {
    int signalsCaught = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(which == 1 ? "tree file" : "stamp file") + ", signal " + std::to_string(sig));
      bool caught = false;
      for (int attempt = 0; attempt < 12 && !caught; ++attempt) {
        grow();
        const std::string oldTree = readFile(treeFile), oldStamps = readFile(stampFile);
        KivRun r = kiv("no-such-name", which, sig);
        if (r.status == kNoWatch) GTEST_SKIP() << "no inotify watch can be set here";
        caught = r.caught;
        EXPECT_EQ(temporariesIn(drive_), "");
        if (!caught) continue;
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(r.err, "");
        if (which == 1) {
          EXPECT_TRUE(readFile(treeFile) == oldTree) << "the old tree file, whole";
        } else {
          EXPECT_TRUE(wholeTreeFile(readFile(treeFile), directories() + 1)) << "the new tree file, whole";
          EXPECT_TRUE(readFile(stampFile) == oldStamps) << "the old stamp file, whole";
        }
      }
      EXPECT_TRUE(caught || which == 2) << "no run was stopped inside its save";
      signalsCaught += caught;
    }
    EXPECT_GT(signalsCaught, 0) << "no run was stopped inside its save";
  }
}

// Two kiv rescanning the same drive at once, from two terminals: each
// writes a temporary file of its own and puts it in place whole, so the
// tree file is the one either of them wrote and nothing else stays.
TEST_F(TreeSave, TwoRescansAtOnceLeaveOneWholeFile) {
  ASSERT_EQ(kiv("no-such-name").status, 1);
  const fs::path treeFile = drive_ / "DIRTREEC.KIV";
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    grow();
    KivRun a, b;
    std::thread other([&] { b = kiv("no-such-name"); });
    a = kiv("no-such-name");
    other.join();
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(a.err + b.err, "");
    EXPECT_TRUE(wholeTreeFile(readFile(treeFile), directories() + 1));
    EXPECT_TRUE(wholeStampFile(readFile(drive_ / "DIRSTMPC.KIV")));
    EXPECT_EQ(temporariesIn(drive_), "");
  }
  // Either one's file is the one a run alone writes.
  const std::string both = readFile(treeFile);
  ASSERT_EQ(kiv("no-such-name").status, 1);
  EXPECT_TRUE(readFile(treeFile) == both);
}

// A tree file that cannot be written, on a full disk or where writing is
// refused: the old file stays as it was, no temporary file stays, and one
// line on standard error says what was not saved, where and why. The jump
// itself still works.
TEST_F(TreeSave, ASaveThatFailsSaysSoInOneLine) {
  const std::string oldTree =
      "% KIV Directory Tree 1.03\n%\n\xC4"
      "0C:\n";
  struct {
    const char* name;
    const char* size;  // of the tmpfs holding the tree file
    bool readOnly;     // mounted read-only once the old file is there
    bool asUser;       // a directory the user may not write (mode 0555)
    const char* reason;
  } cases[] = {
      {"full disk", "64k", false, false, "Datentr\u00e4ger voll"},
      {"read-only file system", "1m", true, false, "Datentr\u00e4ger schreibgesch\u00fctzt"},
      {"directory without write permission", nullptr, false, true, "keine Schreibberechtigung"},
  };
  int ran = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path place = c.size ? mountTmpfs(c.size) : drive_.parent_path() / ("kiv_save_ro_" + std::to_string(getpid()));
    if (place.empty()) continue;  // no tmpfs can be mounted here
    if (!c.size) {
      fs::create_directory(place);
      made_.push_back(place);
    }
    ++ran;
    writeFile(place / "DIRTREEC.KIV", oldTree);
    if (c.readOnly) {
      ASSERT_EQ(mount(nullptr, place.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    if (c.asUser) fs::permissions(place, fs::perms(0555));
    KivRun r = kiv("lastdir-none", 0, 0, place, c.asUser);
    KivRun jump = kiv("UNTERO", 0, 0, place, c.asUser);
    for (const KivRun* run : {&r, &jump}) {
      EXPECT_EQ(run->err, "kiv: Verzeichnisbaum nicht gespeichert (" + std::string(c.reason) +
                              "): " + (place / "DIRTREEC.KIV").string() + "\n");
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(jump.status, 0) << "the jump works without the tree saved";
    EXPECT_TRUE(readFile(place / "DIRTREEC.KIV") == oldTree);
    EXPECT_EQ(temporariesIn(place), "");
  }
  if (ran < 2) GTEST_SKIP() << "no tmpfs can be mounted here";
}

}  // namespace
