// The one runner behind every program-against-peer figure of bench/.
//
// A Command is a process (or a pipeline of processes, the first stage's
// output feeding the next), or a function that times something itself (a
// key typed into the browser in tmux). measure() runs every command once as
// a warm-up that is not counted, then `runs` rounds; each round runs every
// command once, the first command of round r being command r mod n, so
// program and peer alternate and share whatever the machine does meanwhile.
// Figures keep every run: the median and the minimum are printed, and the
// peak resident set of the first stage in the warm-up run (bench_peak_probe).
//
// A command's `before` runs ahead of each of its runs, untimed: dropCaches()
// there makes a cold-cache figure.
//
// Goal lines: goal() prints "program / peer", the ratio of the medians (and
// of the minimums), the goal and whether it is met, and keeps the line for
// printGoals(), which repeats every goal of the program at its end.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

using Args = std::vector<std::string>;

struct Command {
  Command(std::string what, std::vector<Args> pipeline) : label(std::move(what)), stages(std::move(pipeline)) {}
  Command(std::string what, std::function<double()> run) : label(std::move(what)), timed(std::move(run)) {}

  std::string label;
  std::vector<Args> stages;          // a pipeline; empty when `timed` is given
  std::function<double()> timed;     // seconds of one run, < 0 when it failed
  std::function<void()> before;      // untimed, ahead of every run
  std::string output = "/dev/null";  // where the last stage writes
};

struct Figures {
  std::string label;
  std::vector<double> seconds;
  long peakKb = 0;
  int failures = 0;

  double median() const {
    if (seconds.empty()) return -1;
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    size_t n = s.size();
    return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
  double min() const { return seconds.empty() ? -1 : *std::min_element(seconds.begin(), seconds.end()); }
};

// Rounds per figure: $KIV_BENCH_RUNS, at least 5 (default 7).
inline int runsWanted() {
  const char* text = std::getenv("KIV_BENCH_RUNS");
  int n = text ? std::atoi(text) : 7;
  return n < 5 ? 5 : n;
}

inline std::string builtProgram(const char* relative, bool quiet = false);

// Runs a pipeline to its end; -1 when a stage could not start or the last
// one did not exit with 0. `seconds` gets the wall time. With `peakKb` the
// first stage runs under bench_peak_probe, which gives its own peak resident
// set (0 when the probe is missing); such runs are not for timing.
inline int runPipeline(const std::vector<Args>& stages, const std::string& output, double* seconds, long* peakKb) {
  static const std::string probe = builtProgram("bench/bench_peak_probe", true);
  int peakPipe[2] = {-1, -1};
  if (peakKb) *peakKb = 0;
  if (peakKb && !probe.empty() && pipe2(peakPipe, O_CLOEXEC) != 0) peakPipe[0] = peakPipe[1] = -1;
  auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  int input = -1;
  bool started = true;
  for (size_t i = 0; i < stages.size() && started; ++i) {
    bool last = i + 1 == stages.size();
    int pipeFds[2] = {-1, -1};
    if (!last && pipe2(pipeFds, O_CLOEXEC) != 0) break;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
      posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (last)
      posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Args copies = stages[i];
    if (i == 0 && peakPipe[1] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, peakPipe[1], 3);
      copies.insert(copies.begin(), {probe, "3"});
    }
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    if (started) pids.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
    if (input >= 0) close(input);
    if (!last) close(pipeFds[1]);
    input = pipeFds[0];
  }
  if (input >= 0) close(input);
  if (peakPipe[1] >= 0) close(peakPipe[1]);
  int result = started && pids.size() == stages.size() ? 0 : -1;
  for (size_t i = 0; i < pids.size(); ++i) {
    int status = -1;
    waitpid(pids[i], &status, 0);
    if (i + 1 == pids.size() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) result = -1;
  }
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (peakPipe[0] >= 0) {
    char text[32] = {};
    if (read(peakPipe[0], text, sizeof text - 1) > 0) *peakKb = std::atol(text);
    close(peakPipe[0]);
  }
  return result;
}

// A counted run is timed; the warm-up run measures the peak memory.
inline bool runOnce(const Command& c, Figures* f, bool counted) {
  if (c.before) c.before();
  double took = -1;
  long peak = 0;
  bool ok;
  if (c.timed)
    ok = (took = c.timed()) >= 0;
  else
    ok = runPipeline(c.stages, c.output, &took, counted ? nullptr : &peak) == 0;
  f->peakKb = std::max(f->peakKb, peak);
  if (!counted) return ok;
  if (!ok) {
    ++f->failures;
    return false;
  }
  f->seconds.push_back(took);
  return true;
}

inline std::vector<Figures> measure(const std::vector<Command>& commands, int runs = runsWanted()) {
  std::vector<Figures> figures(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    figures[i].label = commands[i].label;
    runOnce(commands[i], &figures[i], false);
  }
  size_t n = commands.size();
  for (int r = 0; r < runs; ++r)
    for (size_t k = 0; k < n; ++k) {
      size_t i = (static_cast<size_t>(r) + k) % n;
      runOnce(commands[i], &figures[i], true);
    }
  for (const Figures& f : figures) {
    if (f.seconds.empty()) {
      std::printf("  %-58s failed in every run\n", f.label.c_str());
      continue;
    }
    std::printf("  %-58s median %9.2f ms  min %9.2f ms  (%zu runs", f.label.c_str(), f.median() * 1e3, f.min() * 1e3,
                f.seconds.size());
    if (f.failures) std::printf(", %d failed", f.failures);
    if (f.peakKb) std::printf(", peak %.1f MB", f.peakKb / 1024.0);
    std::printf(")\n");
  }
  return figures;
}

