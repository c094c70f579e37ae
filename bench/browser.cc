// The browser's walking commands timed on the real kiv in a real terminal:
// tmux runs kiv detached on the generated drive of bench_util.h (32,000
// directories, 300,000 files) with its tree file read at start, types the
// key and reads the screen back until the command's final state is drawn.
//   F2 (the whole drive read again)  against kiv /r NAME, the same scan from
//                                    the command line
//   F8 on the root (every directory  against kiv /r NAME, and per directory
//     looked up and inserted again)
//   F10 on the root (statistics)     against find DIR -printf '%s %T@\n'
// A run is timed from the key to the first screen that shows the result: for
// F2 the scan window gone again, for F10 the statistics box. The screen is
// read every millisecond or so, which the figures include (about 1-3 ms;
// bench/tmux_session.h).
//
//   build/bench/bench_browser        ($KIV_BENCH_RUNS rounds, default 7)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_util.h"
#include "bench/runner.h"
#include "bench/tmux_session.h"

namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::since;
using Session = bench::TmuxSession;

}  // namespace

int main() {
  std::string kiv = bench::builtProgram("app/kiv");
  const char* drive = bench::generatedDrive();
  if (kiv.empty() || !drive) return 1;
  if (bench::onPath("tmux").empty()) {
    std::printf("tmux is not installed: the browser figures cannot be measured\n");
    return 0;
  }
  std::string treeText = bench::kivDriveWithTreeFile(kiv, drive);
  if (treeText.empty()) return 1;
  fs::path treeDir = treeText;
  std::string drives = "C=" + std::string(drive) + ";T=" + treeDir.string();
  std::string name = bench::firstTreeName(treeText);
  if (name.empty()) {
    std::fprintf(stderr, "no tree file was written in %s\n", treeDir.c_str());
    return 1;
  }

  // Every run starts a fresh kiv (untimed), so no run profits from what an
  // earlier one left in the process. `kiv` is unset, not empty: a set `kiv`
  // is read instead of KIV, and the tree file on T would never be found.
  const std::string command = "cd '" + std::string(drive) +
                              "' && env -u kiv LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color DOSDRIVES='" + drives +
                              "' KIV='/drv c, t:\\' KIV_CWD_FILE= '" + kiv + "'; sleep 1000";
  std::unique_ptr<Session> s;
  bool started = true;
  auto freshBrowser = [&] {
    s.reset();
    s = std::make_unique<Session>(command);
    started = s->ok() && s->waitFor("KIV V2.22g (C:)", true, 20);
  };
  freshBrowser();
  if (!started) {
    std::printf("kiv did not start in tmux: no browser figures\n");
    return 0;
  }

  // `key` in a browser just started, timed until the scan it starts has ended.
  auto scanKey = [&](const char* what, const char* key) {
    bench::Command c{what, [&s, &started, key]() -> double {
                       if (!started) return -1;
                       auto start = Clock::now();
                       s->keys(key);
                       if (!s->waitFor("Scan") || !s->waitFor("Scan", false)) return -1;
                       return since(start);
                     }};
    c.before = freshBrowser;
    return c;
  };
  bench::Command f2 = scanKey("F2 in a browser just started (tmux)", "F2");
  bench::Command rescan{"kiv /r NAME", {{kiv, "/r", name}}};
  std::printf("F2, the whole drive read again:\n");
  auto a = bench::measure({f2, rescan});
  bench::goal("F2 in the browser / kiv /r", a[0], a[1], 1.1);

  bench::Command f8 = scanKey("F8 on the root in a browser just started (tmux)", "F8");
  std::printf("F8 on the root, every directory looked up and inserted again:\n");
  auto c = bench::measure({f8, rescan});
  bench::goal("F8 on the root / kiv /r", c[0], c[1], 0);
  if (!c[0].seconds.empty())
    bench::keepGoal("goal  %-52s %6.1f us per directory", "F8 on the root in a real terminal",
                    c[0].median() * 1e6 / bench::kDirectories);

  bench::Command f10{"F10 on the root in a browser just started (tmux)", [&]() -> double {
                       if (!started) return -1;
                       auto start = Clock::now();
                       s->keys("F10");
                       if (!s->waitFor("Zeitliche Verteilung")) return -1;
                       return since(start);
                     }};
  f10.before = freshBrowser;
  bench::Command find{"find DIR -printf '%s %T@\\n'", {{"find", drive, "-printf", "%s %T@\n"}}};
  std::printf("F10 on the root, statistics of the whole drive:\n");
  auto b = bench::measure({f10, find});
  bench::goal("F10 in the browser / find -printf '%s %T@\\n'", b[0], b[1], 1.0);

  s.reset();
  std::error_code ec;
  fs::remove_all(treeDir, ec);
  bench::printGoals();
  return 0;
}
