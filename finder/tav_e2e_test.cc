// End-to-end runs of the real tav binary on a temporary host directory seen
// as drive C (DOSDRIVES), with keys on standard input. Keys of a scenario
// are either there from the start (pressed during the walk) or typed one at
// a time when a prompt has appeared, as a user would.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/program_test_files.h"
#include "platform/posix_names.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string binary() { return binaryDir() + "/finder/tav"; }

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
  // A key that cannot be written (tav already gone) shows in the output.
  auto type = [&keys](const std::string& k) { return k.empty() || write(keys, k.data(), k.size()) > 0; };
  type(walkKeys);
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
        type(promptKeys.front());
        promptKeys.erase(promptKeys.begin());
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

// DOS names of a host directory in the order the directory returns them,
// which is the order DOS (and the walk) sees. The fixture's names are valid
// 8.3 names, so their DOS names are their upper-case forms.
std::vector<std::string> directoryOrder(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  closedir(d);
  return names;
}

// Path and name of the files below `dir` whose DOS name ends with `suffix`,
// pre-order in directory order, as `prefix` plus the names.
void filesInOrder(const fs::path& dir, const std::string& prefix, bool recurse, const std::string& suffix,
                  std::vector<std::string>& out) {
  for (const std::string& name : directoryOrder(dir)) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (fs::is_directory(dir / lower)) {
      if (recurse) filesInOrder(dir / lower, prefix + name + "\\", true, suffix, out);
    } else if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      out.push_back(prefix + name);
    }
  }
}

std::vector<std::string> filesInOrder(const fs::path& dir, const std::string& prefix, bool recurse,
                                      const std::string& suffix = "") {
  std::vector<std::string> out;
  filesInOrder(dir, prefix, recurse, suffix, out);
  return out;
}

// The entries in one column: each with its blank, line ends between them.
std::string oneColumn(const std::vector<std::string>& entries, size_t from = 0, size_t to = SIZE_MAX) {
  std::string out;
  for (size_t i = from; i < entries.size() && i < to; ++i) {
    if (i > from) out += "\n";
    out += entries[i] + " ";
  }
  return out;
}

std::string pad(const std::string& text, size_t width = 40) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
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

// What --help adds to the help of /?.
const char kEnglishWords[] =
    "         /p       Linux paths, one a line    +p: on -p: off /p: toggle\n"
    "--help  --version  --    this help, the version, the mask follows\n";
