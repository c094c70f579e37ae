// kiv as a whole process on host directories: drives mapped with DOSDRIVES,
// the chosen directory read back from KIV_CWD_FILE, keys fed on standard
// input. Each scenario starts from a fresh set of drives:
//   A: FLOPPY (with its tree file)
//   C: DOSX\UTIL, DOS\UTIL, WORK\SRC, WORK\UTIL (tree file in that order)
//   D: TOOLS\UTIL (tree file)
//   E: ZETA, ALPHA, MID (no tree file)
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_test_files.h"

namespace fs = std::filesystem;

namespace {

// The stamp file kiv keeps beside a tree file (DIRSTMPx.KIV, or a unique
// name's digits as the letters G-V): not a tree file.
bool isStampFile(const std::string& name) {
  if (name.rfind("DIRSTMP", 0) == 0) return true;
  return name.size() > 4 && name.find_first_not_of("GHIJKLMNOPQRSTUV") == name.size() - 4;
}

// A tree file: one indented name per node, in pre-order (two blanks per level).
std::string treeFile(const std::vector<std::string>& lines) {
  std::string out = "% KIV Directory Tree 1.03\n%\n";
  std::vector<size_t> depth;
  for (const std::string& l : lines) depth.push_back(l.find_first_not_of(' ') / 2);
  for (size_t i = 0; i < lines.size(); ++i) {
    bool first = i == 0 || depth[i] > depth[i - 1];
    bool last = true;
    for (size_t j = i + 1; j < lines.size() && depth[j] >= depth[i]; ++j)
      if (depth[j] == depth[i]) last = false;
    out += first ? (last ? "\xC4" : "\xC2") : (last ? "\xC0" : "\xC3");
    out += static_cast<char>('0' + depth[i]);
    out += lines[i].substr(depth[i] * 2) + "\n";
  }
  return out;
}

// The tree file a scan writes of host directories named as `lines` in lower
// case: each node but the root carries its host name.
std::string scannedTreeFile(const std::vector<std::string>& lines) {
  std::istringstream in(treeFile(lines));
  std::string out;
  for (std::string l; std::getline(in, l);) {
    out += l;
    if (l[0] != '%' && l[1] != '0') {
      out += " h=";
      for (size_t k = 2; k < l.size(); ++k) out += static_cast<char>(std::tolower(static_cast<unsigned char>(l[k])));
    }
    out += "\n";
  }
  return out;
}

// The paths (below the root, "\" between names) a tree file holds.
std::vector<std::string> treePaths(const std::string& file) {
  std::vector<std::string> paths, stack;
  std::istringstream in(file);
  for (std::string l; std::getline(in, l);) {
    if (l.size() < 3 || l[0] == '%') continue;
    size_t depth = static_cast<size_t>(l[1] - '0');
    stack.resize(depth);
    stack.push_back(l.substr(2, l.find(' ', 2) - 2));  // the name ends at a blank
    if (depth == 0) continue;
    std::string p;
    for (size_t k = 1; k < stack.size(); ++k) p += (k > 1 ? "\\" : "") + stack[k];
    paths.push_back(p);
  }
  return paths;
}

const std::string kTreeC = treeFile({"C:", "  DOSX", "    UTIL", "  DOS", "    UTIL", "  WORK", "    SRC", "    UTIL"});
const std::string kTreeD = treeFile({"D:", "  TOOLS", "    UTIL"});

struct Outcome {
  int exitCode;
  std::string out;
  std::string published;  // "" when nothing was written
  std::string err;        // standard error
};

class KivEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kiv_e2e_" + std::to_string(getpid()));
    fs::remove_all(root);
    for (const char* d : {"a/floppy", "c/dosx/util", "c/dos/util", "c/work/src", "c/work/util", "d/tools/util",
                          "e/zeta", "e/alpha", "e/mid", "tmp"})
      fs::create_directories(root / d);
    writeFile(root / "a/DIRTREEA.KIV", treeFile({"A:", "  FLOPPY"}));
    writeFile(root / "c/DIRTREEC.KIV", kTreeC);
    writeFile(root / "d/DIRTREED.KIV", kTreeD);
    root = fs::canonical(root);
  }
  void TearDown() override { fs::remove_all(root); }

  std::string drives() const {
    std::string r = root.string();
    return "A=" + r + "/a;C=" + r + "/c;D=" + r + "/d;E=" + r + "/e" + extraDrives;
  }

  // Runs kiv in `cwd` (relative to the root) with `keys` on standard input.
  Outcome kiv(const std::string& cwd, const std::vector<std::string>& args, const std::string& keys = "") {
    const fs::path in = root / "tmp/in", out = root / "tmp/out", err = root / "tmp/err";
    const fs::path cwdFile = cwdFileName.empty() ? root / "tmp/cwd" : fs::path(cwdFileName);
    writeFile(in, keys);
    if (cwdFileName.empty()) fs::remove(cwdFile);
    std::string program = binaryDir() + "/app/kiv";
    std::vector<std::string> env = {"DOSDRIVES=" + drives(), "KIV_CWD_FILE=" + cwdFile.string(),
                                    "HOME=" + root.string(), "PATH=/usr/bin:/bin"};
    if (!kivVariable.empty()) env.push_back("KIV=" + kivVariable);
    if (!skipVariable.empty()) env.push_back("KIV_SKIP=" + skipVariable);
    if (homeOnly) env.erase(env.begin());    // no DOSDRIVES: drive C is HOME, the root
    for (const std::string& e : extraEnv) {  // a variable given again replaces the one above
      auto same = std::find_if(env.begin(), env.end(), [&](const std::string& x) {
        return x.compare(0, x.find('=') + 1, e, 0, e.find('=') + 1) == 0;
      });
      if (same != env.end())
        *same = e;
      else
        env.push_back(e);
    }
    std::vector<char*> argv = {program.data()}, envp;
    std::vector<std::string> argCopy = args;
    for (std::string& a : argCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    fs::path dir = root / cwd;
    pid_t pid = fork();
    if (pid == 0) {
      setsid();  // no controlling terminal, as in CI: the browser cannot open one
      int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (i < 0 || o < 0 || e < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
      // Permissions bind a normal user only: as root, run as nobody.
      if (asUser && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(127);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), "", readFile(err)};
    if (fs::exists(cwdFile)) {
      r.published = readFile(cwdFile);
      EXPECT_EQ(r.published.find('\0'), r.published.size() - 1) << "the path and one NUL";
      if (!r.published.empty() && r.published.back() == '\0') r.published.pop_back();
    }
    return r;
  }

  fs::path root;
  std::string kivVariable;   // "" = unset
  std::string skipVariable;  // KIV_SKIP; "" = unset
  bool homeOnly = false;     // DOSDRIVES unset
  std::vector<std::string> extraEnv;
  std::string extraDrives;  // more DOSDRIVES entries, each starting with ";"
  std::string cwdFileName;  // "" = a fresh root/tmp/cwd for every run
  bool asUser = false;      // run as a normal user (nobody when the test runs as root)
};

const std::string kUnchecked = "(not checked)";

struct Step {
  std::string cwd;
  std::vector<std::string> args;
  std::string keys;
  int exitCode;
  const char* published;  // relative to the root; nullptr = the start directory (cwd)
  std::string out;        // exact standard output, or kUnchecked
};

struct Scenario {
  const char* name;
  std::function<void(const fs::path&)> prepare;
  std::vector<Step> steps;
  std::function<void(const fs::path&)> check;
};

TEST_F(KivEndToEnd, Scenarios) {
  const std::vector<Scenario> scenarios = {
      {"exact path, then prefix, then wildcard",
       nullptr,
       {
           {"c/work", {"c:\\dos\\"}, "", 0, "c/dos", ""},
           {"c/work", {"c:\\dos"}, "", 0, "c/dosx", ""},
           {"c/work", {"c:\\dos\\util"}, "", 0, "c/dos/util", ""},
           {"c/work", {"dos\\util"}, "", 0, "c/dosx/util", ""},
           {"d/tools", {"C"}, "", 0, "c", ""},  // on another drive, a letter alone is that drive's root
       },
       nullptr},
      {"stepping through the matches, to the next drive and back",
       nullptr,
       {
           {"c/work", {"util"}, "", 0, "c/dosx/util", ""},
           {"c/dosx/util", {"util"}, "", 0, "c/dos/util", ""},
           {"c/dos/util", {"UTIL"}, "", 0, "c/work/util", ""},
           {"c/work/util", {"util"}, "", 0, "d/tools/util", ""},
           {"d/tools/util", {"util"}, "", 0, "c/dosx/util", ""},
       },
       [](const fs::path& r) {
         EXPECT_EQ(readFile(r / "c/DIRTREEC.KIV"), kTreeC);  // unchanged trees are not written
         EXPECT_FALSE(fs::exists(r / "e/DIRTREEE.KIV"));     // E has no tree file: skipped, not scanned
       }},
      {"a drive on A is searched only when it is current",
       nullptr,
       {
           {"c/work", {"floppy"}, "", 1, nullptr, ""},
           {"a", {"floppy"}, "", 0, "a/floppy", ""},
       },
       nullptr},
      {"without a terminal there is no browser: exit 1, the shell stays",
       nullptr,
       {{"c/work", {}, "", 1, nullptr, ""}},
       nullptr},
      {"no match: exit 1, no output, the shell stays",
       nullptr,
       {{"c/work/src", {"nothing"}, "", 1, nullptr, ""}},
       [](const fs::path& r) { EXPECT_EQ(readFile(r / "c/DIRTREEC.KIV"), kTreeC); }},
      {"the current directory missing from the tree is inserted and saved, with its host names",
       [](const fs::path& r) { fs::create_directories(r / "c/work/new/deep"); },
       {{"c/work/new/deep", {"src"}, "", 0, "c/work/src", ""}},
       [](const fs::path& r) {
         std::string want = treeFile({"C:", "  DOSX", "    UTIL", "  DOS", "    UTIL", "  WORK", "    SRC", "    UTIL",
                                      "    NEW", "      DEEP"});
         want.replace(want.find("2NEW\n"), 4, "2NEW h=new");
         want.replace(want.find("3DEEP\n"), 5, "3DEEP h=deep");
         EXPECT_EQ(readFile(r / "c/DIRTREEC.KIV"), want);
       }},
      {"/r rebuilds the current drive's tree",
       [](const fs::path& r) { fs::create_directories(r / "c/later"); },
       {
           {"c/work", {"later"}, "", 1, nullptr, ""},
           {"c/work", {"/rs", "later"}, "", 0, "c/later", kUnchecked},
       },
       [](const fs::path& r) {
         EXPECT_EQ(readFile(r / "c/DIRTREEC.KIV"), scannedTreeFile({"C:", "  DOS", "    UTIL", "  DOSX", "    UTIL",
                                                                    "  LATER", "  WORK", "    SRC", "    UTIL"}));
       }},
      // Standard output is a file in every scenario: scans write no progress
      // line into it (nor the question after a key).
      {"a rescan into a file (kiv /r dos > f) leaves no directory names there",
       nullptr,
       {{"c/work/src", {"/rs", "dos"}, "", 0, "c/dos", ""}},
       nullptr},
      {"a drive without a tree file is scanned, /s in name order",
       nullptr,
       {{"e", {"/s", "mid"}, "", 0, "e/mid", ""}},
       [](const fs::path& r) {
         EXPECT_EQ(readFile(r / "e/DIRTREEE.KIV"), scannedTreeFile({"E:", "  ALPHA", "  MID", "  ZETA"}));
       }},
      {"/drv d takes D out of the table",
       [](const fs::path& r) { fs::create_directories(r / "d/tools/fresh"); },
       {
           {"c/work/util", {"/drv", "d", "util"}, "", 0, "c/dosx/util", ""},
           // Started on D, D's tree is not even loaded (it would gain FRESH).
           {"d/tools/fresh", {"/drv d", "util"}, "", 0, "c/dosx/util", ""},
       },
       [](const fs::path& r) { EXPECT_EQ(readFile(r / "d/DIRTREED.KIV"), kTreeD); }},
      {"a virtual drive W rooted in C:\\WORK",
       nullptr,
       {
           {"c/work/src", {"/drv w, c:\\, c:\\work", "util"}, "", 0, "c/work/util", kUnchecked},
           {"c/work/util", {"/drv w, c:\\, c:\\work", "util"}, "", 0, "c/dosx/util", ""},
       },
       [](const fs::path& r) {
         std::string w = readFile(r / "c/DIRTREEW.KIV");
         EXPECT_NE(w.find("\n\xC4"
                          "0W:\n"),
                   std::string::npos)
             << w;
         EXPECT_EQ(w.find("DOSX"), std::string::npos) << w;
       }},
      {"/u gives the tree file a name of the disk's own",
       nullptr,
       {
           {"e", {"/u", "e", "/s", "alpha"}, "", 0, "e/alpha", ""},
           {"e/alpha", {"/ue", "mid"}, "", 0, "e/mid", ""},  // read from that file, no scan
       },
       [](const fs::path& r) {
         std::vector<std::string> files;
         for (const auto& entry : fs::directory_iterator(r / "e"))
           if (entry.is_regular_file() && !isStampFile(entry.path().filename().string()))
             files.push_back(entry.path().filename().string());
         ASSERT_EQ(files.size(), 1u);
         EXPECT_NE(files[0], "DIRTREEE.KIV");
         EXPECT_EQ(files[0].find_first_not_of("0123456789ABCDEF"), files[0].size() - 4) << files[0];
       }},
      {"a key during a scan answered n goes on", nullptr, {{"e", {"/s", "zeta"}, "xn", 0, "e/zeta", ""}}, nullptr},
      {"a key during a scan answered y aborts it",
       nullptr,
       {{"e", {"/s", "zeta"}, "xy", 1, nullptr, ""}},
       [](const fs::path& r) { EXPECT_EQ(readFile(r / "e/DIRTREEE.KIV"), treeFile({"E:"})); }},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    if (s.prepare) s.prepare(root);
    for (const Step& step : s.steps) {
      std::string args;
      for (const std::string& a : step.args) args += a + " ";
      SCOPED_TRACE("in " + step.cwd + ": kiv " + args);
      Outcome r = kiv(step.cwd, step.args, step.keys);
      EXPECT_EQ(r.exitCode, step.exitCode);
      EXPECT_EQ(r.published, (root / (step.published ? step.published : step.cwd)).string());
      if (step.out != kUnchecked) {
        EXPECT_EQ(r.out, step.out);
      }
    }
    if (s.check) s.check(root);
  }
}

// A stored jump lands only in the directory it names. The tree comes from a
// scan started deep down; then the disk changes, and the jump passes over
// every match that cannot be entered: one that is gone leaves the tree (with
// what lies below it), one that the disk could not be asked about (drive
// not there, no permission, a path too long for DOS) stays in it. With no
// match left the jump ends as one without a match: exit 1, the shell stays.
TEST_F(KivEndToEnd, StaleJumpsLandOnlyWhereTheyName) {
  const std::string start = "c/work/src/kiv source/platform/posix";
  // Nineteen levels of 12 characters, then a UTIL* whose path has 262.
  std::string deep = "c";
  for (int i = 0; i < 19; ++i) deep += "/ABCDEFGH.IJK";
  const std::string tooLong = deep + "/UTILITY1.ABC";
  struct JumpStep {
    std::vector<std::string> args;
    int exitCode;
    const char* published;  // nullptr: the start directory
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;  // the disk after the scan
    bool asUser;
    std::vector<JumpStep> steps;
    std::vector<std::string> gone, kept;  // tree paths afterwards
  };
  auto rm = [](std::vector<std::string> dirs) {
    return [dirs](const fs::path& r) {
      for (const std::string& d : dirs) fs::remove_all(r / d);
    };
  };
  const std::vector<Case> cases = {
      {"nothing changed", nullptr, false, {{{"util"}, 0, "c/dos/util"}}, {}, {"DOS\\UTIL", "DOSX\\UTIL", "WORK\\UTIL"}},
      {"a deleted directory: the next match, and the tree forgets it",
       rm({"c/dos/util"}),
       false,
       {{{"util"}, 0, "c/dosx/util"}, {{"util"}, 0, "c/dosx/util"}},
       {"DOS\\UTIL"},
       {"DOS", "DOSX\\UTIL"}},
      {"a deleted branch leaves the tree whole",
       rm({"c/dos"}),
       false,
       {{{"dos\\util"}, 0, "c/dosx/util"}},
       {"DOS", "DOS\\UTIL"},
       {"DOSX\\UTIL"}},
      {"a file that took the directory's name",
       [](const fs::path& r) {
         fs::remove_all(r / "c/dos/util");
         writeFile(r / "c/dos/util", "x");
       },
       false,
       {{{"util"}, 0, "c/dosx/util"}},
       {"DOS\\UTIL"},
       {"DOS"}},
      {"every match on C deleted: the next drive",
       rm({"c/dos/util", "c/dosx/util", "c/work/util"}),
       false,
       {{{"util"}, 0, "d/tools/util"}},
       {"DOS\\UTIL", "DOSX\\UTIL", "WORK\\UTIL"},
       {"DOS", "DOSX", "WORK\\SRC"}},
      {"every match deleted: exit 1, the shell stays",
       rm({"c/dos/util", "c/dosx/util", "c/work/util", "d/tools/util"}),
       false,
       {{{"util"}, 1, nullptr}},
       {"DOS\\UTIL", "DOSX\\UTIL", "WORK\\UTIL"},
       {"DOS", "DOSX", "WORK\\SRC"}},
      {"no permission to enter the match",
       [](const fs::path& r) { fs::permissions(r / "c/dos/util", fs::perms::none); },
       true,
       {{{"util"}, 0, "c/dosx/util"}},
       {},
       {"DOS\\UTIL"}},
      {"no search permission in the directory above it",
       [](const fs::path& r) { fs::permissions(r / "c/dos", fs::perms::owner_read | fs::perms::others_read); },
       true,
       {{{"util"}, 0, "c/dosx/util"}, {{"c:\\dos\\"}, 0, "c/dosx"}},
       {},
       {"DOS\\UTIL"}},
      {"a path longer than DOS allows",
       [&](const fs::path&) {},
       false,
       {{{"utility1"}, 1, nullptr}, {{"util"}, 0, "c/dos/util"}},
       {},
       {"WORK\\UTIL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    fs::create_directories(root / start);
    fs::create_directories(root / tooLong);
    fs::permissions(root / "tmp", fs::perms::all);  // the hand-off file, also for a normal user
    Outcome scan = kiv(start, {"/rs", "nothing"});  // the first run, deep down
    ASSERT_EQ(scan.exitCode, 1);
    std::vector<std::string> before = treePaths(readFile(root / "c/DIRTREEC.KIV"));
    ASSERT_NE(std::count(before.begin(), before.end(), "DOS\\UTIL"), 0) << readFile(root / "c/DIRTREEC.KIV");
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const std::string& p) {
      return p.size() + 3 > 259 && p.substr(p.size() - 12) == "UTILITY1.ABC";
    }));
    if (c.change) c.change(root);
    asUser = c.asUser;
    for (const JumpStep& step : c.steps) {
      SCOPED_TRACE("kiv " + step.args[0]);
      Outcome r = kiv(start, step.args);
      EXPECT_EQ(r.exitCode, step.exitCode) << r.err;
      EXPECT_EQ(r.published, (root / (step.published ? step.published : start)).string());
    }
    asUser = false;
    std::vector<std::string> after = treePaths(readFile(root / "c/DIRTREEC.KIV"));
    for (const std::string& p : c.gone) EXPECT_EQ(std::count(after.begin(), after.end(), p), 0) << p;
    for (const std::string& p : c.kept) EXPECT_EQ(std::count(after.begin(), after.end(), p), 1) << p;
    // Back to permissions under which the next set-up can remove everything.
    for (const char* d : {"c/dos", "c/dos/util"})
      if (fs::is_directory(root / d)) fs::permissions(root / d, fs::perms::owner_all);
  }
}

