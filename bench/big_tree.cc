// kiv on a drive of 1,000,101 directories (100 x 100 x 99 and one more at the
// end), generated once under $KIV_BENCH_DIR (default /tmp), against its
// peers. Warm cache throughout.
//   jump `kiv zlastdir` to the unique     against grep -c ZLASTDIR over the tree
//     name at the end of the tree file      file (reading it once is the least
//                                           a jump can do); peak memory against
//                                           the file's size
//   full scan with its save, kiv /r       against find DIR -type d
// The browser on that tree (the real kiv in tmux, bench/tmux_session.h):
//   start-up to the first screen          goal 0.5 s, no peer
//   F8 on the first directory below the   against kiv /r of a drive rooted
//     root (10,101 directories, 990,000     there (the scan of that subtree)
//     nodes after them)                     and, for reference, find -type d
//   F10 on it                             against find DIR -printf '%s\n'
//   F8 on the root (every directory       against kiv /r, the scan of the
//     looked up, none new)                  whole drive with its save
//   Ctrl-Del of a 10,101-directory        against rm -rf of the same subtree,
//     subtree in front of the million       made again before every run
//     nodes (counting walk, question,
//     deletion)
//   Ctrl-Del of a directory of 100,000    against rm -rf of the same, made
//     empty directories (its own drive;     again before every run
//     directory order and sorted)
// and on the 100,000-wide directory (its own drive):
//   F7, in directory order and sorted     against find DIR -maxdepth 1 -type d
//   F9                                    against find DIR -maxdepth 1 -printf
// In-process with the tree in memory (tmux reads the screen only every
// millisecond or so, too coarse for the 1 ms goal; a kit that draws into
// nothing stands for the terminal): every cursor key with its redraw, and a
// redraw alone, from the root, the first and last directories of each depth
// and the deepest one (goal 1 ms for the slowest); the type-ahead search and
// F4 again (goal 50 ms per step).
//
//   build/bench/bench_big_tree [PART ...]   ($KIV_BENCH_RUNS rounds, default 7;
//     parts: jump scan startup f8 f8root f10 delete f7 f9 keys, all by default)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "bench/bench_util.h"
#include "bench/null_kit.h"
#include "bench/runner.h"
#include "bench/tmux_session.h"
#include "browser/browser.h"
#include "browser/tree_view.h"
#include "kit/kit_window.h"
#include "platform/platform.h"
#include "platform/posix_platform.h"

namespace fs = std::filesystem;

