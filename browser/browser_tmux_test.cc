// The real kiv in a real terminal: tmux runs it detached on a temporary
// drive, types keys and reads the screen back. Skipped where tmux cannot run.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/tmux_fixture.h"

#include "app/program_test_files.h"

namespace {

// The hand-off file holds the path and one NUL.
const std::string kNul(1, '\0');

class TmuxTest : public TmuxFixture {
 protected:
  void TearDown() override {
    for (const std::string& m : mounts_)
      if (umount(m.c_str()) != 0) umount2(m.c_str(), MNT_DETACH);  // before rm, which would empty it
    if (!wide_.empty()) std::filesystem::remove_all(wide_);
    TmuxFixture::TearDown();
  }

  // Drive G: a wide tree of more directories than a 16-bit index counts
  // (makeWideTree 33 x 1000), where kiv starts, through a link in the
  // fixture's directory. Its directory, "" when it could not be made.
  std::filesystem::path makeWideDrive(const std::string& tag) {
    wide_ = std::filesystem::canonical(scratchDirectory(tag + std::to_string(getpid())));
    if (makeWideTree(wide_, 33, 1000).empty()) return {};
    std::filesystem::create_directory_symlink(wide_, dir_ + "/big");
    extraDrives_ = ";G=" + wide_.string();
    startDir_ = "/big";
    return wide_;
  }

