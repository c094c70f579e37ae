// A user's day on a realistic Linux home, through the real programs: jumps
// by Linux names and by host paths through the bash function, and tav by
// Linux names into xargs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_test_files.h"

namespace fs = std::filesystem;

namespace {

class LinuxNames : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kiv_linux_names_" + std::to_string(getpid()));
    fs::remove_all(root);
    home = root / "home";
    for (const char* d : {"Desktop", "Documents/Reports 2024", "Downloads", "Music", "Pictures/Urlaub 2023", "Videos",
                          "Templates", "Public", ".config/nvim", "Caf\xC3\xA9 Pl\xC3\xA4ne", "src/my-project-2023",
                          "src/my-project-2024/src/components",
                          "src/my-project-2024/node_modules/@babel/plugin-transform-async-generator-functions/lib"})
      fs::create_directories(home / d);
    fs::create_directories(root / "outside");
    fs::create_directories(root / "tmp");
    for (const char* f :
         {"Documents/report-2024-q1.pdf", "Documents/Reports 2024/report 2024 q2.pdf", "Downloads/archive.tar.gz",
          "Downloads/backup.2024.tar.gz", "Downloads/notes.txt", "src/my-project-2024/README.md"})
      writeFile(home / f, "x");
    root = fs::canonical(root);
    home = root / "home";
  }
  void TearDown() override { fs::remove_all(root); }

  // Runs `script` in bash with the shipped function, HOME as drive C.
  std::string bash(const std::string& script) {
    fs::path function = fs::path(KIV_SOURCE_DIR) / "shell/kiv.bash";
    writeFile(root / "tmp/script", "source '" + function.string() + "'\n" + script);
    std::string command = "env -i HOME='" + home.string() + "' DOSDRIVES='C=" + home.string() + "' TMPDIR='" +
                          (root / "tmp").string() + "' PATH='" + binaryDir() + "/app:" + binaryDir() +
                          "/finder:/usr/bin:/bin' bash --norc '" + (root / "tmp/script").string() + "' 2>&1";
    return commandOutput(command);
  }

  fs::path root, home;
};