// A drive whose directory is missing (an unplugged stick whose tree file
// is kept on C with /drv) is not ready: its stored directories are never
// handed on, and its tree stays as it was for when the stick is back.
TEST_F(KivEndToEnd, AnUnpluggedDriveKeepsItsTree) {
  extraDrives = ";S=" + (root / "stick").string();
  const std::string stickTree = treeFile({"S:", "  PHOTOS", "    SUMMER"});
  writeFile(root / "c/DIRTREES.KIV", stickTree);
  const std::string start = "c/work/src";
  for (const char* name : {"summer", "s:\\photos\\"}) {
    SCOPED_TRACE(name);
    Outcome r = kiv(start, {"/drv", "s,c:\\", name});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.published, (root / start).string());
    EXPECT_EQ(readFile(root / "c/DIRTREES.KIV"), stickTree);
  }
  fs::create_directories(root / "stick/photos/summer");  // plugged in again
  Outcome r = kiv(start, {"/drv", "s,c:\\", "summer"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.published, (root / "stick/photos/summer").string());
}

// The hand-off file is written at every exit, so that a file used before
// never keeps an older answer; one that cannot be written is an error.
TEST_F(KivEndToEnd, HandOffAtEveryExit) {
  cwdFileName = (root / "tmp/reused").string();
  struct Row {
    std::vector<std::string> args;
    int exitCode;
    const char* published;  // relative to the root
  };
  const std::vector<Row> rows = {
      {{"util"}, 0, "c/dosx/util"},
      {{"nothing"}, 1, "c/work/src"},
      {{"/h"}, 0, "c/work/src"},
      {{}, 1, "c/work/src"},  // no terminal, no browser
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.empty() ? "(browser)" : row.args[0]);
    writeFile(cwdFileName, "/an/earlier/answer\n");
    Outcome r = kiv("c/work/src", row.args);
    EXPECT_EQ(r.exitCode, row.exitCode);
    EXPECT_EQ(r.published, (root / row.published).string());
  }
  // A file that cannot be written: one line, in the language chosen, also
  // for a host path handed over.
  cwdFileName = (root / "missing/cwd").string();
  const char* german = "kiv: KIV_CWD_FILE: Datei oder Verzeichnis nicht vorhanden\n";
  const char* english = "kiv: KIV_CWD_FILE: no such file or directory\n";
  const std::string hostPath = (root / "c/dosx").string();
  const struct {
    std::vector<std::string> args;
    const char* err;
  } failures[] = {
      {{"util"}, german},        {{"nothing"}, german},        {{hostPath}, german},
      {{"/e", "util"}, english}, {{"/e", "nothing"}, english}, {{"/e", hostPath}, english},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.args.back());
    Outcome r = kiv("c/work/src", f.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, f.err);
  }
}

