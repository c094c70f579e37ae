// End-to-end runs of the real tav binary on a temporary host directory seen
// as drive C (DOSDRIVES), with keys on standard input. Keys of a scenario
// are either there from the start (pressed during the walk) or typed one at
// a time when a prompt has appeared, as a user would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string binary() {
  const char* dir = std::getenv("KIV_BINARY_DIR");
#ifdef KIV_BINARY_DIR
  if (!dir) dir = KIV_BINARY_DIR;
#endif
  return std::string(dir ? dir : ".") + "/finder/tav";
}

struct Result {
  int status = -1;
  std::string output;
};

// Runs tav in `cwd` with `args`; `tavVariable` (nullptr: unset) as TAV.
Result runTav(const fs::path& drive, const fs::path& cwd, const std::vector<std::string>& args, const char* tavVariable,
              const std::string& walkKeys, std::vector<std::string> promptKeys) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("DOSDRIVES", ("C=" + drive.string()).c_str(), 1);
    unsetenv("DOSLABELS");
    unsetenv("tav");
    if (tavVariable)
      setenv("TAV", tavVariable, 1);
    else
      unsetenv("TAV");
    std::string program = binary();
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  signal(SIGPIPE, SIG_IGN);
  int keys = in[1];
  if (!walkKeys.empty() && write(keys, walkKeys.data(), walkKeys.size()) < 0) {
  }
  if (promptKeys.empty()) {
    close(keys);
    keys = -1;
  }
  Result result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) > 0) {
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.output.append(buffer, static_cast<size_t>(n));
      if (keys >= 0 && result.output.back() == '\r') {
        std::string key = promptKeys.front();
        promptKeys.erase(promptKeys.begin());
        if (write(keys, key.data(), key.size()) < 0) {
        }
        if (promptKeys.empty()) {
          close(keys);
          keys = -1;
        }
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  if (keys >= 0) close(keys);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void makeFile(const fs::path& path, uintmax_t size = 0) {
  fs::create_directories(path.parent_path());
  std::ofstream(path.string()).close();
  if (size) fs::resize_file(path, size);  // sparse where the file system allows
}

std::string pad(const std::string& text, size_t width = 40) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string manyLines(int from, int to) {
  std::string out;
  char name[32];
  for (int i = from; i <= to; ++i) {
    std::snprintf(name, sizeof name, "c:\\many\\M%02d.LOG ", i);
    out += name;
    if (i < to) out += "\n";
  }
  return out;
}

const char kBanner[] = "TAV 1.04   Sun Jan 31 09:03:24 1993\n";

const char kEnglishHelp[] =
    "TAV file finder of the kiv/tav project - please report problems through the project's issue tracker\n"
    "Usage: TAV [Options] Filemask [Options]\n"
    "Options: /s       subdirectories             +s: on -s: off /s: toggle\n"
    "         /r       default search starts in.. +r: \\  -r: .\\  /r: toggle\n"
    "         /l       show file length           +l: on -l: off /l: toggle\n"
    "         /f       fuzzy-search               +f: on -f: off /f: toggle\n"
    "         /nXX     display XX fuzzy-files\n"
    "         /b       batch-mode                 /b: on\n"
    "         /e       english messages\n"
    "         /d       deutsche meldungen\n"
    "         /cXX     no of columns (default:  1)\n"
    "         /zXX     column size   (default: 40)\n"
    "         /?  /h   this help\n"
    "Search:  .\\mask   current path\n"
    "         c:\\mask  drive c\n"
    "Match:   *        zero or more characters\n"
    "         ?        one character\n"
    "Cancel:  ESC\n"
    "Default Options:  SET TAV=[Options]\n";

const char kGermanHelp[] =
    "TAV Dateisuche des kiv/tav-Projekts - Probleme bitte \xc3\xbc"
    "ber den Issue-Tracker des Projekts melden\n"
    "Benutzung: TAV [Options] Filemask [Options]\n"
    "Optionen: /s       Unterverzeichnisse         +s: an -s: aus /s: umschalten\n"
    "          /r       Suche startet in...        +r: \\  -r: .\\  /r: umschalten\n"
    "          /l       Datei-Laenge anzeigen      +l: an -l: aus /l: umschalten\n"
    "          /f       Fuzzy-Suche                +f: an -f: aus /f: umschalten\n"
    "          /nXX     XX Ergebnisse der Fuzzy-Suche anzeigen\n"
    "          /b       Batch-Modus                /b: on\n"
    "          /e       english messages\n"
    "          /d       Deutsche Meldungen\n"
    "          /cXX     Spaltenzahl   (Default:  1)\n"
    "          /zXX     Spaltenbreite (Default: 40)\n"
    "          /?  /h   Diese Hilfe\n"
    "Suche:    .\\mask   im aktuellen Verzeichnis\n"
    "          c:\\mask  im Laufwerk c\n"
    "Match:    *        beliebig viele Zeichen\n"
    "          ?        genau ein Zeichen\n"
    "Abbruch:  ESC\n"
    "Default Optionen:  SET TAV=[Optionen]\n";

class TavEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tav_e2e_XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/tav_e2e_XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    char* made = mkdtemp(name.data());
    if (!made) made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    root_ = new fs::path(made);
    const fs::path& r = *root_;
    makeFile(r / "a.txt", 1);
    makeFile(r / "b.txt", 3000000000u);  // beyond 2 GiB
    makeFile(r / "d.txt", 4);
    makeFile(r / "note.doc", 5);
    makeFile(r / "sub" / "c.txt", 123456789);
    makeFile(r / "sub" / "read.me", 7);
    char host[32];
    for (int i = 1; i <= 25; ++i) {
      std::snprintf(host, sizeof host, "m%02d.log", i);
      makeFile(r / "many" / host, static_cast<uintmax_t>(i));
    }
    // Met in this order: distances 2, 2, 5, 2 from the key AB.
    makeFile(r / "rank" / "ab1x");
    makeFile(r / "rank" / "ab2x");
    makeFile(r / "rank" / "ab3xxxx");
    makeFile(r / "rank" / "ab4x");
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*root_, ignored);
    delete root_;
  }
  static fs::path* root_;
};