namespace {

bool generateWide(const std::string& root) {
  if (mkdir(root.c_str(), 0755) != 0 || mkdir((root + "/wide").c_str(), 0755) != 0) return false;
  int fd = open((root + "/wide").c_str(), O_RDONLY | O_DIRECTORY);
  bool ok = fd >= 0 && bench::makeNumbered(fd, "w", 100000, 6);
  if (fd >= 0) close(fd);
  return ok;
}

// VICTIM/Dnn/Enn, 100 x 100: the subtree Ctrl-Del deletes (and rm -rf).
bool makeVictim(const std::string& root) {
  std::error_code ec;
  fs::remove_all(root + "/VICTIM", ec);
  if (mkdir((root + "/VICTIM").c_str(), 0755) != 0) return false;
  int top = open((root + "/VICTIM").c_str(), O_RDONLY | O_DIRECTORY);
  bool ok = top >= 0 && bench::makeNumbered(top, "D", 100, 2);
  char name[8];
  for (int d = 0; ok && d < 100; ++d) {
    std::snprintf(name, sizeof name, "D%02d", d);
    int dd = openat(top, name, O_RDONLY | O_DIRECTORY);
    ok = dd >= 0 && bench::makeNumbered(dd, "E", 100, 2);
    if (dd >= 0) close(dd);
  }
  if (top >= 0) close(top);
  return ok;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

bool writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// A tree file of drive `letter`: the header, the root, then `body` (node
// lines below the root).
std::string treeFileText(char letter, const std::string& body) {
  return std::string(
             "% KIV Directory Tree 1.03\n%\n\xC4"
             "0") +
         letter + ":\n" + body;
}

// The node lines of the million's tree file below its root, its first node
// (the first of several) made a middle child so that another first
// child can stand before it.
std::string millionBelowRoot(const std::string& file) {
  size_t at = 0;
  int nodes = 0;
  while (at < file.size()) {
    size_t end = file.find('\n', at);
    if (end == std::string::npos) end = file.size();
    if (file[at] != '%' && ++nodes == 2) break;
    at = end + 1;
  }
  std::string body = file.substr(at);
  if (!body.empty()) body[0] = '\xC3';
  return body;
}

// The victim's node lines at depths 1-3, as a scan gives them.
std::string victimLines() {
  std::string out =
      "\xC2"
      "1VICTIM\n";
  char line[16];
  for (int d = 0; d < 100; ++d) {
    char kind = d == 0 ? '\xC2' : d == 99 ? '\xC0' : '\xC3';
    std::snprintf(line, sizeof line, "%c2D%02d\n", kind, d);
    out += line;
    for (int e = 0; e < 100; ++e) {
      kind = e == 0 ? '\xC2' : e == 99 ? '\xC0' : '\xC3';
      std::snprintf(line, sizeof line, "%c3E%02d\n", kind, e);
      out += line;
    }
  }
  return out;
}

// WIDEDEL/Wnnnnnn, 100,000 empty directories: the wide subtree Ctrl-Del
// deletes (and rm -rf).
bool makeWideVictim(const std::string& root) {
  std::error_code ec;
  fs::remove_all(root + "/WIDEDEL", ec);
  if (mkdir((root + "/WIDEDEL").c_str(), 0755) != 0) return false;
  int top = open((root + "/WIDEDEL").c_str(), O_RDONLY | O_DIRECTORY);
  bool ok = top >= 0 && bench::makeNumbered(top, "W", 100000, 6);
  if (top >= 0) close(top);
  return ok;
}

// The wide victim's tree file, as a scan gives it: its directories in
// directory order, or by name (sorted).
std::string wideVictimFile(const std::string& root, bool sorted) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(root + "/WIDEDEL")) names.push_back(e.path().filename());
  if (sorted) std::sort(names.begin(), names.end());
  std::string out =
      "\xC4"
      "1WIDEDEL\n";
  for (size_t i = 0; i < names.size(); ++i)
    out += (i == 0                  ? (names.size() == 1 ? "\xC4" : "\xC2")
            : i + 1 == names.size() ? "\xC0"
                                    : "\xC3") +
           std::string("2") + names[i] + "\n";
  return treeFileText('Y', out);
}

// kiv in tmux on one drive: `letter` at `root`, its tree file in `trees`.
std::string browserCommand(const std::string& kiv, char letter, const std::string& root, const std::string& trees,
                           const char* moreOptions = "") {
  char lower = static_cast<char>(letter - 'A' + 'a');
  return "cd " + bench::shellQuoted(root) +
         " && env -u kiv LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color DOSDRIVES=" +
         bench::shellQuoted(std::string(1, letter) + "=" + root + ";T=" + trees) + " KIV=" +
         bench::shellQuoted(std::string(moreOptions) + (*moreOptions ? " " : "") + "/drv " + lower + ", t:\\") +
         " KIV_CWD_FILE= " + bench::shellQuoted(kiv) + "; sleep 1000";
}

// A browser started afresh before every run (untimed) with the cursor moved
// by `keys`; the run sends `command` and waits for `done` to appear (or,
// with `gone`, for it to appear and then go).
struct BrowserRun {
  BrowserRun(std::string run, std::string shown, const char* moves)
      : command(std::move(run)), title(std::move(shown)), keys(moves) {}
  std::string command;
  std::string title;
  const char* keys;
  std::unique_ptr<bench::TmuxSession> s;
  bool started = false;