// A save replaces the tree file by a new one: the new file keeps the old
// one's mode (and, as root, its owner), and a tree file that is a symbolic
// link stays one, its target replaced in the target's own directory (also
// on another file system, and created when the link dangles).
TEST_F(KivEndToEnd, SavingKeepsTheTreeFilesModeOwnerAndLink) {
  const fs::path file = "c/DIRTREEC.KIV";
  fs::path shm = "/dev/shm";
  struct stat here, there;
  bool otherFs = stat(shm.c_str(), &there) == 0 && stat(fs::temp_directory_path().c_str(), &here) == 0 &&
                 here.st_dev != there.st_dev;
  const fs::path shmFile = shm / ("kiv_e2e_" + std::to_string(getpid()) + ".kiv");
  struct Case {
    const char* name;
    std::string link;  // "" = a plain file; else the link's text, relative to c/
    fs::path target;   // where the tree then is, relative to the root (or absolute)
    bool targetExists;
  };
  std::vector<Case> cases = {
      {"a plain file", "", file, true},
      {"a link into another directory", "../store/tree.kiv", "store/tree.kiv", true},
      {"a chain of two links", "../store/link.kiv", "store/tree.kiv", true},
      {"a dangling link", "../store/new.kiv", "store/new.kiv", false},
  };
  if (otherFs) cases.push_back({"a link to another file system", shmFile.string(), shmFile, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    fs::create_directories(root / "store");
    fs::create_directories(root / "c/work/new/deep er");  // a host name with its alias
    const fs::path target = root / c.target;
    if (!c.link.empty()) {
      if (c.targetExists) fs::copy_file(root / file, target);
      fs::remove(root / file);
      if (c.link == "../store/link.kiv") fs::create_symlink("tree.kiv", root / "store/link.kiv");
      fs::create_symlink(c.link, root / file);
    }
    if (c.targetExists) {
      ASSERT_EQ(chmod(target.c_str(), 0640), 0);
      if (geteuid() == 0) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
      }
    }
    Outcome r = kiv("c/work/new/deep er", {"src"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.published, (root / "c/work/src").string());
    // The look-up inserted the current directory, so the tree was saved.
    // (with its host name where the run had to scan the drive first)
    EXPECT_TRUE(readFile(target).find("\xC0"
                                      "2NEW\n") != std::string::npos ||
                readFile(target).find("\xC0"
                                      "2NEW h=new\n") != std::string::npos)
        << readFile(target);
    if (!c.link.empty()) {
      EXPECT_TRUE(fs::is_symlink(root / file));
      EXPECT_EQ(fs::read_symlink(root / file), c.link);
    }
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    if (c.targetExists) {
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      if (geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 65534u);
      }
    }
    for (const fs::path& dir : {root / "c", root / "store", target.parent_path()})
      for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().filename().string()[0], '~') << e.path();
    fs::remove(shmFile);
  }
}