const char kGermanWords[] =
    "          /p       Linux-Pfade zeilenweise    +p: an -p: aus /p: umschalten\n"
    "--help  --version  --    diese Hilfe, die Version, die Maske folgt\n";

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
    // Distances 2, 2, 5, 2 from the key AB.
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
  const fs::path& root = *root_;
  // The order the directories return their entries in decides the listing.
  std::vector<std::string> txt3 = filesInOrder(root, "\\", false, ".TXT");
  std::vector<std::string> txt4 = filesInOrder(root, "\\", true, ".TXT");
  std::vector<std::string> many = filesInOrder(root / "many", "c:\\many\\", false);
  std::vector<std::string> sub = filesInOrder(root / "sub", ".\\", false);
  std::vector<std::string> rank = filesInOrder(root / "rank", "c:\\rank\\", false);
  ASSERT_EQ(txt3.size(), 3u);
  ASSERT_EQ(txt4.size(), 4u);
  ASSERT_EQ(many.size(), 25u);
  // With lengths in the same order. A length of more than eight digits widens
  // its field, but the fill still counts the field as 9 characters.
  std::vector<std::string> sizedTxt4, filledTxt4;
  for (const std::string& f : txt4) {
    std::string length = f == "\\A.TXT"   ? "       1 "
                         : f == "\\B.TXT" ? "3000000000 "
                         : f == "\\D.TXT" ? "       4 "
                                          : "123456789 ";
    sizedTxt4.push_back(length + f + " ");
    filledTxt4.push_back(sizedTxt4.back() + std::string(40 - 9 - f.size() - 1, ' '));
  }
  // Among equal distances the file met later comes first: in the order the
  // directory returns them, the three names of distance 2 reversed.
  std::string ranked;
  for (auto it = rank.rbegin(); it != rank.rend(); ++it) {
    if (it->find("AB3XXXX") != std::string::npos) continue;
    ranked += (ranked.empty() ? "  2 " : " \n  2 ") + *it;
  }
  ranked += " ";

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
      // Whole words: --help in the language the options choose, exit 0; an
      // unknown word is refused (exit 2, nothing on standard output); after
      // "--" a word beginning with "-" is the mask.
      {"--help", "", {"--help", "x"}, "/e", "", {}, 0, kBanner + std::string(kEnglishHelp) + kEnglishWords},
      {"--help, /e after it",
       "",
       {"--help", "/e"},
       nullptr,
       "",
       {},
       0,
       kBanner + std::string(kEnglishHelp) + kEnglishWords},
      {"--help, German", "", {"--help"}, nullptr, "", {}, 0, kBanner + std::string(kGermanHelp) + kGermanWords},
      // A /h writes the help in the language in force there; its extra
      // lines follow it, not an /e after it.
      {"--help, /h before /e",
       "",
       {"--help", "/h", "/e"},
       nullptr,
       "",
       {},
       0,
       kBanner + std::string(kGermanHelp) + kGermanWords},
      {"--version is no rescan", "", {"--version"}, nullptr, "", {}, 0, "tav " KIV_VERSION_TEXT "\n"},
      {"unknown word", "", {"--mask", "*.txt"}, nullptr, "", {}, 2, ""},
      {"-- ends the options",
       "",
       {"-s", "--", "-*.txt"},
       nullptr,
       "",
       {},
       0,
       "Keine passende Datei gefunden ('-*.txt')\n"},
      {"one column, three matches",
       "",
       {"-s", "*.txt"},
       nullptr,
       "",
       {},
       0,
       txt3[0] + " \n" + txt3[1] + " \n" + txt3[2] + " "},
      {"one column, four matches",
       "",
       {"*.txt"},
       nullptr,
       "",
       {},
       0,
       txt4[0] + " \n" + txt4[1] + " \n" + txt4[2] + " \n" + txt4[3] + " "},
      {"two columns, three matches",
       "",
       {"/c2", "-s", "*.txt"},
       nullptr,
       "",
       {},
       0,
       pad(txt3[0] + " ") + txt3[1] + " \n" + txt3[2] + " "},
      {"two columns, four matches",
       "",
       {"*.txt", "/c2"},
       nullptr,
       "",
       {},
       0,
       pad(txt4[0] + " ") + txt4[1] + " \n" + pad(txt4[2] + " ") + txt4[3] + " \n"},
      {"lengths",
       "",
       {"/l", "/c2", "*.txt"},
       "/e",
       "",
       {},
       0,
       filledTxt4[0] + sizedTxt4[1] + "\n" + filledTxt4[2] + sizedTxt4[3] + "\n"},
      {"paging, a key continues",
       "",
       {"c:\\many\\*.log"},
       nullptr,
       "",
       {" "},
       0,
       oneColumn(many, 0, 22) + "\nmehr\r" + oneColumn(many, 22)},
      {"paging, ESC stops",
       "",
       {"/e", "c:\\many\\*.log"},
       nullptr,
       "",
       {"\x1b"},
       0,
       oneColumn(many, 0, 22) + "\nmore\r"},
      {"paging at the end of input reads ESC",
       "",
       {"c:\\many\\*.log"},
       nullptr,
       "",
       {},
       0,
       oneColumn(many, 0, 22) + "\nmehr\r"},
      {"batch mode", "", {"/b", "c:\\many\\*.log"}, nullptr, "", {}, 0, oneColumn(many)},
      {"current directory", "sub", {"-r", "*"}, nullptr, "", {}, 0, oneColumn(sub)},
      {"current directory of drive c", "sub", {"c:*.txt"}, nullptr, "", {}, 0, "c:C.TXT "},
      {"no match, German", "", {"*.xyz"}, nullptr, "", {}, 0, "Keine passende Datei gefunden ('*.xyz')\n"},
      {"no match, English", "", {"*.xyz"}, "/e", "", {}, 0, "no match with '*.xyz'\n"},
      // Arguments and the variable arrive in UTF-8 and are read as CP437, so
      // the mask comes back as typed.
      {"a UTF-8 mask is echoed as typed",
       "",
       {"gr\xC3\xBC\xC3\x9F"
        "e*"},
       nullptr,
       "",
       {},
       0,
       "Keine passende Datei gefunden ('gr\xC3\xBC\xC3\x9F"
       "e*')\n"},
      {"a UTF-8 mask from the variable", "", {"/e"}, "\xC3\x84rger*", "", {}, 0, "no match with '\xC3\x84rger*'\n"},
      {"ESC during the walk",
       "",
       {"*.doc"},
       nullptr,
       "\x1b",
       {},
       0,
       "abort...\nKeine passende Datei gefunden ('*.doc')\n"},
      {"a mask's control bytes are echoed as \\xNN, never obeyed",
       "",
       {"\x1B]0;owned\a*"},
       nullptr,
       "",
       {},
       0,
       "Keine passende Datei gefunden ('\\x1B]0;owned\\x07*')\n"},
      {"fuzzy list shows the key",
       "",
       {"/f", "/n2", "-s", "*.txt"},
       nullptr,
       "",
       {},
       0,
       oneColumn(txt3) + "\nFuzzy-Suche (.TXT):\n  1 " + txt3[2] + " \n  1 " + txt3[1] + " "},
      {"fuzzy count 3: later of equal distances first",
       "",
       {"/e", "/f", "/n3", "c:\\rank\\ab*"},
       nullptr,
       "",
       {},
       0,
       oneColumn(rank) + "\nfuzzy-search (AB):\n" + ranked},
  };
  for (const Scenario& s : scenarios) {
    Result r = runTav(root, root / s.cwd, s.args, s.tavVariable, s.walkKeys, s.promptKeys);
    EXPECT_EQ(r.status, s.status) << s.name;
    EXPECT_EQ(r.output, s.expected) << s.name;
  }
}