// Jumps by Linux names (any case, blanks left out, UTF-8, a path of names)
// and by host paths, from deep down in node_modules, the tree scanned by
// the first of them.
TEST_F(LinuxNames, JumpsByLinuxNamesAndHostPathsThroughTheBashFunction) {
  const std::string deep =
      (home / "src/my-project-2024/node_modules/@babel/plugin-transform-async-generator-functions/lib").string();
  std::string out = bash("cd '" + deep +
                         "'\n"
                         "step() { kiv \"$@\"; echo \"$? $PWD\"; }\n"
                         "step documents\n"
                         "step my-project-2024/src\n"
                         "step 'reports 2024'\n"
                         "step REPORTS 2024\n"
                         "step caf\xC3\xA9\n"
                         "step urlaub\n"
                         "step '*generator-functions'\n"
                         "step ~/Downloads\n"
                         "step '~/src/my-project-2023'\n"
                         "step ../my-project-2024/./src/components\n"
                         "step ..\n"
                         "step .\n"
                         "step /r '" +
                         (home / "Music").string() +
                         "/'\n"
                         "step '" +
                         (root / "outside").string() +
                         "'\n"
                         "step /nowhere/at/all\n"
                         "step -- ./gone\n"
                         "step docume~1x\n");
  const std::string h = home.string();
  EXPECT_EQ(out, "0 " + h +
                     "/Documents\n"
                     "0 " +
                     h +
                     "/src/my-project-2024/src\n"
                     "0 " +
                     h +
                     "/Documents/Reports 2024\n"
                     "0 " +
                     h +
                     "/Documents/Reports 2024\n"
                     "0 " +
                     h +
                     "/Caf\xC3\xA9 Pl\xC3\xA4ne\n"
                     "0 " +
                     h +
                     "/Pictures/Urlaub 2023\n"
                     "0 " +
                     h +
                     "/src/my-project-2024/node_modules/@babel/plugin-transform-async-generator-functions\n"
                     "0 " +
                     h +
                     "/Downloads\n"
                     "0 " +
                     h +
                     "/src/my-project-2023\n"
                     "0 " +
                     h +
                     "/src/my-project-2024/src/components\n"
                     "0 " +
                     h +
                     "/src/my-project-2024/src\n"
                     "0 " +
                     h +
                     "/src/my-project-2024/src\n"
                     "0 " +
                     h +
                     "/Music\n"
                     "0 " +
                     root.string() +
                     "/outside\n"
                     "kiv: kein Verzeichnis: /nowhere/at/all\n"
                     "1 " +
                     root.string() +
                     "/outside\n"
                     "kiv: kein Verzeichnis: ./gone\n"
                     "1 " +
                     root.string() +
                     "/outside\n"
                     "1 " +
                     root.string() + "/outside\n");
  // The tree file keeps the Linux names; an upper-case 8.3 name would have none.
  std::string tree = readFile(home / "DIRTREEC.KIV");
  EXPECT_NE(tree.find(" h=Documents\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find(" h=Reports\\x202024\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find(" h=Caf\xC3\xA9\\x20Pl\xC3\xA4ne\n"), std::string::npos) << tree;
}

// tav finds by Linux names (a mask that runs across dots, a prefix) and
// hands host paths, one per line, to xargs; a mask given as a host path
// searches that directory.
TEST_F(LinuxNames, TavByLinuxNamesIntoXargs) {
  std::string out = bash(
      "cd ~/Music\n"
      "tav /p 'report*' | xargs -d '\\n' -n1 basename | sort\n"
      "echo --\n"
      "tav /p '*.tar.gz' | xargs -d '\\n' ls | sort\n"
      "echo --\n"
      "tav /p ~/Downloads/'*.txt'\n"
      "echo --\n"
      "tav /p 'nothing*' | wc -c; echo \"${PIPESTATUS[0]}\"\n"
      "tav /p /nowhere/'*.txt'; echo $?\n"
      "tav ~/Downloads/'none*'; echo\n");
  const std::string d = (home / "Downloads").string();
  EXPECT_EQ(out, "report 2024 q2.pdf\nreport-2024-q1.pdf\n--\n" + d + "/archive.tar.gz\n" + d +
                     "/backup.2024.tar.gz\n--\n" + d +
                     "/notes.txt\n--\n0\n0\n"
                     "tav: kein Verzeichnis: /nowhere\n1\n"
                     "Keine passende Datei gefunden ('" +
                     d + "/none*')\n\n");
}

// Host paths with letters beyond ASCII, relative and absolute, name their
// directories, and the mask part of a host mask matches in either case, as
// any mask does; a mask is named back as typed, also one that CP437 lacks.
TEST_F(LinuxNames, HostPathsWithLettersBeyondAsciiAreFound) {
  writeFile(home /
                "Downloads/\xC3\x9C"
                "ber.txt",
            "x");
  writeFile(home /
                "Downloads/\xC3\xBC"
                "ber 2.txt",
            "x");
  std::string out = bash(
      "cd ~/Downloads; kiv './../Caf\xC3\xA9 Pl\xC3\xA4ne'; echo \"$? $PWD\"\n"
      "cd /; kiv ~/'Caf\xC3\xA9 Pl\xC3\xA4ne'; echo \"$? $PWD\"\n"
      "cd ~/Downloads; tav /p './\xC3\xBC"
      "ber*' | sort\n"
      "tav /p ~/'Downloads/\xC3\x9C"
      "BER.TXT'\n"
      "tav './nix\xC3\xBC*'; echo\n"
      "tav 'STRA\xE1\xBA\x9E"
      "E*'; echo\n");
  const std::string cafe = (home / "Caf\xC3\xA9 Pl\xC3\xA4ne").string(), d = (home / "Downloads").string();
  EXPECT_EQ(out, "0 " + cafe + "\n0 " + cafe + "\n" + d +
                     "/\xC3\x9C"
                     "ber.txt\n" +
                     d +
                     "/\xC3\xBC"
                     "ber 2.txt\n" +
                     d +
                     "/\xC3\x9C"
                     "ber.txt\nKeine passende Datei gefunden ('./nix\xC3\xBC*')\n\n"
                     "Keine passende Datei gefunden ('STRA\xE1\xBA\x9E"
                     "E*')\n\n");
}

// A path the programs name back on standard error shows its control bytes
// as \xHH, as tav's no-match message shows a mask: a name taken from a
// listing or a completion may hold an escape sequence.
TEST_F(LinuxNames, PathsInMessagesShowTheirControlBytesEscaped) {
  std::string out = bash(
      "kiv $'./gone\\e[2J\\ttab'; echo $?\n"
      "tav /p $'/nowhere\\e]0;title\\a/*.txt'; echo $?\n");
  EXPECT_EQ(out,
            "kiv: kein Verzeichnis: ./gone\\x1B[2J\\x09tab\n1\n"
            "tav: kein Verzeichnis: /nowhere\\x1B]0;title\\x07\n1\n");
}

// A directory deeper than the DOS view holds (here 40 names below the
// home) stands in the tree as its deepest ancestor that fits. Named by its
// host path, even as "." or "..", it is handed over as it is, never as
// that ancestor; tav refuses a mask there, and a search from the current
// directory started there, with one line.
TEST_F(LinuxNames, DirectoriesDeeperThanTheTreeHoldsAreHandedOverAsTheyAre) {
  fs::path deep = home / "deep";
  for (int i = 1; i <= 40; ++i) deep /= "level-" + std::to_string(i);
  fs::create_directories(deep);
  writeFile(deep / "notes.txt", "x");
  const std::string d = deep.string(), up = deep.parent_path().string(), h = home.string();
  std::string out = bash(
      "step() { kiv \"$@\"; echo \"$? $PWD\"; }\n"
      "cd '" +
      d +
      "'\n"
      "step .\n"
      "step ..\n"
      "step documents\n"
      "step '" +
      d +
      "'\n"
      "tav /p ./'*.txt'; echo $?\n"
      "tav -r '*.txt'; echo $?\n");
  EXPECT_EQ(out, "0 " + d + "\n0 " + up + "\n0 " + h + "/Documents\n0 " + d +
                     "\ntav: zu tief f\xC3\xBCr die Laufwerkssicht: .\n1\n"
                     "tav: zu tief f\xC3\xBCr die Laufwerkssicht: .\n1\n");
  // The tree holds the levels that fit and nothing below them.
  std::string tree = readFile(home / "DIRTREEC.KIV");
  EXPECT_NE(tree.find(" h=level-10\n"), std::string::npos) << tree;
  EXPECT_EQ(tree.find(" h=level-40\n"), std::string::npos) << tree;
}

}  // namespace