// A home directory as people have them: long names with blanks, UTF-8, a
// build tree six levels deep, hidden directories and a folder of a few
// hundred subdirectories, in several top-level branches.
const char* const kPhotosRaw = "Photos/2023 Sommer Gr\u00f6\u00dfe/RAW";  // UTF-8

void makeRealisticHome(const fs::path& home) {
  for (const char* d :
       {"Documents/Taxes 2024/Receipts", "Documents/Briefe an Oma",
        "Music/A Very Long Band Name With Many Words/Greatest Hits (Remastered)", kPhotosRaw,
        "src/kiv-project/build/CMakeFiles/kiv.dir/app", "src/kiv-project/.git/objects/pack", "zz last/old"})
    fs::create_directories(home / d);
  for (int i = 0; i < 300; ++i) fs::create_directories(home / "node_modules" / ("package-" + std::to_string(i)));
  for (int i = 0; i < 200; ++i) writeFile(home / "Photos" / ("IMG_" + std::to_string(1000 + i) + ".jpg"), "jpeg");
}

size_t directoriesBelow(const fs::path& dir) {
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) n += e.is_directory();
  return n;
}

size_t treeNodes(const std::string& treeFile) {
  size_t lines = static_cast<size_t>(std::count(treeFile.begin(), treeFile.end(), '\n'));
  return lines < 2 ? 0 : lines - 2;  // below the two header lines
}

// The first run on a drive scans it and then changes back to the directory it
// started in; from two levels down or deeper that once crashed. From deep
// directories of each branch, in directory order and sorted: a first run that
// finds nothing, a first run that jumps, and a rescan that jumps, each storing
// every directory.
TEST_F(KivEndToEnd, FirstRunsFromDeepDirectoriesOfARealisticHome) {
  const fs::path home = root / "h";
  makeRealisticHome(home);
  extraDrives = ";H=" + home.string();
  const size_t directories = directoriesBelow(home);
  const std::string raw = std::string("h/") + kPhotosRaw;
  const char* starts[] = {"h/Documents/Taxes 2024/Receipts", "h/src/kiv-project/build/CMakeFiles/kiv.dir/app",
                          "h/Music/A Very Long Band Name With Many Words/Greatest Hits (Remastered)", raw.c_str(),
                          "h/zz last/old"};
  for (const char* start : starts) {
    for (bool sorted : {false, true}) {
      SCOPED_TRACE(std::string("from ") + start + (sorted ? ", sorted" : ", in directory order"));
      auto args = [sorted](std::vector<std::string> words) {
        if (sorted) words.insert(words.begin(), "/s");
        return words;
      };
      struct Run {
        std::vector<std::string> args;
        bool fresh;  // without a tree file
        int exitCode;
        std::string published;
      } runs[] = {
          {args({"nothing"}), true, 1, ""},  // (what a run without a jump hands on is not the point here)
          {args({"receipts"}), true, 0, (root / "h/Documents/Taxes 2024/Receipts").string()},
          {args({"/r", "raw"}), false, 0, (root / raw).string()},
      };
      for (const Run& run : runs) {
        SCOPED_TRACE(run.args.back());
        if (run.fresh) fs::remove(home / "DIRTREEH.KIV");
        Outcome r = kiv(start, run.args);
        EXPECT_EQ(r.exitCode, run.exitCode);
        if (run.exitCode == 0) {
          EXPECT_EQ(r.published, run.published);
        }
        EXPECT_EQ(treeNodes(readFile(home / "DIRTREEH.KIV")), directories + 1);
      }
    }
  }
}