// Malformed DOSDRIVES and DOSLABELS entries, and a DOSTHREADS that is no
// count, are named on standard error as they came, but with their control
// bytes as \xNN: an entry holding an escape sequence cannot clear the
// screen or retitle the terminal.
TEST_F(TavEndToEnd, MalformedVariablesAreEchoedWithoutControlBytes) {
  const std::string drive = root_->string();
  struct Row {
    std::string drives, labels, expected, threads = "";
  };
  const Row rows[] = {
      {"C=" + drive + ";Q\x1B[2J=/x", "", "DOSDRIVES: skipped \"Q\\x1B[2J=/x\": not a drive letter A-Z\n"},
      {"C=" + drive + ";D=rel\x1B[1m\a", "", "DOSDRIVES: skipped \"D=rel\\x1B[1m\\x07\": not an absolute"},
      {"C=" + drive,
       "C=AB\x9B"
       "2J",
       "DOSLABELS: skipped \"C=AB\\x9B2J\": a label has printable ASCII"},
      {"C=" + drive, "", "tav: DOSTHREADS: ignored \"four\": not a number 0 or more\n", "four"},
      {"C=" + drive, "", "tav: DOSTHREADS: ignored \"-1\": not a number 0 or more\n", "-1"},
      {"C=" + drive, "", "tav: DOSTHREADS: ignored \"2\\x1B[2J\": not a number 0 or more\n", "2\x1B[2J"},
  };
  for (const Row& row : rows) {
    std::string command = "env DOSDRIVES='" + row.drives + "' DOSLABELS='" + row.labels + "' DOSTHREADS='" +
                          row.threads + "' '" + binary() + "' /b '*.none' 2>&1 </dev/null";
    std::string out = commandOutput(command);
    EXPECT_NE(out.find(row.expected), std::string::npos) << out;
    for (unsigned char c : out) EXPECT_TRUE(c >= 0x20 ? c != 0x7F && (c < 0x80 || c > 0x9F) : c == '\n') << out;
  }
  // A count, also one above the 8 threads used at most, says nothing.
  for (const char* threads : {"0", "3", "64", "99999999999999999999"}) {
    std::string command =
        "env DOSDRIVES='C=" + drive + "' DOSTHREADS=" + threads + " '" + binary() + "' /b '*.none' 2>&1 </dev/null";
    EXPECT_EQ(commandOutput(command), "Keine passende Datei gefunden ('*.none')\n") << threads;
  }
}

// An unknown whole word is refused on standard error in the language the
// option letters choose, from the arguments or from TAV; the last one wins.
TEST_F(TavEndToEnd, UnknownWordsAreRefusedInTheChosenLanguage) {
  struct Row {
    const char* variable;
    const char* args;
    const char* expected;
  } rows[] = {
      {"", "--mask '*.txt'", "tav: unbekannte Option '--mask' (Hilfe: tav --help)\n"},
      {"", "/e --mask '*.txt'", "tav: unknown option '--mask' (help: tav --help)\n"},
      {"/e", "--mask", "tav: unknown option '--mask' (help: tav --help)\n"},
      {"/e", "/sd --mask", "tav: unbekannte Option '--mask' (Hilfe: tav --help)\n"},
      {"", "--english", "tav: unbekannte Option '--english' (Hilfe: tav --help)\n"},
  };
  for (const Row& row : rows) {
    std::string command = "env DOSDRIVES='C=" + root_->string() + "' TAV='" + row.variable + "' '" + binary() + "' " +
                          row.args + " 2>&1 </dev/null";
    int status = -1;
    std::string out = commandOutput(command, &status);
    EXPECT_EQ(WEXITSTATUS(status), 2) << row.args;
    EXPECT_EQ(out, row.expected) << row.variable << " " << row.args;
  }
}