fs::path* TavEndToEnd::root_ = nullptr;

TEST_F(TavEndToEnd, Scenarios) {
  ASSERT_TRUE(fs::exists(binary())) << binary() << " is missing: build the tav target";
  struct Scenario {
    const char* name;
    const char* cwd;  // below the drive's root
    std::vector<std::string> args;
    const char* tavVariable;
    std::string walkKeys;
    std::vector<std::string> promptKeys;
    int status;
    std::string expected;
  } scenarios[] = {
      {"help, German", "", {}, nullptr, "", {}, 1, kBanner + std::string(kGermanHelp)},
      {"help, English", "", {"/e"}, nullptr, "", {}, 1, kBanner + std::string(kEnglishHelp)},
      {"help once, nothing walked", "", {"/?", "x", "/h"}, "/e", "", {}, 1, kBanner + std::string(kEnglishHelp)},
      {"one column, three matches", "", {"-s", "*.txt"}, nullptr, "", {}, 0, "\\A.TXT \n\\B.TXT \n\\D.TXT "},
      {"one column, four matches", "", {"*.txt"}, nullptr, "", {}, 0, "\\A.TXT \n\\B.TXT \n\\D.TXT \n\\SUB\\C.TXT "},
      {"two columns, three matches",
       "",
       {"/c2", "-s", "*.txt"},
       nullptr,
       "",
       {},
       0,
       pad("\\A.TXT ") + "\\B.TXT \n\\D.TXT "},
      {"two columns, four matches",
       "",
       {"*.txt", "/c2"},
       nullptr,
       "",
       {},
       0,
       pad("\\A.TXT ") + "\\B.TXT \n" + pad("\\D.TXT ") + "\\SUB\\C.TXT \n"},
      {"lengths",
       "",
       {"/l", "/c2", "*.txt"},
       "/e",
       "",
       {},
       0,
       pad("       1 \\A.TXT ") + "3000000000 \\B.TXT \n" + pad("       4 \\D.TXT ") + "123456789 \\SUB\\C.TXT \n"},
      {"paging, a key continues",
       "",
       {"c:\\many\\*.log"},
       nullptr,
       "",
       {" "},
       0,
       manyLines(1, 22) + "\nmehr\r" + manyLines(23, 25)},
      {"paging, ESC stops", "", {"/e", "c:\\many\\*.log"}, nullptr, "", {"\x1b"}, 0, manyLines(1, 22) + "\nmore\r"},
      {"paging at the end of input reads ESC",
       "",
       {"c:\\many\\*.log"},
       nullptr,
       "",
       {},
       0,
       manyLines(1, 22) + "\nmehr\r"},
      {"batch mode", "", {"/b", "c:\\many\\*.log"}, nullptr, "", {}, 0, manyLines(1, 25)},
      {"current directory", "sub", {"-r", "*"}, nullptr, "", {}, 0, ".\\C.TXT \n.\\READ.ME "},
      {"current directory of drive c", "sub", {"c:*.txt"}, nullptr, "", {}, 0, "c:C.TXT "},
      {"no match, German", "", {"*.xyz"}, nullptr, "", {}, 0, "Keine passende Datei gefunden ('*.xyz')\n"},
      {"no match, English", "", {"*.xyz"}, "/e", "", {}, 0, "no match with '*.xyz'\n"},
      {"ESC during the walk",
       "",
       {"*.doc"},
       nullptr,
       "\x1b",
       {},
       0,
       "abort...\nKeine passende Datei gefunden ('*.doc')\n"},
      {"fuzzy list shows the key",
       "",
       {"/f", "/n2", "-s", "*.txt"},
       nullptr,
       "",
       {},
       0,
       "\\A.TXT \n\\B.TXT \n\\D.TXT \nFuzzy-Suche (.TXT):\n  1 \\D.TXT \n  1 \\B.TXT "},
      {"fuzzy count 3: later of equal distances first",
       "",
       {"/e", "/f", "/n3", "c:\\rank\\ab*"},
       nullptr,
       "",
       {},
       0,
       "c:\\rank\\AB1X \nc:\\rank\\AB2X \nc:\\rank\\AB3XXXX \nc:\\rank\\AB4X \nfuzzy-search (AB):\n"
       "  2 c:\\rank\\AB4X \n  2 c:\\rank\\AB2X \n  2 c:\\rank\\AB1X "},
  };
  for (const Scenario& s : scenarios) {
    Result r = runTav(*root_, *root_ / s.cwd, s.args, s.tavVariable, s.walkKeys, s.promptKeys);
    EXPECT_EQ(r.status, s.status) << s.name;
    EXPECT_EQ(r.output, s.expected) << s.name;
  }
}

}  // namespace