// A drive of 50,041 directories, more than a 16-bit index counts: the scan
// stores every one of them, a jump from the tree file reaches the last one
// (from the root and from deep inside), and so does a jump after a rescan.
TEST_F(KivEndToEnd, ATreeAboveTheSixteenBitLimit) {
  const fs::path big = fs::canonical(scratchDirectory("kiv_wide_" + std::to_string(getpid())));
  struct Remove {
    fs::path dir;
    ~Remove() { fs::remove_all(dir); }
  } remove{big};
  const std::string last = makeWideTree(big, 40, 1250);
  ASSERT_FALSE(last.empty());
  extraDrives = ";G=" + big.string();
  fs::create_symlink(big, root / "g");  // the runs start below it
  Outcome r = kiv("g", {"/r", "lastdir"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.published, (big / last).string());
  EXPECT_EQ(treeNodes(readFile(big / "DIRTREEG.KIV")), 40u * 1251 + 2);
  for (const char* from : {"g", "g/d00/e000", "g/d39/e1249"}) {
    SCOPED_TRACE(from);
    r = kiv(from, {"lastdir"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.published, (big / last).string());
  }
  r = kiv("g/d07", {"g:\\d39\\e1249\\"});  // a whole path, past index 32,767
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.published, (big / "d39/e1249").string());
}

// The tree file and the stamp file of a scan do not depend on the threads
// reading ahead, nor on how many: a realistic home with a folder of more
// than 32,768 entries (files, and directories with long UTF-8 names and
// blanks among them), scanned with no thread, with 2 and 8 reading ahead
// everywhere, and by default, into a tree file on another drive (so that
// writing it changes nothing scanned).
TEST_F(KivEndToEnd, AScanOnThreadsWritesTheFilesOfAScanOnOne) {
  const fs::path home = fs::canonical(scratchDirectory("kiv_threads_" + std::to_string(getpid())));
  struct Remove {
    fs::path dir;
    ~Remove() { fs::remove_all(dir); }
  } remove{home};
  makeRealisticHome(home);
  const fs::path inbox = home / "Inbox 2024 Gr\u00f6\u00dfe";
  fs::create_directories(inbox);
  int dir = open(inbox.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < 33000; ++i) {
    std::string name = "mail " + std::to_string(i) + (i % 2 ? ".eml" : " Antwort \u00fcber das Projekt.txt");
    if (i % 150 == 75) {
      name = "Ordner " + std::to_string(i) + " mit einem recht langen Namen \u00fcber " + std::string(120, 'z');
      ASSERT_EQ(mkdirat(dir, name.c_str(), 0755), 0);
      ASSERT_EQ(mkdirat(dir, (name + "/Anh\u00e4nge").c_str(), 0755), 0);
    } else {
      int f = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(f, 0);
      close(f);
    }
  }
  close(dir);
  // A directory's stamp is taken as settled only 2 s after its last change:
  // every scan below sees the same ones.
  sleep(3);
  fs::create_directories(root / "trees");
  extraDrives = ";H=" + home.string() + ";T=" + (root / "trees").string();
  kivVariable = "/drv h, t:\\";
  fs::create_symlink(home, root / "h");  // the runs start in it
  const size_t directories = directoriesBelow(home);
  ASSERT_GT(directories, 300u + 2 * 220);
  std::string tree, stamps;
  for (const char* threads : {"0", "2", "8", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(threads ? threads : "default");
    extraEnv.clear();
    if (threads) extraEnv.push_back(std::string("DOSTHREADS=") + threads);
    Outcome r = kiv("h", {"/r", "no-such-name"});
    EXPECT_EQ(r.exitCode, 1);
    const std::string t = readFile(root / "trees/DIRTREEH.KIV"), s = readFile(root / "trees/DIRSTMPH.KIV");
    EXPECT_EQ(treeNodes(t), directories + 1);
    if (tree.empty()) {
      ASSERT_NE(s.find('\n'), std::string::npos) << "a stamp file is written";
      tree = t;
      stamps = s;
      continue;
    }
    EXPECT_TRUE(t == tree) << "the tree file differs";
    EXPECT_TRUE(s == stamps) << "the stamp file differs";
  }
}

// KIV_SKIP keeps directories out of the tree by their host names (or their
// DOS names), with all they hold; unset, nothing is kept out.
TEST_F(KivEndToEnd, SkipPatternsKeepDirectoriesOutOfTheTree) {
  const fs::path p = root / "p";
  for (const char* d :
       {"proj/.git/objects", "proj/node_modules/left-pad", "proj/src/.cache", "proj/src/lib", "Notes.git"})
    fs::create_directories(p / d);
  extraDrives = ";P=" + p.string();
  auto names = [&] {
    std::string tree = readFile(p / "DIRTREEP.KIV"), out;
    std::istringstream in(tree);
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '%') out += line.substr(2) + " ";
    return out;
  };
  Outcome r = kiv("p", {"/r", "lib"});
  EXPECT_EQ(r.exitCode, 0);
  std::string all = names();
  EXPECT_EQ(treeNodes(readFile(p / "DIRTREEP.KIV")), 10u) << all;

  skipVariable = ".git;NODE_MODULES;.c*";
  r = kiv("p", {"/r", "lib"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.published, (p / "proj/src/lib").string());
  EXPECT_EQ(treeNodes(readFile(p / "DIRTREEP.KIV")), 5u) << names();  // P:, NOTES.GIT, PROJ, SRC, LIB
  r = kiv("p", {"left"});
  EXPECT_EQ(r.exitCode, 1);

  skipVariable = "*.git";  // .git by its host name, NOTES.GIT by its DOS name
  r = kiv("p", {"/r", "lib"});
  EXPECT_EQ(treeNodes(readFile(p / "DIRTREEP.KIV")), 7u) << names();
  EXPECT_EQ(r.err, "");

  // A path is no name: it keeps nothing out, and one line says so, naming
  // it as typed; learning, which may run at every prompt, says nothing.
  skipVariable = "proj/src/; .git: no-such-dir/";  // a trailing "/" is no path
  r = kiv("p", {"/r", "lib"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(treeNodes(readFile(p / "DIRTREEP.KIV")), 8u) << names();  // .git and OBJECTS alone go
  EXPECT_EQ(r.err, "kiv: KIV_SKIP: \"proj/src\" h\xC3\xA4lt nichts fern: ein Muster ist ein Name, kein Pfad\n");
  EXPECT_EQ(kiv("p", {"/e", "/r", "lib"}).err,
            "kiv: KIV_SKIP: \"proj/src\" keeps nothing out: a pattern is a name, not a path\n");
  EXPECT_EQ(kiv("p", {"/l"}).err, "");
}

// A chain of 30 directories below `dir`, made one name at a time (the whole
// host path may be longer than the kernel takes). Names of 12 bytes are 8.3
// names with their dot, as long as the alias of a long name without one.
void makeChain(const fs::path& dir, size_t nameLength) {
  fs::create_directories(dir);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; fd >= 0 && i < 30; ++i) {
    std::string name = std::to_string(100 + i) + std::string(nameLength - 3, 'n');
    if (nameLength == 12) name[8] = '.';
    int next = mkdirat(fd, name.c_str(), 0755) == 0 ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY) : -1;
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  close(fd);
}

// Host paths past the kernel's 4,096 bytes: a chain of 200-byte names stores
// exactly the levels that a chain of 12-character DOS names does (those whose
// DOS path fits), on every walk.
TEST_F(KivEndToEnd, AChainOfLongNamesIsStoredAsDeepAsOneOfShortNames) {
  std::vector<size_t> stored;
  for (size_t length : {12, 200}) {
    SCOPED_TRACE("names of " + std::to_string(length) + " bytes");
    const fs::path drive = root / ("h" + std::to_string(length));
    makeChain(drive, length);
    extraDrives = ";H=" + drive.string();
    // Without a tree file, /r walks twice in one run: the scan that makes
    // the tree, then the rescan, which finds every listing cached.
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(kiv(drive.filename(), {"/r", "nothing"}).exitCode, 1);
      stored.push_back(treeNodes(readFile(drive / "DIRTREEH.KIV")));
    }
  }
  EXPECT_EQ(stored, std::vector<size_t>(4, 1 + 20));  // the root, and 20 levels below it (the 20th not entered)
  EXPECT_EQ(std::system(("rm -rf '" + root.string() + "'").c_str()), 0);  // too deep for remove_all
}

// The unique tree-file name (/u) is made from the stamps of the base
// directory's entries. A folder keeps its stamp when its contents change (a
// DOS directory entry does; Linux moves the folder's modification time), so
// the drive keeps its tree file; a file changed in the base directory itself
// still gives a new name.
TEST_F(KivEndToEnd, UniqueNameStaysWhenContentsBelowChange) {
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool renamed;
  };
  const timespec y2001[2] = {{978307200, 0}, {978307200, 0}};
  const Row rows[] = {
      // Linux moves the folder's time to the moment of the change; a test
      // made within the same two seconds moves it on purpose.
      {"a file added in a top-level folder",
       [&](const fs::path& e) {
         writeFile(e / "alpha" / "new.txt", "new");
         utimensat(AT_FDCWD, (e / "alpha").c_str(), y2001, 0);
       },
       false},
      {"a file of the base directory rewritten",
       [&](const fs::path& e) {
         writeFile(e / "notes.txt", "longer now");
         utimensat(AT_FDCWD, (e / "notes.txt").c_str(), y2001, 0);
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TearDown();
    SetUp();
    const fs::path e = root / "e";
    writeFile(e / "notes.txt", "x");
    auto treeFiles = [&] {
      std::vector<std::string> files;
      for (const auto& entry : fs::directory_iterator(e))
        if (entry.path().extension() == ".KIV" && !isStampFile(entry.path().filename().string()))
          files.push_back(entry.path().filename().string());
      return files;
    };
    ASSERT_EQ(kiv("e", {"/ue", "alpha"}).exitCode, 0);
    const std::vector<std::string> before = treeFiles();
    ASSERT_EQ(before.size(), 1u);
    row.change(e);
    ASSERT_EQ(kiv("e", {"/ue", "mid"}).exitCode, 0);
    const std::vector<std::string> after = treeFiles();
    if (row.renamed) {
      EXPECT_EQ(after.size(), 2u);  // a new name, the old file left behind
    } else {
      EXPECT_EQ(after, before);  // read from that file again, no scan
    }
  }
}

// A directory made after the scan, deep down under long names: a jump to it
// misses (exit 1, silent), with /f (or KIV=/f) it refreshes the tree, reading
// only the directories that changed, and lands there; the tree file has the
// new directory afterwards.
TEST_F(KivEndToEnd, AMissedJumpRefreshesTheTreeWithF) {
  const fs::path deep = root / "e" / "Projects 2024" / "client-work" / "src";
  fs::create_directories(deep);
  fs::create_directories(root / "e" / "zeta" / "old");
  ASSERT_EQ(kiv("e", {"/s", "old"}).exitCode, 0);  // scans E and stamps it
  ASSERT_TRUE(fs::exists(root / "e" / "DIRSTMPE.KIV"));
  fs::create_directories(deep / "reports");
  const Outcome missed = kiv("e/zeta", {"reports"});
  EXPECT_EQ(missed.exitCode, 1);
  EXPECT_EQ(missed.out, "");
  EXPECT_EQ(missed.err, "");
  const Outcome found = kiv("e/zeta", {"/f", "reports"});
  EXPECT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(found.published, (deep / "reports").string());
  EXPECT_NE(readFile(root / "e" / "DIRTREEE.KIV").find("REPORTS"), std::string::npos);

  fs::create_directories(root / "e" / "mid" / "later");
  kivVariable = "/f";
  const Outcome viaVariable = kiv("e", {"later"});
  EXPECT_EQ(viaVariable.exitCode, 0) << viaVariable.err;
  EXPECT_EQ(viaVariable.published, (root / "e" / "mid" / "later").string());
  // Still silent and 1 when the refreshed tree has no match either.
  const Outcome none = kiv("e", {"nowhere"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, "");
}

// Names arrive in UTF-8 and are looked up as CP437: the tree file's GR\x9AN
// (GR\u00DCN) matches, and as the directory is gone it leaves the tree and
// the jump ends with 1. Read as bytes, the name would match nothing and the
// tree would stay as it was.
TEST_F(KivEndToEnd, Utf8NamesFromTheCommandLineAndTheVariable) {
  const std::string tree = treeFile({"C:", "  GR\x9AN", "  WORK"});
  const std::string without = treeFile({"C:", "  WORK"});
  writeFile(root / "c/DIRTREEC.KIV", tree);
  EXPECT_EQ(kiv("c/work", {"gr\xC3\x9Cn"}).exitCode, 1);
  EXPECT_EQ(readFile(root / "c/DIRTREEC.KIV"), without);
  writeFile(root / "c/DIRTREEC.KIV", tree);
  kivVariable = "/s GR\xC3\x9C";
  Outcome r = kiv("c/work", {"N"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.published, (root / "c/work").string());
  EXPECT_EQ(readFile(root / "c/DIRTREEC.KIV"), without);
  writeFile(root / "c/DIRTREEC.KIV", tree);
  EXPECT_EQ(kiv("c/work", {"\xC3\x9C"}).exitCode, 1);
  EXPECT_EQ(readFile(root / "c/DIRTREEC.KIV"), tree) << "the variable's GR\xC3\x9C and \xC3\x9C make GR\x9A\x9A";
}

// The shell function really moves the shell, keeps kiv's exit status and
// leaves no temporary file behind.
TEST_F(KivEndToEnd, BashFunctionChangesTheShellsDirectory) {
  fs::path script = fs::path(KIV_SOURCE_DIR) / "shell/kiv.bash";
  ASSERT_TRUE(fs::exists(script)) << script;
  std::string command = "env -i DOSDRIVES='" + drives() + "' TMPDIR='" + (root / "tmp").string() + "' PATH='" +
                        binaryDir() + "/app:/usr/bin:/bin' bash --norc -c 'source " + script.string() + "; cd " +
                        (root / "c/work").string() + "; kiv util; echo $?; pwd; kiv nothing; echo $?; pwd' 2>&1";
  int status = -1;
  std::string out = commandOutput(command, &status);
  EXPECT_EQ(status, 0);
  std::string util = (root / "c/dosx/util").string();
  EXPECT_EQ(out, "0\n" + util + "\n1\n" + util + "\n");
  EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

// The whole words answer before anything touches a disk: drive E has no tree
// file and gets none. An unknown word is one line on standard error and exit
// status 2; after "--" a word beginning with "-" is a name.
TEST_F(KivEndToEnd, CommandWordsAnswerBeforeAnyScan) {
  // The words are no option letters: "--help" is not h, e, l, p (a German
  // help from h, then English from e), "--he" prints no help.
  auto banners = [](const std::string& out) {
    size_t n = 0;
    for (size_t at = out.find("kiv V2"); at != std::string::npos; at = out.find("kiv V2", at + 1)) ++n;
    return n;
  };
  Outcome help = kiv("e/zeta", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Laufwerke:"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Shell-Funktion ausgeben"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("Drives:"), std::string::npos) << help.out;
  EXPECT_EQ(banners(help.out), 1u) << help.out;
  Outcome he = kiv("e/zeta", {"--he"});
  EXPECT_EQ(he.exitCode, 2);
  EXPECT_EQ(he.out, "");
  EXPECT_EQ(he.err, "kiv: unbekannte Option '--he' (Hilfe: kiv --help)\n");
  EXPECT_EQ(kiv("e/zeta", {"--version"}).out, "kiv " KIV_VERSION_TEXT "\n");
  kivVariable = "/e";  // the variable's /e: the help in English
  Outcome english = kiv("e/zeta", {"--help"});
  EXPECT_NE(english.out.find("Drives:\n"), std::string::npos) << english.out;
  EXPECT_NE(english.out.find("print the shell function"), std::string::npos) << english.out;
  EXPECT_EQ(english.out.find("Laufwerke:"), std::string::npos) << english.out;
  EXPECT_EQ(banners(english.out), 1u) << english.out;
  kivVariable.clear();
  // Every option and word of the manual has its line in either language.
  for (const Outcome& text : {help, english})
    for (const char* option : {"/r ", "/i ", "/f ", "/l ", "/n ", "/s ", "/h ", "/bw ", "/drv x ", "/u x ", "/e ",
                               "/25 ", "/43 ", "/50 ", "/m ", "--init ", "--version ", "-- "})
      EXPECT_NE(text.out.find(std::string("\n") + option), std::string::npos) << option << "\n" << text.out;
  // Without a terminal there is no browser: one line in kiv's language.
  EXPECT_EQ(kiv("c/work", {}).err,
            "kiv: der Verzeichnisbaum braucht ein Terminal; zum Springen einen Verzeichnisnamen angeben\n");
  EXPECT_EQ(kiv("c/work", {"/e"}).err,
            "kiv: the full-screen browser cannot run here; give a directory name to jump to\n");
  Outcome init = kiv("e/zeta", {"--init", "fish"});
  EXPECT_EQ(init.exitCode, 0);
  EXPECT_NE(init.out.find("function kiv "), std::string::npos);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--init"}, {"--init", "csh"}, {"--verbose", "util"}, {"/s", "--versio"}}) {
    Outcome r = kiv("e/zeta", args);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_EQ(r.out, "") << args.back();
  }
  EXPECT_FALSE(fs::exists(root / "e/DIRTREEE.KIV"));
  fs::create_directories(root / "c/-x");
  writeFile(root / "c/DIRTREEC.KIV", treeFile({"C:", "  WORK", "  -X"}));
  Outcome dash = kiv("c/work", {"--", "-x"});
  EXPECT_EQ(dash.exitCode, 0);
  EXPECT_EQ(dash.published, (root / "c/-x").string());
}

// A name word that the 1,023 characters of options and name have no room
// for is no reason to open the browser or to jump by the words before it:
// one line, status 1, the shell stays. A name that fits still jumps.
TEST_F(KivEndToEnd, NameTooLongForTheOptionTextIsRefused) {
  const std::string work = (root / "c/work").string();
  const std::string tooLong(1100, 'u');
  struct Row {
    std::string variable;
    std::vector<std::string> args;
  } rows[] = {{"", {tooLong}},       {"", {"util", tooLong}},       {"", {"/" + std::string(1030, 's'), tooLong}},
              {"", {"--", tooLong}}, {"", {"util", "--", tooLong}}, {"/e " + std::string(1015, 's'), {"util"}}};
  for (const Row& row : rows) {
    kivVariable = row.variable;
    Outcome r = kiv("c/work", row.args);
    EXPECT_EQ(r.exitCode, 1) << row.args.back().size();
    EXPECT_EQ(r.published, work) << row.args.back().size();
    EXPECT_NE(r.err.find(row.variable.empty() ? "kiv: Name zu lang" : "kiv: name too long"), std::string::npos)
        << r.err;
  }
  kivVariable.clear();
  EXPECT_EQ(kiv("c/work", {"util"}).exitCode, 0);
}

// Completion reads the stored trees of every drive (A, C and D have tree
// files) and nothing else: each matching name once, sorted; drive E, which
// has none, is not scanned. Letters are compared in upper case; the
// drive table is the variable's (/drv).
TEST_F(KivEndToEnd, CompletionListsStoredNamesOfEveryDrive) {
  EXPECT_EQ(kiv("e/zeta", {"--complete", "u"}).out, "UTIL\n");  // C's two and D's one
  EXPECT_EQ(kiv("e/zeta", {"--complete", ""}).out, "DOS\nDOSX\nFLOPPY\nSRC\nTOOLS\nUTIL\nWORK\n");
  EXPECT_EQ(kiv("e/zeta", {"--complete", "Do"}).out, "DOS\nDOSX\n");
  EXPECT_EQ(kiv("e/zeta", {"--complete", "nothing"}).out, "");
  EXPECT_EQ(kiv("e/zeta", {"--complete", "a-name-longer-than-any"}).exitCode, 0);
  kivVariable = "/drv d";
  EXPECT_EQ(kiv("e/zeta", {"--complete", "t"}).out, "");
  EXPECT_FALSE(fs::exists(root / "e/DIRTREEE.KIV"));
}

// Without DOSDRIVES drive C is the home directory, and no tree file goes into
// it: the tree file lives in ~/.local/state/kiv (or $XDG_STATE_HOME/kiv),
// and one an older kiv left in the home directory is read once and moved.
TEST_F(KivEndToEnd, WithoutDriveMapTreeFilesLiveInTheStateDirectory) {
  homeOnly = true;
  const fs::path state = root / ".local/state/kiv/DIRTREEC.KIV";
  EXPECT_EQ(kiv("c/work", {"/r", "nothing"}).exitCode, 1);
  EXPECT_TRUE(fs::exists(state));
  EXPECT_FALSE(fs::exists(root / "DIRTREEC.KIV"));
  EXPECT_EQ(fs::status(root / ".local/state/kiv").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(kiv("c/work", {"dosx"}).published, (root / "c/dosx").string());

  // The old place: read (its DOSX is found), moved, not scanned again.
  fs::remove(state);
  const std::string old = treeFile({"C:", "  C", "    DOSX", "    WORK", "  TMP"});
  writeFile(root / "DIRTREEC.KIV", old);
  EXPECT_EQ(kiv("c/work", {"dosx"}).published, (root / "c/dosx").string());
  EXPECT_FALSE(fs::exists(root / "DIRTREEC.KIV"));
  EXPECT_EQ(readFile(state), old);

  extraEnv = {"XDG_STATE_HOME=" + (root / "st").string()};
  EXPECT_EQ(kiv("c/work", {"/r", "nothing"}).exitCode, 1);
  EXPECT_TRUE(fs::exists(root / "st/kiv/DIRTREEC.KIV"));
  EXPECT_FALSE(fs::exists(root / "DIRTREEC.KIV"));
}

// A state directory or home directory written with a trailing slash, a
// doubled slash or a "." (XDG_STATE_HOME="$HOME/.local/state/", as start-up
// files often have it) is the same directory: the tree file goes there, not
// into the home directory.
TEST_F(KivEndToEnd, StateDirectoryWrittenWithExtraSlashesIsTheSame) {
  homeOnly = true;
  const std::string r = root.string();
  const std::string up = root.parent_path().string(), last = root.filename().string();
  const struct {
    const char* name;
    std::vector<std::string> env;
    fs::path state;
  } cases[] = {
      {"XDG_STATE_HOME with a trailing slash", {"XDG_STATE_HOME=" + r + "/st/"}, "st/kiv"},
      {"XDG_STATE_HOME with a doubled slash", {"XDG_STATE_HOME=" + r + "//st"}, "st/kiv"},
      {"XDG_STATE_HOME with a dot", {"XDG_STATE_HOME=" + r + "/./st/."}, "st/kiv"},
      {"HOME with a trailing slash", {"HOME=" + r + "/"}, ".local/state/kiv"},
      {"HOME with a doubled slash", {"HOME=" + up + "//" + last}, ".local/state/kiv"},
      {"HOME with a dot", {"HOME=" + up + "/./" + last + "/."}, ".local/state/kiv"},
      {"both", {"HOME=" + r + "/", "XDG_STATE_HOME=" + r + "/.local/state/"}, ".local/state/kiv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "st");
    fs::remove_all(root / ".local");
    extraEnv = c.env;
    EXPECT_EQ(kiv("c/work", {"/r", "nothing"}).exitCode, 1);
    EXPECT_TRUE(fs::exists(root / c.state / "DIRTREEC.KIV"));
    EXPECT_FALSE(fs::exists(root / "DIRTREEC.KIV"));
    fs::remove(root / "DIRTREEC.KIV");
    fs::remove(root / "DIRSTMPC.KIV");
  }
}

// The shells whose function is shipped and that are installed here.
struct Shell {
  std::string program;  // full path
  const char* script;
  const char* options;
  const char* status;
};

std::vector<Shell> installedShells() {
  const Shell shells[] = {{"bash", "kiv.bash", "--norc", "$?"},
                          {"zsh", "kiv.zsh", "-f", "$?"},
                          {"fish", "kiv.fish", "--no-config", "$status"}};
  std::vector<Shell> found;
  for (const Shell& sh : shells)
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
      if (fs::exists(dir + sh.program)) {
        found.push_back({dir + sh.program, sh.script, sh.options, sh.status});
        break;
      }
  return found;
}

// bash's completion of an option word offers every option letter kiv knows
// (/e, /i, /f, /l, /n among them), with the word's own prefix; tav's the same.
TEST_F(KivEndToEnd, CompletionOffersEveryOptionLetter) {
  if (!fs::exists("/bin/bash") && !fs::exists("/usr/bin/bash")) GTEST_SKIP() << "no bash";
  const std::string script = (fs::path(KIV_SOURCE_DIR) / "shell/kiv-completion.bash").string();
  EXPECT_EQ(commandOutput("bash --norc -c 'source " + script +
                          "; COMP_WORDS=(kiv -); COMP_CWORD=1; _kiv; printf \"%s \" \"${COMPREPLY[@]}\"'"),
            "-r -s -h -bw -e -i -f -l -n -m -u -drv -25 -43 -50 ");
  EXPECT_EQ(commandOutput("bash --norc -c 'source " + script +
                          "; COMP_WORDS=(tav /); COMP_CWORD=1; _tav; printf \"%s \" \"${COMPREPLY[@]}\"'"),
            "/s /r /l /f /b /p /n /c /z /e /d /h ");
}

// fish completes as bash and zsh do: the option letters after "-", "/" and
// "+" (never a directory name that, typed there, would be options), and
// names after "--", where "-LEAD" is a name.
TEST_F(KivEndToEnd, FishCompletesOptionLettersAfterEverySign) {
  std::string fish;
  for (const Shell& sh : installedShells())
    if (std::string(sh.script) == "kiv.fish") fish = sh.program;
  if (fish.empty()) GTEST_SKIP() << "no fish";
  fs::create_directories(root / "c/-lead");
  EXPECT_EQ(kiv("c/work", {"/r", "nothing"}).exitCode, 1);  // C's tree file, with -LEAD
  const fs::path shellDir = fs::path(KIV_SOURCE_DIR) / "shell";
  auto complete = [&](const std::string& line) {
    return commandOutput("env -i DOSDRIVES='" + drives() + "' HOME='" + root.string() + "' PATH='" + binaryDir() +
                         "/app:/usr/bin:/bin' " + fish + " --no-config -c 'source " +
                         (shellDir / "kiv-completion.fish").string() + "; source " +
                         (shellDir / "tav-completion.fish").string() + "; complete -C \"" + line + "\"' 2>&1");
  };
  const struct {
    const char* line;
    const char* offered;  // a line of the completions
    const char* notOffered;
  } cases[] = {
      {"kiv -", "-bw\n", "-LEAD"}, {"kiv +", "+drv\n", "-LEAD"},      {"kiv /", "/drv\n", "-LEAD"},
      {"kiv -l", "-l\n", "-LEAD"}, {"kiv -- -le", "-LEAD\n", "-l\n"}, {"kiv wo", "WORK\n", "-"},
      {"tav -", "-p\n", "/p"},     {"tav +", "+b\n", "/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string offered = complete(c.line);
    EXPECT_NE(offered.find(c.offered), std::string::npos) << offered;
    EXPECT_EQ(offered.find(c.notOffered), std::string::npos) << offered;
  }
}

// Each shipped function, where its shell is installed, moves the shell into
// a directory whose host name holds a blank (C:\MYWO~... for "my work") and
// keeps kiv's exit status.
TEST_F(KivEndToEnd, EveryShellFunctionChangesIntoAPathWithABlank) {
  fs::create_directories(root / "c/my work");
  const fs::path shellDir = fs::path(KIV_SOURCE_DIR) / "shell";
  std::vector<Shell> shells = installedShells();
  if (shells.empty()) GTEST_SKIP() << "no bash, zsh or fish installed";
  for (const Shell& sh : shells) {
    SCOPED_TRACE(sh.program);
    std::string command = "env -i DOSDRIVES='" + drives() + "' TMPDIR='" + (root / "tmp").string() + "' HOME='" +
                          root.string() + "' PATH='" + binaryDir() + "/app:/usr/bin:/bin' " + sh.program + " " +
                          sh.options + " -c 'source " + (shellDir / sh.script).string() + "; cd " +
                          (root / "c/work").string() + "; kiv /r mywo >/dev/null; echo " + sh.status +
                          "; pwd; kiv nothing; echo " + sh.status + "; pwd' 2>&1";
    std::string target = (root / "c/my work").string();
    EXPECT_EQ(commandOutput(command), "0\n" + target + "\n1\n" + target + "\n");
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
  }
}

// A hand-off file that is no longer the user's own is not read: once kiv
// has removed it (a signal ended kiv), anyone may make a file of that name
// in a shared TMPDIR, naming a directory of their choice. A stand-in for
// kiv does just that (as root, with a file of user nobody).
TEST_F(KivEndToEnd, EveryShellFunctionReadsOnlyItsOwnHandOffFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  const fs::path fake = root / "fake";
  fs::create_directories(fake);
  writeFile(fake / "kiv",
            "#!/bin/sh\nrm -f \"$KIV_CWD_FILE\"\nprintf '/\\0' > \"$KIV_CWD_FILE\"\nchown 65534 \"$KIV_CWD_FILE\"\n");
  fs::permissions(fake / "kiv", fs::perms::owner_all);
  const fs::path shellDir = fs::path(KIV_SOURCE_DIR) / "shell";
  std::vector<Shell> shells = installedShells();
  if (shells.empty()) GTEST_SKIP() << "no bash, zsh or fish installed";
  for (const Shell& sh : shells) {
    SCOPED_TRACE(sh.program);
    std::string command = "env -i TMPDIR='" + (root / "tmp").string() + "' HOME='" + root.string() + "' PATH='" +
                          fake.string() + ":/usr/bin:/bin' " + sh.program + " " + sh.options + " -c 'source " +
                          (shellDir / sh.script).string() + "; cd " + (root / "c/work").string() + "; kiv; pwd' 2>&1";
    EXPECT_EQ(commandOutput(command), (root / "c/work").string() + "\n");
  }
}

// The hand-off survives any name: each function lands in exactly the
// directory whose host name holds a trailing newline (beside a sibling
// without it), other newlines, blanks, a leading dash, $(...), backquotes,
// quotes, a star or bytes that are not UTF-8, and nothing of a name is run.
// The functions are the ones `kiv --init` prints.
TEST_F(KivEndToEnd, EveryShellFunctionTakesAnyNameAsItIs) {
  const std::vector<std::string> names = {"trail\n",     "trail",    " lead",      "end ",   "-x", "$(touch RAN)",
                                          "`touch RAN`", "\xFF\xFE", "two\nlines", "a\"q's", "*",  "nl\n\n"};
  std::string expected;
  for (size_t i = 0; i < names.size(); ++i) {
    // Parents PA, PB, ... so that no pattern C:\PX\? is the start of another.
    fs::path dir = root / "c" / ("p" + std::string(1, static_cast<char>('a' + i))) / names[i];
    fs::create_directories(dir);
    expected += dir.string() + std::string(1, '\0');
  }
  ASSERT_EQ(kiv("c/work", {"/r", "nothing"}).exitCode, 1);  // the tree file now knows them
  std::vector<Shell> shells = installedShells();
  if (shells.empty()) GTEST_SKIP() << "no bash, zsh or fish installed";
  for (const Shell& sh : shells) {
    SCOPED_TRACE(sh.program);
    const char* shell = std::strrchr(sh.script, '.') + 1;
    fs::path script = root / "tmp/script";
    std::string text = "kiv --init " + std::string(shell) + " > '" + (root / "tmp/function").string() + "'\n" +
                       "source '" + (root / "tmp/function").string() + "'\n";
    for (size_t i = 0; i < names.size(); ++i)
      text += "cd '" + (root / "c/work").string() + "'; kiv 'c:\\p" + std::string(1, static_cast<char>('a' + i)) +
              "\\?' >/dev/null; printf '%s\\0' \"$PWD\"\n";
    writeFile(script, text);
    std::string command = "cd '" + root.string() + "' && env -i LANG=C.UTF-8 DOSDRIVES='" + drives() + "' TMPDIR='" +
                          (root / "tmp").string() + "' HOME='" + root.string() + "' PATH='" + binaryDir() +
                          "/app:/usr/bin:/bin' " + sh.program + " " + sh.options + " -c 'source " + script.string() +
                          "' 2>&1";
    EXPECT_EQ(commandOutput(command), expected);
    for (const auto& e : fs::directory_iterator(root / "tmp"))
      EXPECT_NE(e.path().filename().string().rfind("kiv.", 0), 0u) << "left behind: " << e.path();
    for (const auto& e : fs::recursive_directory_iterator(root)) EXPECT_NE(e.path().filename(), "RAN") << e.path();
  }
}

}  // namespace