// Folders of many long names that share their alias prefix and extension,
// as cameras and data sets make them, listed by the real tav: every file
// once, under a name no other file has. 50,000 IMG_nnnnn.jpg are more than
// the 46,656 aliases IMG_~???.JPG holds (a listing used to spin there for
// ever); 600 backup-nnnn-archive all keep the alias of their name alone.
TEST(TavFolders, ManySimilarNamesGetDistinctAliases) {
  struct Row {
    const char* format;
    int count;
    bool allFromTheNameAlone;
  };
  const Row rows[] = {{"IMG_%05d.jpg", 50000, false}, {"backup-%04d-archive", 600, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    char made[] = "/tmp/tav_folder_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    std::set<std::string> alone;
    char name[32], alias[13];
    for (int i = 0; i < row.count; ++i) {
      std::snprintf(name, sizeof name, row.format, i);
      int fd = open((std::string(made) + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      close(fd);
      dosAlias(name, 0, alias);
      alone.insert(std::string("\\") + alias);
    }
    std::string command =
        "cd '" + std::string(made) + "' && DOSDRIVES='C=" + made + "' timeout 60 '" + binary() + "' /b '*' </dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> listed;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
      std::string l = line;
      while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
      listed.push_back(l);
    }
    EXPECT_EQ(pclose(p), 0);
    std::error_code ignored;
    fs::remove_all(made, ignored);
    std::set<std::string> distinct(listed.begin(), listed.end());
    EXPECT_EQ(listed.size(), static_cast<size_t>(row.count));
    EXPECT_EQ(distinct.size(), listed.size());
    if (row.allFromTheNameAlone) {
      EXPECT_EQ(distinct, alone);
    }
    for (const std::string& l : distinct) {
      char dos[13];
      EXPECT_TRUE(l.size() > 1 && toDosName(l.substr(1), dos)) << l;
    }
  }
}

}  // namespace

// Output that never arrived is not success: both programs report a write or
// close of standard output that failed, with one line on standard error and
// status 1, whether the disk is full or the reader has gone (SIGPIPE ignored,
// as some callers start their children).
TEST_F(TavEndToEnd, FailedOutputIsAnError) {
  const std::string tav = binary();
  const std::string kiv = tav.substr(0, tav.size() - std::strlen("finder/tav")) + "app/kiv";
  enum Target { full, closedPipe, null };
  struct Row {
    std::string program;
    std::vector<std::string> args;
    Target target;
    int status;
    const char* error;  // what standard error holds, "" for nothing
  };
  const Row rows[] = {
      {tav, {"/b", "*"}, full, 1, "tav: Standardausgabe: Datentr\xC3\xA4ger voll\n"},
      {tav, {"*"}, full, 1, "tav: Standardausgabe: Datentr\xC3\xA4ger voll\n"},
      {tav, {"/b", "/s", "*"}, closedPipe, 1, "tav: Standardausgabe: Pipe ohne Leser\n"},
      {tav, {"/e", "/b", "*"}, full, 1, "tav: standard output: disk full\n"},
      {tav, {"/e", "/b", "/s", "*"}, closedPipe, 1, "tav: standard output: broken pipe\n"},
      {tav, {"/b", "*"}, null, 0, ""},
      {kiv, {"/?"}, full, 1, "kiv: Standardausgabe: Datentr\xC3\xA4ger voll\n"},
      {kiv, {"/?"}, closedPipe, 1, "kiv: Standardausgabe: Pipe ohne Leser\n"},
      {kiv, {"/e", "/?"}, closedPipe, 1, "kiv: standard output: broken pipe\n"},
      {kiv, {"/?"}, null, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program + " " + row.args[0] + " target " + std::to_string(row.target));
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    if (row.target == closedPipe) close(out[0]);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGPIPE, SIG_IGN);
      int target = row.target == closedPipe ? out[1] : open(row.target == full ? "/dev/full" : "/dev/null", O_WRONLY);
      int none = open("/dev/null", O_RDONLY);
      dup2(none, 0);
      dup2(target, 1);
      dup2(err[1], 2);
      setenv("DOSDRIVES", ("C=" + root_->string()).c_str(), 1);
      unsetenv("KIV_CWD_FILE");
      if (chdir(root_->c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(row.program.c_str())};
      for (const std::string& a : row.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (row.target != closedPipe) close(out[0]);
    close(out[1]);
    close(err[1]);
    std::string error;
    char buffer[512];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), row.status);
    EXPECT_EQ(error, row.error);
  }
}