  void fresh() {
    s.reset();
    s = std::make_unique<bench::TmuxSession>(command);
    started = s->ok() && s->waitFor(title, true, 60);
    if (started && keys && *keys) {
      s->keys(keys);
      started = s->waitFor(title, true, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  bench::Command timed(const std::string& label, const char* key, const std::string& done, bool gone,
                       std::function<void()> before = nullptr) {
    bench::Command c{label, [this, key, done, gone]() -> double {
                       if (!started) return -1;
                       auto start = bench::Clock::now();
                       s->keys(key);
                       if (!s->waitFor(done, true, 120)) return -1;
                       if (gone && !s->waitFor(done, false, 120)) return -1;
                       return bench::since(start);
                     }};
    c.before = [this, before] {
      if (before) before();
      fresh();
    };
    return c;
  }
};

// Ctrl-Del of the directory under the cursor, answered "ja": from the key
// to the first screen after the log's close that no longer shows `name`
// (the log may go a moment before the tree is drawn again). A run that
// fails says where it stopped and shows the screen.
bench::Command ctrlDel(BrowserRun& run, const std::string& label, const std::string& name) {
  return {label, [&run, name]() -> double {
            if (!run.started) return -1;
            auto start = bench::Clock::now();
            auto failed = [&run](const char* waiting) {
              std::fprintf(stderr, "Ctrl-Del run failed waiting for %s; the screen:\n%s\n", waiting,
                           run.s->screen().c_str());
              return -1.0;
            };
            run.s->keys("C-DC");
            if (!run.s->waitFor("Verzeichnis:", true, 120)) return failed("the question");
            run.s->keys("j Enter");
            if (!run.s->waitFor("Delete", true, 120)) return failed("the log");
            if (!run.s->waitFor("Delete", false, 300)) return failed("the log to close");
            if (!run.s->waitFor(name, false, 60)) return failed("the directory to leave the screen");
            return bench::since(start);
          }};
}

// The node of a path below the root (names as in the tree), or -1.
int32_t nodeOf(DirTree* tree, const char* path) {
  int32_t found = tree->findPath(path, false, true);
  return found >= 0 && std::strcmp(tree->pathOf(found), path) == 0 ? found : -1;
}

// Cursor keys, redraws and searches on the loaded tree, in this process.
void inProcessFigures(const std::string& drive) {
  std::unique_ptr<Platform> posix = makePosixPlatform();
  Platform* previous = setPlatform(posix.get());
  NullKit kit;
  setKit(&kit);
  kit.open();
  AppState* app = AppState::create();
  char name[16] = {};
  parseOptions(app, "/drv c, t:\\ ", name);
  if (!app->selectDrive('C', false) || app->tree->count() < 1000000) {
    std::printf("the tree file could not be read in-process: no key figures\n");
    AppState::destroy(app);
    kit.close();
    setPlatform(previous);
    return;
  }
  (void)drive;
  chooseColours(app, false);
  KitWindow* window = KitWindow::create(&kit, 0, 1, 80, 23, TreeView::onEvent, app, "dtwin");
  TreeView::setCurrent(app, 0);
  window->show();
  DirTree* tree = app->tree;
  std::vector<int32_t> starts = {0, 1, tree->count() - 1};  // the root, the first and the last node
  for (const char* path : {"C:\\A00\\", "C:\\A99\\", "C:\\A00\\B00\\", "C:\\A99\\B99\\", "C:\\A00\\B00\\C00\\",
                           "C:\\A50\\B50\\C50\\", "C:\\A99\\B99\\C98\\", "C:\\A99\\B99\\C98\\ZLASTDIR\\"})
    if (int32_t n = nodeOf(tree, path); n >= 0) starts.push_back(n);
  const uint16_t keys[] = {keyUp, keyDown, keyLeft, keyRight, keyHome, keyEnd, keyPgUp, keyPgDn, 0};
  bench::Figures cursor;
  cursor.label = "cursor keys and redraws";
  auto now = [] { return bench::Clock::now(); };
  for (int32_t start : starts)
    for (uint16_t key : keys) {
      std::vector<double> runs;
      for (int r = 0; r < 7; ++r) {
        TreeView::moveTo(app, start, window->rows(), window->cols());
        TreeView::center(app, window->rows());
        auto t = now();
        if (key)
          Browser::handleKey(window, key);
        else
          window->repaint();  // a redraw alone
        runs.push_back(bench::since(t));
      }
      std::sort(runs.begin(), runs.end());
      cursor.seconds.push_back(runs[runs.size() / 2]);
    }
  std::printf("  %-58s median %9.3f ms  max %9.3f ms  (%zu keys from %zu nodes, each the median of 7)\n",
              cursor.label.c_str(), cursor.median() * 1e3,
              *std::max_element(cursor.seconds.begin(), cursor.seconds.end()) * 1e3, cursor.seconds.size(),
              starts.size());
  bench::timeGoal("a cursor key or redraw, 1,000,000 directories", cursor, 1e-3, true);

  // Type-ahead "z" from the root finds ZLASTDIR at the end; F4 again from
  // there finds nothing after it and starts again at the top.
  bench::Figures search;
  search.label = "type-ahead z, then F4";
  for (int r = 0; r < bench::runsWanted(); ++r) {
    TreeView::setCurrent(app, 0);
    auto t = now();
    Browser::handleKey(window, 'z');
    search.seconds.push_back(bench::since(t));
    bool found = std::strstr(tree->pathOf(app->currentNode), "ZLASTDIR") != nullptr;
    t = now();
    Browser::handleKey(window, keyF4);
    search.seconds.push_back(bench::since(t));
    if (!found || !std::strstr(tree->pathOf(app->currentNode), "ZLASTDIR")) search.seconds.clear();
  }
  if (!search.seconds.empty())
    std::printf("  %-58s median %9.2f ms  max %9.2f ms  (%zu steps)\n", search.label.c_str(), search.median() * 1e3,
                *std::max_element(search.seconds.begin(), search.seconds.end()) * 1e3, search.seconds.size());
  bench::timeGoal("F4 / type-ahead search step, 1,000,000 directories", search, 0.05, true);

  KitWindow::destroy(window);
  tree->modified = 0;
  AppState::destroy(app);
  kit.close();
  setPlatform(previous);
}

}  // namespace

// Parts to run (all by default): jump, scan, startup, f8, f8root, f10, delete, f7, f9
// (tmux), keys (in-process).
bool wanted(int argc, char** argv, const char* part) {
  if (argc < 2) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], part) == 0) return true;
  return false;
}

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures as they come, also into a pipe
  std::string kiv = bench::builtProgram("app/kiv");
  if (kiv.empty()) return 1;
  std::string drive = bench::millionDrive();
  std::string wide = bench::madeOnce("kiv-bench-wide-v1", "a directory of 100,000 directories", generateWide);
  if (drive.empty() || wide.empty()) return 1;
  std::string treeText = bench::kivDriveWithTreeFile(kiv, drive.c_str());
  if (treeText.empty()) return 1;
  fs::path treeDir = treeText, treeFile = treeDir / "DIRTREEC.KIV";
  std::error_code ec;
  const double fileMb = static_cast<double>(fs::file_size(treeFile, ec)) / (1024.0 * 1024.0);
  std::printf("tree file: %.1f MB\n", fileMb);

  if (wanted(argc, argv, "jump")) {
    std::printf("jump to the last directory, warm cache:\n");
    bench::Command jump{"kiv zlastdir", {{kiv, "zlastdir"}}};
    bench::Command grep{"grep -c ZLASTDIR TREEFILE", {{"grep", "-c", "ZLASTDIR", treeFile.string()}}};
    auto jumps = bench::measure({jump, grep});
    bench::goal("kiv NAME / grep -c NAME, 1,000,000 directories", jumps[0], jumps[1], 2.0);
    bench::memoryGoal("kiv NAME peak memory (goal: 2x the tree file)", jumps[0], 2 * fileMb);
  }
  if (wanted(argc, argv, "scan")) {
    std::printf("full scan with its save, warm cache:\n");
    bench::Command scan{"kiv /r zlastdir", {{kiv, "/r", "zlastdir"}}};  // a match: exit status 0
    bench::Command find{"find DIR -type d", {{"find", drive, "-type", "d"}}};
    auto scans = bench::measure({scan, find});
    bench::goal("kiv /r / find -type d, 1,000,000 directories", scans[0], scans[1], 0.8);
    bench::memoryGoal("kiv /r peak memory, 1,000,000 directories", scans[0], 64.0);
  }
  const std::string trees = treeDir.string();
  bool tmux = !bench::onPath("tmux").empty();
  if (!tmux) std::printf("tmux is not installed: no browser figures from the terminal\n");
  const std::string wideText = treeFileText('W',
                                            "\xC4"
                                            "1WIDE h=wide\n");
  BrowserRun million{browserCommand(kiv, 'C', drive, trees), "KIV V2.22g (C:)", "Right"};
  if (tmux && wanted(argc, argv, "startup")) {
    std::printf("the browser on 1,000,000 directories (tmux):\n");
    bench::Command startUp{"start-up to the first screen", [&]() -> double {
                             auto start = bench::Clock::now();
                             bench::TmuxSession s(browserCommand(kiv, 'C', drive, trees));
                             if (!s.ok() || !s.waitFor("\u2500\u2500\u2500C:", true, 60)) return -1;
                             return bench::since(start);
                           }};
    auto up = bench::measure({startUp});
    bench::timeGoal("browser start-up to the first screen, warm", up[0], 0.5);
  }
  // The first directory below the root (directory order: a hash order),
  // where the cursor goes with Right; its host name is its name in lower
  // case.
  std::string first = bench::firstTreeName(treeText);
  first = first.substr(0, first.find(' '));
  for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string a00 = drive + "/" + first;
  if (tmux && wanted(argc, argv, "f8")) {
    bench::Command f8 = million.timed("F8 on the first A (10,101 directories)", "F8", "Scan", true);
    bench::Command subtreeScan{
        "kiv /r of a drive rooted there",
        {{"sh", "-c",
          "cd " + bench::shellQuoted(a00) + " && DOSDRIVES=" + bench::shellQuoted("C=" + a00 + ";T=" + trees + "/a00") +
              " exec " + bench::shellQuoted(kiv) + " /r b00"}}};
    fs::create_directories(trees + "/a00", ec);
    bench::Command findA00{"find DIR -type d", {{"find", a00, "-type", "d"}}};
    auto f8s = bench::measure({f8, subtreeScan, findA00});
    bench::goal("F8 on 10,101 of 10^6 / kiv /r of that subtree", f8s[0], f8s[1], 1.2);
    bench::goal("F8 on 10,101 of 10^6 / find DIR -type d", f8s[0], f8s[2], 0);
  }
  if (tmux && wanted(argc, argv, "f8root")) {
    // Every directory looked up in the tree (all are there): against the
    // scan of the whole drive with its save.
    BrowserRun atRoot{browserCommand(kiv, 'C', drive, trees), "KIV V2.22g (C:)", ""};
    bench::Command f8 = atRoot.timed("F8 on the root (1,000,101 directories)", "F8", "Scan", true);
    bench::Command scan{"kiv /r NAME", {{kiv, "/r", "zlastdir"}}};
    auto f8s = bench::measure({f8, scan}, 5);
    bench::goal("F8 on the root / kiv /r, 1,000,000 directories", f8s[0], f8s[1], 1.2);
  }
  if (tmux && wanted(argc, argv, "f10")) {
    bench::Command f10 = million.timed("F10 on the first A", "F10", "Zeitliche Verteilung", false);
    bench::Command printfA00{"find DIR -printf '%s\\n'", {{"find", a00, "-printf", "%s\n"}}};
    auto f10s = bench::measure({f10, printfA00});
    bench::goal("F10 on 10,101 of 10^6 / find DIR -printf '%s'", f10s[0], f10s[1], 1.2);
  }
  if (tmux && wanted(argc, argv, "delete")) {
    // Ctrl-Del: drive X holds VICTIM on disk; its tree file has VICTIM's
    // 10,101 nodes in front of the million's.
    char tmpl[] = "/tmp/kiv-bench-delete-XXXXXX";
    std::string xroot = mkdtemp(tmpl) ? tmpl : "";
    const std::string xfile = treeFileText('X', victimLines() + millionBelowRoot(readFile(treeFile)));
    if (!xroot.empty() && makeVictim(xroot)) {
      BrowserRun victim{browserCommand(kiv, 'X', xroot, trees), "KIV V2.22g (X:)", "Right"};
      bench::Command del = ctrlDel(victim, "Ctrl-Del of VICTIM (10,101 directories)", "VICTIM");
      del.before = [&] {
        victim.s.reset();  // the last run's kiv saves its tree file as it goes
        makeVictim(xroot);
        writeFile(treeDir / "DIRTREEX.KIV", xfile);
        victim.fresh();
      };
      bench::Command rm{"rm -rf VICTIM", {{"rm", "-rf", xroot + "/VICTIM"}}};
      rm.before = [&] { makeVictim(xroot); };
      auto dels = bench::measure({del, rm});
      bench::goal("Ctrl-Del / rm -rf, 10,101 directories", dels[0], dels[1], 1.5);
      victim.s.reset();
      fs::remove_all(xroot, ec);
    }
    // Drive Y holds WIDEDEL, 100,000 directories wide, made again before
    // every run; its tree file as a scan gives it, in directory order and
    // sorted (where the deletion's order is not the tree's). It lies in
    // memory (/dev/shm) where there is one: on a disk that frees removed
    // directories slowly, one run of 100,000 removals takes rm a minute.
    const bool inMemory = access("/dev/shm", W_OK) == 0;
    char wideTmpl[] = "/dev/shm/kiv-bench-delete-XXXXXX";
    char wideDiskTmpl[] = "/tmp/kiv-bench-delete-XXXXXX";
    char* madeWide = inMemory ? mkdtemp(wideTmpl) : mkdtemp(wideDiskTmpl);
    std::string yroot = madeWide ? madeWide : "";
    const std::string where = inMemory ? ", tmpfs" : "";
    if (!yroot.empty() && makeWideVictim(yroot)) {
      for (const char* sort : {"", "/s"}) {
        BrowserRun victim{browserCommand(kiv, 'Y', yroot, trees, sort), "KIV V2.22g (Y:)", "Right"};
        bench::Command del =
            ctrlDel(victim, std::string("Ctrl-Del of 100,000 subdirectories") + (*sort ? ", sorted" : ""), "WIDEDEL");
        del.before = [&] {
          victim.s.reset();
          makeWideVictim(yroot);
          writeFile(treeDir / "DIRTREEY.KIV", wideVictimFile(yroot, *sort));
          victim.fresh();
        };
        bench::Command rm{"rm -rf WIDEDEL", {{"rm", "-rf", yroot + "/WIDEDEL"}}};
        rm.before = [&] { makeWideVictim(yroot); };
        auto dels = bench::measure({del, rm});
        bench::goal(
            ((*sort ? "Ctrl-Del sorted / rm -rf, 100,000 wide" : "Ctrl-Del / rm -rf, 100,000 wide") + where).c_str(),
            dels[0], dels[1], 1.5);
        victim.s.reset();
      }
    }
    if (!yroot.empty()) fs::remove_all(yroot, ec);
  }
  const std::string wideDir = wide + "/wide";
  if (tmux && wanted(argc, argv, "f7")) {
    std::printf("the browser on the 100,000-wide directory (tmux):\n");
    writeFile(treeDir / "DIRTREEW.KIV", wideText);
    bench::Command findWide{"find DIR -maxdepth 1 -type d", {{"find", wideDir, "-maxdepth", "1", "-type", "d"}}};
    for (const char* sort : {"", "/s"}) {
      BrowserRun w{browserCommand(kiv, 'W', wide, trees, sort), "KIV V2.22g (W:)", "Right"};
      bench::Command f7 = w.timed(std::string("F7 on 100,000 subdirectories") + (*sort ? ", sorted" : ""), "F7", "Scan",
                                  true, [&] { writeFile(treeDir / "DIRTREEW.KIV", wideText); });
      auto f7s = bench::measure({f7, findWide});
      bench::goal(
          *sort ? "F7 sorted / find -maxdepth 1 -type d, 100,000 wide" : "F7 / find -maxdepth 1 -type d, 100,000 wide",
          f7s[0], f7s[1], 1.2);
    }
  }
  if (tmux && wanted(argc, argv, "f9")) {
    writeFile(treeDir / "DIRTREEW.KIV", wideText);
    BrowserRun w{browserCommand(kiv, 'W', wide, trees), "KIV V2.22g (W:)", "Right"};
    bench::Command f9 = w.timed("F9 on 100,000 subdirectories", "F9", "Zeitliche Verteilung", false);
    bench::Command printfWide{"find DIR -maxdepth 1 -printf '%s\\n'",
                              {{"find", wideDir, "-maxdepth", "1", "-printf", "%s\n"}}};
    auto f9s = bench::measure({f9, printfWide});
    bench::goal("F9 / find -maxdepth 1 -printf '%s', 100,000 wide", f9s[0], f9s[1], 1.2);
  }

  if (wanted(argc, argv, "keys")) {
    std::printf("the browser's keys on 1,000,000 directories, in-process:\n");
    inProcessFigures(drive);
  }
  fs::remove_all(treeDir, ec);
  bench::printGoals();
  return 0;
}