// The goal lines printed so far, for printGoals().
inline std::vector<std::string>& goalLines() {
  static std::vector<std::string> lines;
  return lines;
}

inline void keepGoal(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void keepGoal(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::printf("%s\n", line);
  goalLines().push_back(line);
}

// "what   0.93x (min 0.91x)   goal <= 1.00x   met"; limit <= 0: no goal.
inline void goal(const char* what, const Figures& program, const Figures& peer, double limit) {
  if (program.seconds.empty() || peer.seconds.empty() || peer.median() <= 0) {
    keepGoal("goal  %-52s  not measured", what);
    return;
  }
  double ratio = program.median() / peer.median(), minRatio = program.min() / peer.min();
  if (limit > 0)
    keepGoal("goal  %-52s %6.2fx (min %5.2fx)  goal <= %.2fx  %s", what, ratio, minRatio, limit,
             ratio <= limit ? "met" : "NOT MET");
  else
    keepGoal("goal  %-52s %6.2fx (min %5.2fx)", what, ratio, minRatio);
}

// "what   3.2 MB   goal <= 4.0 MB   met" from the peak resident set.
inline void memoryGoal(const char* what, const Figures& program, double limitMb) {
  if (program.peakKb <= 0) {
    keepGoal("goal  %-52s  not measured", what);
    return;
  }
  double mb = program.peakKb / 1024.0;
  keepGoal("goal  %-52s %6.1f MB              goal <= %.1f MB  %s", what, mb, limitMb,
           mb <= limitMb ? "met" : "NOT MET");
}

// "what   0.41 ms (max 0.80 ms)   goal <= 1.00 ms   met": a figure that has
// no peer but a bound of its own; `onWorst` judges the slowest run instead
// of the median.
inline void timeGoal(const char* what, const Figures& f, double limitSeconds, bool onWorst = false) {
  if (f.seconds.empty()) {
    keepGoal("goal  %-52s  not measured", what);
    return;
  }
  double worst = *std::max_element(f.seconds.begin(), f.seconds.end());
  double judged = onWorst ? worst : f.median();
  keepGoal("goal  %-52s %8.2f ms (max %7.2f ms)  goal <= %.2f ms%s  %s", what, f.median() * 1e3, worst * 1e3,
           limitSeconds * 1e3, onWorst ? " (max)" : "", judged <= limitSeconds ? "met" : "NOT MET");
}

inline void printGoals() {
  std::printf("\n");
  for (const std::string& line : goalLines()) std::printf("%s\n", line.c_str());
}

// Empties the kernel's page, dentry and inode caches, so the next run reads
// the disk. False (once reported) where that is not allowed: it needs root
// and a writable /proc/sys/vm/drop_caches.
inline bool dropCaches() {
  sync();
  int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  bool ok = fd >= 0 && write(fd, "3", 1) == 1;
  if (fd >= 0) close(fd);
  return ok;
}

// A program built beside the benchmarks: <build>/RELATIVE, or
// $KIV_BINARY_DIR/RELATIVE. "" (after a message) when it is not there.
inline std::string builtProgram(const char* relative, bool quiet) {
  std::string dir;
  if (const char* d = std::getenv("KIV_BINARY_DIR")) {
    dir = d;
  } else {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = 0;
    dir = self;
    dir = dir.substr(0, dir.rfind('/'));  // <build>/bench
    dir = dir.substr(0, dir.rfind('/'));
  }
  std::string path = dir + "/" + relative;
  if (access(path.c_str(), X_OK) != 0) {
    if (!quiet) std::fprintf(stderr, "%s is missing: build it first\n", path.c_str());
    return "";
  }
  return path;
}

// For the kiv figures: drive C is the generated `drive`, its tree file lives
// on drive T in a new temporary directory (/drv c, t:\\), the process is in
// the drive, and one scan has written the tree file. Returns that directory
// ("" on failure); the caller removes it.
inline std::string kivDriveWithTreeFile(const std::string& kiv, const char* drive) {
  char tmpl[] = "/tmp/kiv-bench-trees-XXXXXX";
  if (!mkdtemp(tmpl)) return "";
  std::string treeDir = tmpl;
  setenv("DOSDRIVES", ("C=" + std::string(drive) + ";T=" + treeDir).c_str(), 1);
  setenv("KIV", "/drv c, t:\\", 1);
  unsetenv("kiv");
  unsetenv("KIV_CWD_FILE");
  if (chdir(drive) != 0) return "";
  runPipeline({{kiv, "/r", "?NO-SUCH-NAME?"}}, "/dev/null", nullptr, nullptr);
  if (access((treeDir + "/DIRTREEC.KIV").c_str(), R_OK) != 0) {
    std::fprintf(stderr, "no tree file was written in %s\n", treeDir.c_str());
    return "";
  }
  return treeDir;
}

// The name of the first directory below the root in the tree file of
// kivDriveWithTreeFile: a jump that always matches. "" when there is none.
inline std::string firstTreeName(const std::string& treeDir) {
  FILE* f = std::fopen((treeDir + "/DIRTREEC.KIV").c_str(), "rb");
  if (!f) return "";
  char line[256];
  int nodes = 0;
  std::string name;
  while (name.empty() && std::fgets(line, sizeof line, f)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty() && text[0] != '%' && text.size() > 2 && ++nodes == 2) name = text.substr(2);
  }
  std::fclose(f);
  return name;
}

// The full path of a program on PATH, or "" when there is none.
inline std::string onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace bench