  // A tmpfs at <dir_><where> (made); false where the test may not mount.
  bool mountTmpfs(const std::string& where) {
    std::string at = dir_ + where;
    if (mkdir(at.c_str(), 0755) != 0 || mount("kivtest", at.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
    mounts_.push_back(at);
    return true;
  }

  // Starts kiv in <drive>/work (or startDir_); false when tmux cannot start a
  // session here.
  bool start() { return launch() && waitFor("KIV V2.22g"); }

  // Starts kiv without waiting for its screen.
  bool launch() {
    // The terminal's settings before and after kiv show that it was restored.
    return launchScript("cd '" + dir_ + startDir_ + "' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + extraEnv_ +
                        " DOSDRIVES='C=" + dir_ + "/drive" + extraDrives_ + "' KIV_CWD_FILE='" + dir_ +
                        "/cwd' kiv= KIV= '" + kiv_ + "' /s; " + finish("$?"));
  }

  // An interactive shell (program and options) in a new tmux server, with a
  // clean environment, kiv on PATH and drive C; true once it runs.
  bool startShell(const std::string& shell) {
    run(tmux() + " kill-server 2>/dev/null");
    run("rm -rf '" + dir_ + "/tmp' '" + dir_ + "/out'; mkdir '" + dir_ + "/tmp'");
    std::string bin = kiv_.substr(0, kiv_.rfind('/'));
    std::string command = "env -i TERM=\"$TERM\" LANG=C.UTF-8 HOME='" + dir_ + "' TMPDIR='" + dir_ + "/tmp' PATH='" +
                          bin + ":/usr/bin:/bin' DOSDRIVES='C=" + dir_ + "/drive' " + shell;
    if (!newSession("'" + command + "'")) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
  }
  // Types the line literally, then Enter.
  void type(const std::string& line) {
    std::string quoted;
    for (char c : line) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    run(tmux() + " send-keys -t kiv -l '" + quoted + "'");
    keys("Enter");
  }
  // The shell command that writes the current directory where typedResult
  // finds it (the file appears whole, by mv).
  std::string reportPwd() const { return "pwd > '" + dir_ + "/o'; mv '" + dir_ + "/o' '" + dir_ + "/out'"; }
  std::string typedResult() {
    for (int i = 0; i < 400; ++i) {
      if (access((dir_ + "/out").c_str(), F_OK) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string r = readFile(dir_ + "/out");
    unlink((dir_ + "/out").c_str());
    return r;
  }

  std::string extraDrives_;  // more DOSDRIVES entries after C, each starting with ";"
  std::string extraEnv_;     // more NAME=value words for kiv's environment
  std::string startDir_ = "/drive/work";
  std::vector<std::string> mounts_;  // unmounted in TearDown
  std::filesystem::path wide_;       // makeWideDrive's tree, removed in TearDown
};

TEST_F(TmuxTest, DrawsTheTreeMovesTheCursorAndHandsOverTheChoice) {
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  std::string s = screen();
  EXPECT_NE(line(s, 0).find("KIV V2.22g (C:)"), std::string::npos) << s;
  EXPECT_NE(line(s, 0).find("────"), std::string::npos) << s;
  EXPECT_NE(line(s, 1).find("───C:─┬─DOS"), std::string::npos) << s;
  EXPECT_NE(line(s, 2).find("      ├─GAMES"), std::string::npos) << s;
  EXPECT_NE(line(s, 3).find("      └─WORK──┬─DOC"), std::string::npos) << s;
  EXPECT_NE(line(s, 4).find("              └─SRC"), std::string::npos) << s;
  EXPECT_EQ(line(s, 29).rfind("C:\\WORK\\──", 0), 0u) << s;  // the path line

  keys("Right");
  ASSERT_TRUE(waitFor("C:\\WORK\\DOC\\")) << screen();
  keys("Down");
  ASSERT_TRUE(waitFor("C:\\WORK\\SRC\\")) << screen();
  keys("Home");
  ASSERT_TRUE(waitFor("\nC:\\──")) << screen();
  keys("Down Down Down Right Down");  // DOS, GAMES, WORK, DOC, SRC
  ASSERT_TRUE(waitFor("C:\\WORK\\SRC\\")) << screen();
  keys("Enter");
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + "/drive/work/src" + kNul);
  // The terminal is back to the shell's screen and settings.
  EXPECT_EQ(screen().find("KIV V2.22g"), std::string::npos) << screen();
  EXPECT_TRUE(terminalRestored());
}

// Started four levels down in the first top-level branch, on a drive with
// long, blank-holding and UTF-8 names and no tree file: the first scan runs
// before the browser opens, F2 scans again under curses, and both come back
// to the start directory, where the cursor stands and Enter hands it over.
TEST_F(TmuxTest, ScansFromADeepDirectoryComeBackToIt) {
  for (const char* d :
       {"/drive/dos/util", "/drive/dos/util/bin", "/drive/dos/util/bin/old", "/drive/work/Meine Dokumente",
        "/drive/work/Meine Dokumente/Gr\u00f6\u00dfe Fotos", "/drive/work/build.release"})
    ASSERT_EQ(mkdir((dir_ + d).c_str(), 0755), 0) << d;
  startDir_ = "/drive/dos/util/bin/old";
  if (!launch()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  ASSERT_TRUE(waitFor("KIV V2.22g")) << "exit status " << readFile(dir_ + "/status") << screen();
  ASSERT_TRUE(waitForLine(29, "C:\\DOS\\UTIL\\BIN\\OLD\\──")) << screen();
  ASSERT_EQ(mkdir((dir_ + "/drive/work/later").c_str(), 0755), 0);
  keys("F2");
  ASSERT_TRUE(waitFor("LATER")) << screen();
  EXPECT_TRUE(waitForLine(29, "C:\\DOS\\UTIL\\BIN\\OLD\\──")) << screen();
  keys("Enter");
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + startDir_ + kNul);
  std::string saved = readFile(dir_ + "/drive/DIRTREEC.KIV");
  for (const char* name : {"OLD", "LATER"}) EXPECT_NE(saved.find(name), std::string::npos) << saved;
}

TEST_F(TmuxTest, TerminalKeysArriveAsBiosCodes) {
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("C-Down");  // the window moves two rows down
  ASSERT_TRUE(waitForLine(3, "───C:─┬─DOS")) << screen();
  EXPECT_NE(line(screen(), 2).find("KIV V2.22g (C:)"), std::string::npos) << screen();
  keys("C-Home");
  ASSERT_TRUE(waitForLine(1, "───C:─┬─DOS")) << screen();
  keys("F1");
  ASSERT_TRUE(waitFor("Diese Hilfe")) << screen();
  keys("Escape");
  ASSERT_TRUE(waitForGone("Diese Hilfe")) << screen();  // a key at once after Esc would be Alt-key
  keys("'ä'");                                          // UTF-8 in, CP437 inside, UTF-8 out again in the search line
  ASSERT_TRUE(waitFor("Verzeichnissuche:")) << screen();
  EXPECT_TRUE(waitFor("│ ä ")) << screen();
  keys("Escape Escape");
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_TRUE(terminalRestored());
}

TEST_F(TmuxTest, TerminalRestoredAfterAScanAndASignal) {
  // The first run scans the drive before the browser starts and leaves the
  // tree file; the second one reads it, so its first scan runs under curses.
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("Escape");
  ASSERT_EQ(waitForExit(), "0\n");
  run(tmux() + " kill-server 2>/dev/null");
  unlink((dir_ + "/status").c_str());
  ASSERT_TRUE(start()) << screen();
  // A rescan polls the platform's keyboard while curses runs. The key after
  // it either stops the scan (and the question shows) or moves the cursor
  // after it: both only once the platform's keyboard was used.
  keys("F2 Right");
  bool seen = false;
  for (int i = 0; i < 400 && !seen; ++i) {
    std::string s = screen();
    seen = s.find("Abbrechen?") != std::string::npos || s.find("C:\\WORK\\DOC\\") != std::string::npos;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(seen) << screen();
  pid_t pid = kivPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(waitForExit(), "143\n");
  EXPECT_TRUE(terminalRestored());
}

TEST_F(TmuxTest, TerminalThatCannotPlaceTheCursorIsRefused) {
  // Without cursor addressing the browser would wait for keys on a screen
  // that shows nothing.
  extraEnv_ = "TERM=dumb";
  if (!launch()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  EXPECT_EQ(waitForExit(), "1\n");  // a browser that never ran is no success
  // "kann den Cursor nicht setzen", or "ist nicht verwendbar" where terminfo
  // lacks the type.
  EXPECT_NE(screen().find("kiv: der Terminaltyp \"dumb\""), std::string::npos) << screen();
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + "/drive/work" + kNul);  // the shell stays where it is
  EXPECT_TRUE(terminalRestored());
}

TEST_F(TmuxTest, TerminalWithoutATypeIsRefused) {
  // An empty TERM names no type; the line says what is missing.
  extraEnv_ = "TERM=";
  if (!launch()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  EXPECT_EQ(waitForExit(), "1\n");
  EXPECT_NE(screen().find("kiv: TERM ist nicht gesetzt"), std::string::npos) << screen();
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + "/drive/work" + kNul);
  EXPECT_TRUE(terminalRestored());
}

TEST_F(TmuxTest, EscChangesNoDirectory) {
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("Home");
  ASSERT_TRUE(waitFor("\nC:\\──")) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + "/drive/work" + kNul);  // the shell stays where it is
  EXPECT_TRUE(terminalRestored());
}

// Enter on a directory deleted since the tree was read: the browser stays,
// says so in the path line and drops the node; Esc then leaves the shell
// where it was, and the saved tree no longer holds the directory.
TEST_F(TmuxTest, EnterOnADirectoryGoneSinceStaysInTheBrowser) {
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("Up");  // from WORK to GAMES
  ASSERT_TRUE(waitForLine(29, "C:\\GAMES\\──")) << screen();
  ASSERT_EQ(rmdir((dir_ + "/drive/games").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past the listing cache's trust
  keys("Enter");
  ASSERT_TRUE(waitForLine(29, "Verzeichnis existiert nicht mehr")) << screen();
  EXPECT_EQ(screen().find("GAMES"), std::string::npos) << screen();
  EXPECT_TRUE(readFile(dir_ + "/status").empty());  // still running
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + "/drive/work" + kNul);
  EXPECT_EQ(readFile(dir_ + "/drive/DIRTREEC.KIV").find("GAMES"), std::string::npos);
}

TEST_F(TmuxTest, CtrlDelDeletesExactlyTheChosenSubtree) {
  for (const char* d : {"/drive/work/src/lib", "/drive/work/src/lib/deep"})
    ASSERT_EQ(mkdir((dir_ + d).c_str(), 0755), 0);
  for (const char* f : {"/drive/work/src/main.c", "/drive/work/src/lib/a.c", "/drive/work/doc/keep.txt"})
    std::ofstream(dir_ + f) << "twelve bytes";
  ASSERT_EQ(chmod((dir_ + "/drive/work/src/main.c").c_str(), 0444), 0);  // read-only goes too
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("Right Down");  // WORK, then DOC, then SRC
  ASSERT_TRUE(waitFor("C:\\WORK\\SRC\\──")) << screen();
  keys("C-DC");
  ASSERT_TRUE(waitFor("2 Dateien mit 24 Bytes in 3 Verzeichnissen")) << screen();
  EXPECT_TRUE(waitFor("würden gelöscht werden.")) << screen();
  EXPECT_NE(screen().find("│ C:\\WORK\\SRC\\"), std::string::npos) << screen();
  // Confirmed, and a key already typed: the deletion stops at its first file
  // and asks, above the empty log.
  keys("j Enter x");
  ASSERT_TRUE(waitFor("Löschen abbrechen?")) << screen();
  EXPECT_NE(screen().find("─Delete─"), std::string::npos) << screen();
  keys("Right Enter");  // "nein": go on
  ASSERT_TRUE(waitForGone("─Delete─")) << screen();
  std::string s = screen();
  EXPECT_NE(line(s, 3).find("└─WORK────DOC"), std::string::npos) << s;
  EXPECT_EQ(s.find("SRC"), std::string::npos) << s;
  EXPECT_EQ(line(s, 29).rfind("C:\\WORK\\DOC\\──", 0), 0u) << s;  // the cursor went to the sibling
  struct stat st;
  EXPECT_NE(stat((dir_ + "/drive/work/src").c_str(), &st), 0);
  for (const char* kept : {"/drive/work/doc/keep.txt", "/drive/dos", "/drive/games"})
    EXPECT_EQ(stat((dir_ + kept).c_str(), &st), 0) << kept;
  keys("Enter");
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + "/drive/work/doc" + kNul);
  // The saved tree holds what the disk holds.
  std::string saved = readFile(dir_ + "/drive/DIRTREEC.KIV");
  EXPECT_NE(saved.find("DOC"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("SRC"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("LIB"), std::string::npos) << saved;
}

// A user's day: a project's node_modules of 1,200 packages (each with its
// lib folder and an index.js, some read-only), in the sorted tree whose order
// is not the disk's, goes with Ctrl-Del; the sources beside it stay, on disk
// and in the saved tree.
TEST_F(TmuxTest, CtrlDelOfAWideNodeModulesLeavesTheRestOfTheProject) {
  const std::string modules = dir_ + "/drive/work/node_modules";
  ASSERT_EQ(mkdir(modules.c_str(), 0755), 0);
  for (int i = 0; i < 1200; ++i) {
    const std::string package = modules + "/pkg-" + std::to_string((i * 7919) % 1200);
    ASSERT_EQ(mkdir(package.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((package + "/lib").c_str(), 0755), 0);
    std::ofstream(package + "/lib/index.js") << "module.exports = 1;\n";  // 20 bytes
    if (i % 10 == 0) {
      ASSERT_EQ(chmod((package + "/lib/index.js").c_str(), 0444), 0);
    }
  }
  std::ofstream(dir_ + "/drive/work/src/main.c") << "int main() {}\n";
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("Right Down");  // WORK, then DOC, then node_modules (under its alias)
  ASSERT_TRUE(waitForLine(29, "C:\\WORK\\NODE")) << screen();
  const std::string at = line(screen(), 29);
  const std::string alias = at.substr(8, at.find('\\', 8) - 8);
  keys("C-DC");
  ASSERT_TRUE(waitFor("1200 Dateien mit 24000 Bytes in 2401 Verzeichnissen")) << screen();
  keys("j Enter");
  ASSERT_TRUE(waitForGone("würden gelöscht werden.")) << screen();
  ASSERT_TRUE(waitForGone("─Delete─")) << screen();
  ASSERT_TRUE(waitForGone(alias)) << screen();
  std::string s = screen();
  EXPECT_NE(s.find("SRC"), std::string::npos) << s;
  struct stat st;
  EXPECT_NE(stat(modules.c_str(), &st), 0);
  EXPECT_EQ(readFile(dir_ + "/drive/work/src/main.c"), "int main() {}\n");
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
  std::string saved = readFile(dir_ + "/drive/DIRTREEC.KIV");
  EXPECT_EQ(saved.find(alias), std::string::npos) << saved.substr(0, 400);
  EXPECT_EQ(saved.find("node_modules"), std::string::npos) << saved.substr(0, 400);
  EXPECT_EQ(saved.find("PKG-"), std::string::npos) << saved.substr(0, 400);
  EXPECT_NE(saved.find("SRC"), std::string::npos) << saved.substr(0, 400);
}

// A file system mounted inside the chosen directory: the confirmation says
// what stays, the mounted files and the directories down to the mount point
// stay on disk and in the saved tree, everything else goes.
TEST_F(TmuxTest, CtrlDelLeavesWhatIsMountedBelow) {
  ASSERT_EQ(mkdir((dir_ + "/drive/work/src/lib").c_str(), 0755), 0);
  if (!mountTmpfs("/drive/work/src/lib/usb")) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  for (const char* f : {"/drive/work/src/main.c", "/drive/work/src/lib/a.c", "/drive/work/src/lib/usb/photo.jpg"})
    std::ofstream(dir_ + f) << "twelve bytes";
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("Right Down");  // WORK, then DOC, then SRC
  ASSERT_TRUE(waitFor("C:\\WORK\\SRC\\──")) << screen();
  keys("C-DC");
  ASSERT_TRUE(waitFor("2 Dateien mit 24 Bytes in 3 Verzeichnissen")) << screen();
  EXPECT_TRUE(waitFor("Davon bleiben 3 wegen 1 Einhängepunkt erhalten.")) << screen();
  keys("j Enter");
  ASSERT_TRUE(waitForGone("Einhängepunkt")) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
  struct stat st;
  EXPECT_EQ(readFile(dir_ + "/drive/work/src/lib/usb/photo.jpg"), "twelve bytes");
  for (const char* gone : {"/drive/work/src/main.c", "/drive/work/src/lib/a.c"})
    EXPECT_NE(stat((dir_ + gone).c_str(), &st), 0) << gone;
  std::string saved = readFile(dir_ + "/drive/DIRTREEC.KIV");
  for (const char* name : {"SRC", "LIB", "USB"}) EXPECT_NE(saved.find(name), std::string::npos) << saved;
}

TEST_F(TmuxTest, DriveMenuSwitchesWithALetter) {
  ASSERT_EQ(mkdir((dir_ + "/d2").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ + "/d2/music").c_str(), 0755), 0);
  extraDrives_ = ";D=" + dir_ + "/d2";
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("F3");
  ASSERT_TRUE(waitFor("Drive:")) << screen();
  EXPECT_NE(screen().find("│  C   D  │"), std::string::npos) << screen();
  keys("d");  // chooses at once
  ASSERT_TRUE(waitForLine(0, "KIV V2.22g (D:)")) << screen();
  EXPECT_TRUE(waitFor("───D:───MUSIC")) << screen();
  EXPECT_EQ(line(screen(), 29).rfind("D:\\──", 0), 0u) << screen();
  keys("F3");
  ASSERT_TRUE(waitFor("Drive:")) << screen();
  keys("c");
  ASSERT_TRUE(waitForLine(0, "KIV V2.22g (C:)")) << screen();
  EXPECT_TRUE(waitForLine(29, "C:\\WORK\\──")) << screen();  // back on the current directory
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
}

TEST_F(TmuxTest, TypingSearchesAndF4GoesOn) {
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("d");  // the typed letter opens the search line and stays in it
  ASSERT_TRUE(waitFor("Verzeichnissuche:")) << screen();
  ASSERT_TRUE(waitFor("│ d ")) << screen();
  keys("o Enter");  // from the start directory WORK on: its child DOC
  ASSERT_TRUE(waitForLine(29, "C:\\WORK\\DOC\\──")) << screen();
  keys("F4");
  ASSERT_TRUE(waitFor("│ do ")) << screen();
  keys("Enter");  // no match after DOC: from the top, DOS
  ASSERT_TRUE(waitForLine(29, "C:\\DOS\\──")) << screen();
  keys("F4");
  ASSERT_TRUE(waitFor("│ do ")) << screen();
  keys("Enter");
  ASSERT_TRUE(waitForLine(29, "C:\\WORK\\DOC\\──")) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
}

// A drive of more directories than a 16-bit index counts: the first scan
// stores them all and the typed search moves the cursor to the last one.
TEST_F(TmuxTest, TypingReachesTheLastOfMoreThanSixteenBitsOfDirectories) {
  const std::filesystem::path big = makeWideDrive("kiv_tmux_wide_");
  ASSERT_FALSE(big.empty());
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("l a s t d");
  ASSERT_TRUE(waitFor("Verzeichnissuche:")) << screen();
  keys("Enter");
  ASSERT_TRUE(waitForLine(29, "G:\\D32\\E999\\LASTDIR\\──")) << screen();
  EXPECT_NE(screen().find("LASTDIR"), std::string::npos) << screen();
  keys("Enter");
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_EQ(readFile(dir_ + "/cwd"), (big / "d32/e999/lastdir").string() + kNul);
}

TEST_F(TmuxTest, InsMakesTheDirectoryOnDiskAndInTheTree) {
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("IC");
  ASSERT_TRUE(waitFor("neues Verzeichnis:")) << screen();
  keys("' .new dir' Enter");
  ASSERT_TRUE(waitForLine(29, "C:\\WORK\\NEW_DIR\\──")) << screen();
  EXPECT_NE(screen().find("NEW_DIR"), std::string::npos) << screen();
  struct stat st;
  EXPECT_EQ(stat((dir_ + "/drive/work/NEW_DIR").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  keys("Enter");
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + "/drive/work/NEW_DIR" + kNul);
}

// F5 to c:foo would rename SRC to FOO on the disk and store C:FOO in the
// tree; a long base would be cut by DOS. Both are refused with a box that
// says why, and disk and tree keep SRC.
TEST_F(TmuxTest, F5AndInsRefuseNamesTheDiskWouldChange) {
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("Right Down");  // WORK, then DOC, then SRC
  ASSERT_TRUE(waitForLine(29, "C:\\WORK\\SRC\\──")) << screen();
  keys("F5");
  ASSERT_TRUE(waitFor("Umbenennen in:")) << screen();
  keys("DC DC DC c:foo Enter");
  ASSERT_TRUE(waitFor("kein Laufwerk und kein Pfad angeben")) << screen();
  keys("Enter");
  ASSERT_TRUE(waitForGone("Ungültiger Name:")) << screen();
  keys("IC");
  ASSERT_TRUE(waitFor("neues Verzeichnis:")) << screen();
  keys("verylongname Enter");
  ASSERT_TRUE(waitFor("höchstens 8 Zeichen vor dem Punkt")) << screen();
  keys("Enter");
  ASSERT_TRUE(waitForGone("Ungültiger Name:")) << screen();
  EXPECT_TRUE(waitForLine(29, "C:\\WORK\\SRC\\──")) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
  struct stat st;
  EXPECT_EQ(stat((dir_ + "/drive/work/src").c_str(), &st), 0);
  for (const char* made : {"/drive/work/FOO", "/drive/work/src/VERYLONG", "/drive/work/src/VERYLONGNAME"})
    EXPECT_NE(stat((dir_ + made).c_str(), &st), 0) << made;
  std::string saved = readFile(dir_ + "/drive/DIRTREEC.KIV");
  EXPECT_NE(saved.find("SRC"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("FOO"), std::string::npos) << saved;
}

TEST_F(TmuxTest, F9ShowsTheStatisticsOfTheDirectory) {
  std::ofstream(dir_ + "/drive/work/readme.txt") << "hello\n";
  std::ofstream(dir_ + "/drive/work/src/main.c") << "int main() {}\n";
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("F9");
  ASSERT_TRUE(waitFor("Laufwerk:")) << screen();
  std::string s = screen();
  EXPECT_NE(s.find("│ C:\\WORK\\ "), std::string::npos) << s;
  EXPECT_NE(s.find("│ *.*                                1 /      0 ("), std::string::npos) << s;
  EXPECT_NE(s.find("│ DOC, TXT                           1 /      0 ("), std::string::npos) << s;
  EXPECT_NE(s.find("Zeitliche Verteilung (für 100% aller Dateien):"), std::string::npos) << s;
  keys("o");
  ASSERT_TRUE(waitForGone("Laufwerk:")) << screen();
  keys("F10");  // with the subdirectories: main.c too
  ASSERT_TRUE(waitFor("und Unterverzeichnisse")) << screen();
  EXPECT_NE(screen().find("│ *.*                                2 /      0 ("), std::string::npos) << screen();
  keys("Escape");
  ASSERT_TRUE(waitForGone("Laufwerk:")) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
}

// The drive figures are df's: "belegt" is Used (blocks - free blocks), "frei"
// is Avail (what a user may still write). Root's reserve is neither, so on a
// disk that keeps one (ext4's 5 %) total - available would count it as used.
TEST_F(TmuxTest, F9DiskFiguresAreThoseOfDf) {
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("F9");
  ASSERT_TRUE(waitFor("KByte frei")) << screen();
  std::string s = screen();
  struct statvfs v;
  ASSERT_EQ(statvfs((dir_ + "/drive").c_str(), &v), 0);
  std::smatch used, avail;
  ASSERT_TRUE(std::regex_search(s, used, std::regex("(\\d+) KByte belegt"))) << s;
  ASSERT_TRUE(std::regex_search(s, avail, std::regex("(\\d+) KByte frei"))) << s;
  const double unit = static_cast<double>(v.f_frsize) / 1024;
  // Other processes write meanwhile: within 1 % of the disk.
  const double slack = static_cast<double>(v.f_blocks) * unit / 100 + 1;
  EXPECT_NEAR(std::stod(used[1]), static_cast<double>(v.f_blocks - v.f_bfree) * unit, slack) << s;
  EXPECT_NEAR(std::stod(avail[1]), static_cast<double>(v.f_bavail) * unit, slack) << s;
  keys("Escape");
  ASSERT_TRUE(waitForGone("KByte frei")) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
}

// A dialog open while the terminal shrinks is centred on the new screen, as
// the tree window fills it, instead of staying half off it.
TEST_F(TmuxTest, OpenHelpFollowsAResize) {
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  run(tmux() + " resize-window -t kiv -x 200 -y 60");
  ASSERT_TRUE(waitForLine(59, "C:\\WORK\\──")) << screen();
  keys("F1");
  ASSERT_TRUE(waitFor("Diese Hilfe")) << screen();
  run(tmux() + " resize-window -t kiv -x 100 -y 30");
  // The help is 74 columns wide inside its border: 12 columns on its left.
  ASSERT_TRUE(waitForLine(4, "            ┌────")) << screen();
  EXPECT_TRUE(waitFor("            │                                    ok                                    │"))
      << screen();
  EXPECT_NE(line(screen(), 29).find("C:\\WORK\\──"), std::string::npos) << screen();
  keys("Escape Escape");
  EXPECT_EQ(waitForExit(), "0\n");
}

// A terminal that hangs up while SIGHUP is ignored (nohup, a shell's trap)
// sends no key again: the browser ends as after Esc, rather than asking the
// terminal for keys for ever. It hands nothing over and removes the
// hand-off file: the shell that would read it has gone with the terminal.
TEST_F(TmuxTest, TerminalThatHangsUpEndsTheBrowser) {
  bool started = launchScript("trap '' HUP; cd '" + dir_ + "/drive/work' && env LANG=C.UTF-8 DOSDRIVES='C=" + dir_ +
                              "/drive' KIV_CWD_FILE='" + dir_ + "/cwd' kiv= KIV= '" + kiv_ + "' /s; " + finish("$?"));
  if (!started || !waitFor("KIV V2.22g")) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  pid_t pid = kivPid();
  ASSERT_GT(pid, 0);
  run(tmux() + " kill-server");
  std::string status = waitForExit();
  if (status.empty()) kill(pid, SIGKILL);
  EXPECT_EQ(status, "0\n");
  EXPECT_NE(access((dir_ + "/cwd").c_str(), F_OK), 0) << readFile(dir_ + "/cwd");
}

// What a hang-up drops is only a run that chose nothing: a script that
// outlives its terminal (SIGHUP ignored) and jumps afterwards still gets
// the directory it jumped to.
TEST_F(TmuxTest, AJumpAfterTheTerminalHungUpStillHandsItsDirectoryOver) {
  const std::string go = dir_ + "/go";
  bool started = launchScript("trap '' HUP; cd '" + dir_ + "/drive/work'; while [ ! -e '" + go +
                              "' ]; do sleep 0.02; done; env LANG=C.UTF-8 DOSDRIVES='C=" + dir_ +
                              "/drive' KIV_CWD_FILE='" + dir_ + "/cwd' kiv= KIV= '" + kiv_ + "' src; " + finish("$?"));
  for (int i = 0; started && i < 400 && kivPid() <= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!started || kivPid() <= 0) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  run(tmux() + " kill-server");
  std::ofstream{go};
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + "/drive/work/src" + kNul);
}

// A whole-drive scan draws its window but reads no key through the window
// kit, so curses takes a new terminal size by itself at the scan's next
// update. A terminal shrunk and grown back during one scan must show the
// whole browser again afterwards, not the corner the small size left. kiv
// is stopped while tmux resizes, so that the scan sees each size; a scan
// that ended before the terminal grew back is tried again.
TEST_F(TmuxTest, TerminalShrunkAndGrownDuringAScanIsDrawnWhole) {
  ASSERT_FALSE(makeWideDrive("kiv_tmux_resize_").empty());
  extraEnv_ = "DOSTHREADS=8";  // read-ahead threads make the scan take longer here
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  pid_t pid = kivPid();
  ASSERT_GT(pid, 0);
  // Stopped, kiv takes each size only at the scan's next update.
  auto resizeStopped = [&](const char* size) {
    kill(pid, SIGSTOP);
    run(tmux() + " resize-window -t kiv " + size);
    kill(pid, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  };
  bool duringOneScan = false;
  for (int attempt = 0; attempt < 5 && !duringOneScan; ++attempt) {
    keys("S-F2");
    for (int i = 0; i < 4000 && screen().find("Scan") == std::string::npos; ++i) {
    }
    resizeStopped("-x 60 -y 20");
    resizeStopped("-x 100 -y 30");
    kill(pid, SIGSTOP);
    duringOneScan = screen().find("Scan") != std::string::npos;
    kill(pid, SIGCONT);
    ASSERT_TRUE(waitForGone("Scan")) << screen();
  }
  if (!duringOneScan) GTEST_SKIP() << "every scan ended before the terminal grew back";
  EXPECT_TRUE(waitForLine(29, "G:\\" + rule(97))) << screen();
  EXPECT_EQ(line(screen(), 0), rule(42) + "KIV V2.22g (G:)" + rule(43)) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n") << screen();
}

}  // namespace

// A user's day with each installed shell: the one set-up line from
// `kiv --init`, a jump to a name completed with Tab from the stored tree,
// which moves the interactive shell, the browser ended with Ctrl-C, which
// leaves no temporary file behind, and the browser stopped with Ctrl-Z.
TEST_F(TmuxTest, InitLineGivesEveryShellAWorkingKiv) {
  const struct {
    const char* program;
    const char* options;
    const char* init;
  } shells[] = {{"bash", "--norc -i", "eval \"$(kiv --init bash)\""},
                {"zsh", "-f -i", "autoload -U compinit && compinit -u && eval \"$(kiv --init zsh)\""},
                {"fish", "--no-config -i", "kiv --init fish | source"}};
  int ran = 0;
  for (const auto& sh : shells) {
    if (system(("command -v " + std::string(sh.program) + " >/dev/null 2>&1").c_str()) != 0) continue;
    SCOPED_TRACE(sh.program);
    ASSERT_TRUE(startShell(std::string(sh.program) + " " + sh.options));
    ++ran;
    type(sh.init);
    // The first run scans and writes the tree file; nothing is typed before
    // it has ended (a key would stop the scan).
    type("cd '" + dir_ + "/drive/games'; kiv /r nothing; pwd > '" + dir_ + "/o'; mv '" + dir_ + "/o' '" + dir_ +
         "/out'");
    EXPECT_EQ(typedResult(), dir_ + "/drive/games\n") << screen();
    run(tmux() + " send-keys -t kiv -l 'kiv sr'");
    keys("Tab");
    EXPECT_TRUE(waitFor("kiv SRC")) << screen();
    type("; pwd > '" + dir_ + "/o'; mv '" + dir_ + "/o' '" + dir_ + "/out'");
    EXPECT_EQ(typedResult(), dir_ + "/drive/work/src\n") << screen();
    type("kiv");
    ASSERT_TRUE(waitFor("KIV V2.22g")) << screen();
    keys("C-c");
    ASSERT_TRUE(waitForGone("KIV V2.22g")) << screen();
    // (fish keeps a directory of its own there.)
    type("ls -A '" + dir_ + "/tmp' | grep '^kiv' > '" + dir_ + "/o'; pwd >> '" + dir_ + "/o'; mv '" + dir_ + "/o' '" +
         dir_ + "/out'");
    EXPECT_EQ(typedResult(), dir_ + "/drive/work/src\n") << "no temporary file left, the shell where it was";
    EXPECT_EQ(screen().find("no such file"), std::string::npos) << "no message about the removed file";
    // Ctrl-Z, fg, Home, Enter: the shell goes on with the function (bash,
    // fish) or resumes it in a subshell (zsh) meanwhile; the prompt after
    // kiv's end changes to the root all the same, and no file is left.
    run(tmux() + " send-keys -t kiv C-l");
    type("kiv");
    ASSERT_TRUE(waitFor("KIV V2.22g")) << screen();
    keys("C-z");
    ASSERT_TRUE(waitForGone("KIV V2.22g")) << screen();
    type("fg");
    ASSERT_TRUE(waitFor("KIV V2.22g")) << screen();
    keys("Home");
    ASSERT_TRUE(waitFor("C:\\─")) << screen();
    keys("Enter");
    ASSERT_TRUE(waitForGone("KIV V2.22g")) << screen();
    type("ls -A '" + dir_ + "/tmp' | grep '^kiv' > '" + dir_ + "/o'; pwd >> '" + dir_ + "/o'; mv '" + dir_ + "/o' '" +
         dir_ + "/out'");
    EXPECT_EQ(typedResult(), dir_ + "/drive\n") << "after Ctrl-Z and fg: the directory chosen, no file left";
  }
  if (ran == 0) GTEST_SKIP() << "no bash, zsh or fish installed";
}

// Closing the terminal while the browser runs from the shell function (the
// tmux server killed, or SIGHUP to the shell, as a closed terminal window
// gives it), also while kiv is stopped with Ctrl-Z, leaves no hand-off file
// in $TMPDIR, though the shell that would remove it has gone. Nor does kiv
// ended by SIGTERM from elsewhere while its shell stays, which then says
// nothing about the missing file and stays where it was.
TEST_F(TmuxTest, ClosedTerminalLeavesNoHandOffFile) {
  const struct {
    const char* program;
    const char* options;
    const char* init;
  } shells[] = {{"bash", "--norc -i", "eval \"$(kiv --init bash)\""},
                {"zsh", "-f -i", "eval \"$(kiv --init zsh)\""},
                {"fish", "--no-config -i", "kiv --init fish | source"}};
  enum Way { killServer, hangUpShell, stoppedThenClosed, termKiv };
  const char* wayNames[] = {"tmux server killed", "SIGHUP to the shell", "Ctrl-Z, then closed", "SIGTERM to kiv"};
  auto handOffFiles = [&] {
    std::string names;
    std::error_code e;
    for (const auto& f : std::filesystem::directory_iterator(dir_ + "/tmp", e))
      if (f.path().filename().string().rfind("kiv.", 0) == 0) names += f.path().filename().string() + " ";
    return names;
  };
  auto gone = [](pid_t pid) {
    for (int i = 0; i < 200; ++i) {
      if (kill(pid, 0) != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  };
  int ran = 0;
  for (const auto& sh : shells) {
    if (system(("command -v " + std::string(sh.program) + " >/dev/null 2>&1").c_str()) != 0) continue;
    for (Way way : {killServer, hangUpShell, stoppedThenClosed, termKiv}) {
      SCOPED_TRACE(std::string(sh.program) + ", " + wayNames[way]);
      ASSERT_TRUE(startShell(std::string(sh.program) + " " + sh.options));
      ++ran;
      type(sh.init);
      type("cd '" + dir_ + "/drive/work'; kiv");
      ASSERT_TRUE(waitFor("KIV V2.22g")) << screen();
      EXPECT_NE(handOffFiles(), "") << "the function's file while kiv runs";
      pid_t shell = atoi(run(tmux() + " display -p -t kiv '#{pane_pid}'").c_str());
      pid_t pid = kivPid();
      ASSERT_GT(pid, 0);
      if (way == stoppedThenClosed) {
        keys("C-z");
        ASSERT_TRUE(waitForGone("KIV V2.22g")) << screen();
      }
      if (way == killServer || way == stoppedThenClosed) run(tmux() + " kill-server");
      if (way == hangUpShell) kill(shell, SIGHUP);
      if (way == termKiv) {
        kill(pid, SIGTERM);
        ASSERT_TRUE(waitForGone("KIV V2.22g")) << screen();
        type(reportPwd());
        EXPECT_EQ(typedResult(), dir_ + "/drive/work\n") << screen();
        EXPECT_EQ(screen().find("No such file"), std::string::npos) << screen();
        EXPECT_EQ(screen().find("does not exist"), std::string::npos) << screen();
      }
      EXPECT_TRUE(gone(pid));
      EXPECT_EQ(handOffFiles(), "");
      run(tmux() + " kill-server 2>/dev/null");
      if (shell > 0) gone(shell);
    }
  }
  if (ran == 0) GTEST_SKIP() << "no bash, zsh or fish installed";
}

// The opt-in prompt hook (KIV_LEARN set before the set-up line) in bash and
// zsh: a directory made after the scan is in the tree as soon as the shell
// has been there, so a later jump from elsewhere finds it; a directory the
// tree knows already writes nothing.
TEST_F(TmuxTest, PromptHookLearnsVisitedDirectories) {
  const struct {
    const char* program;
    const char* init;
  } shells[] = {{"bash --norc -i", "KIV_LEARN=1; eval \"$(kiv --init bash)\""},
                {"zsh -f -i", "KIV_LEARN=1; eval \"$(kiv --init zsh)\""}};
  int ran = 0;
  for (const auto& sh : shells) {
    std::string name = std::string(sh.program).substr(0, std::string(sh.program).find(' '));
    if (system(("command -v " + name + " >/dev/null 2>&1").c_str()) != 0) continue;
    SCOPED_TRACE(name);
    run("rm -rf '" + dir_ + "/drive/games/New Level 2'");
    ASSERT_TRUE(startShell(sh.program));
    ++ran;
    const std::string tree = dir_ + "/drive/DIRTREEC.KIV";
    auto stamp = [&] {
      struct stat st {};
      stat(tree.c_str(), &st);
      return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    };
    type(sh.init);
    type("cd '" + dir_ + "/drive/games'; kiv /r nothing; " + reportPwd());
    ASSERT_EQ(typedResult(), dir_ + "/drive/games\n") << screen();
    // Known directories: the hook writes nothing.
    const std::string before = stamp();
    type("cd '" + dir_ + "/drive/work/src'");
    type("cd '" + dir_ + "/drive/work'; " + reportPwd());
    ASSERT_EQ(typedResult(), dir_ + "/drive/work\n") << screen();
    type(reportPwd());  // a prompt after the last change
    ASSERT_EQ(typedResult(), dir_ + "/drive/work\n") << screen();
    EXPECT_EQ(stamp(), before);
    // Made behind the tree's back, visited, left: then found by a plain jump.
    ASSERT_EQ(system(("mkdir -p '" + dir_ + "/drive/games/New Level 2/bonus'").c_str()), 0);
    type("cd '" + dir_ + "/drive/games/New Level 2/bonus'");
    type("cd /; " + reportPwd());
    ASSERT_EQ(typedResult(), "/\n") << screen();
    EXPECT_NE(readFile(tree).find("BONUS"), std::string::npos) << readFile(tree);
    type("cd '" + dir_ + "/drive/work'; kiv bonus; " + reportPwd());
    EXPECT_EQ(typedResult(), dir_ + "/drive/games/New Level 2/bonus\n") << screen();
  }
  if (ran == 0) GTEST_SKIP() << "neither bash nor zsh installed";
}
