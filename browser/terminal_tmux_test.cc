// The terminal on every way out and back, with the real kiv and tav in a
// real terminal: exits by keys and signals, suspending and continuing, pipes
// and background jobs, and the escape sequences terminals send. After each
// the terminal's modes (`stty -a`) and tmux's view of its screen modes are
// as they were before the program started.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "browser/tmux_fixture.h"

namespace {

class TerminalTest : public TmuxFixture {
 protected:
  void SetUp() override {
    TmuxFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    tav_ = builtProgram("finder/tav");
    // More files than one page of tav's listing, and two that few masks hit.
    for (int i = 1; i <= 30; ++i) std::ofstream(dir_ + "/drive/work/doc/note" + std::to_string(100 + i) + ".txt");
    for (const char* f : {"/drive/work/src/main.c", "/drive/work/src/util.c"}) std::ofstream(dir_ + f);
  }

  // The screen modes tmux sees.
  std::string modes() {
    return run(tmux() + " display -p -t kiv '#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}'");
  }

  // Starts `command` (bash, with $KIV and $TAV, in <drive>/work) in a new
  // pane once its modes were read; the script runs `after` next and then
  // ends. False when tmux cannot run here.
  bool launchProgram(const std::string& command, const std::string& after = "") {
    std::string go = dir_ + "/go";
    unlink(go.c_str());
    unlink((dir_ + "/status").c_str());
    bool started =
        launchScript("trap : INT QUIT; ulimit -c 0; set -o pipefail; cd '" + dir_ + "/drive/work'\n" +
                     "export LANG=C.UTF-8 LC_ALL=C.UTF-8 DOSDRIVES='C=" + dir_ + "/drive' KIV_CWD_FILE='" + dir_ +
                     "/cwd' DIR='" + dir_ + "' kiv= KIV= tav= TAV= KIV='" + kiv_ + "' TAV='" + tav_ +
                     "'\nwhile [ ! -e '" + go + "' ]; do sleep 0.02; done\n" + command + "\n" + after + finish("$?"));
    if (!started || !waitForPane()) return false;
    before_ = modes();
    std::ofstream{go};
    return true;
  }

  // A row of a table gets a tmux server of its own, the last one's gone.
  bool launchRow(const char* tag, long row, const std::string& command, const std::string& after = "") {
    run(tmux() + " kill-server 2>/dev/null");
    socket_ = tag + std::to_string(getpid()) + "x" + std::to_string(row);
    return launchProgram(command, after);
  }

  bool waitForPane() {
    for (int i = 0; i < 400; ++i) {
      if (!run(tmux() + " display -p -t kiv '#{pane_pid}' 2>/dev/null").empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The terminal is as before: modes and settings.
  void expectRestored(const std::string& what) {
    EXPECT_EQ(modes(), before_) << what;
    EXPECT_TRUE(terminalRestored()) << what << "\nbefore: " << readFile(dir_ + "/stty.before")
                                    << "\nafter: " << readFile(dir_ + "/stty.after");
  }

  bool waitForRawMode() {
    std::string command = "stty -a -F " + paneTty();
    for (int i = 0; i < 400; ++i) {
      if (run(command).find("-icanon") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string tav_, before_;
};

TEST_F(TerminalTest, EveryWayOutGivesTheTerminalBack) {
  // `action`: tmux key names, or a signal delivered to the program with kill.
  struct {
    const char* name;
    const char* command;
    const char* ready;  // the program waits for a key once this shows; nullptr: it does not wait
    const char* action;
    int signal;
    const char* status;
  } cases[] = {
      {"kiv, Esc", "$KIV /s", "KIV V2.22g", "Escape", 0, "0"},
      {"kiv, Ctrl-C", "$KIV /s", "KIV V2.22g", "C-c", 0, "130"},
      {"kiv, SIGTERM", "$KIV /s", "KIV V2.22g", nullptr, SIGTERM, "143"},
      {"kiv, SIGHUP", "$KIV /s", "KIV V2.22g", nullptr, SIGHUP, "129"},
      {"kiv, Ctrl-\\", "$KIV /s", "KIV V2.22g", "'C-\\'", 0, "131"},
      {"kiv after Tab, SIGINT", "$KIV /s", "KIV V2.22g", "Tab", SIGINT, "130"},
      {"tav's prompt, Esc", "$TAV '*'", "mehr", "Escape", 0, "0"},
      {"tav's prompt, SIGINT", "$TAV '*'", "mehr", nullptr, SIGINT, "130"},
      {"tav's prompt, SIGTERM", "$TAV '*'", "mehr", nullptr, SIGTERM, "143"},
      {"tav's prompt, Ctrl-\\", "$TAV '*'", "mehr", "'C-\\'", 0, "131"},
      // Output that fails shows no prompt: tav waits for no key there.
      {"tav > /dev/full", "$TAV '*' > /dev/full", nullptr, nullptr, 0, "1"},
      // head has gone when its line shows (the tree and stamp files are the
      // first entries); the key makes tav write on.
      {"tav | head -1, a key", "$TAV '*' | head -1", ".KIV", "Space", 0, "141"},
      // head leaves while tav waits at its prompt, which went into the
      // pipe: nobody can answer it, so tav ends as a write there would end
      // it (SIGPIPE), without a key. Also when its input is a pipe that
      // stays open, and with SIGPIPE ignored: then the failed write ends
      // the listing with one line on standard error and status 1.
      {"tav | head -3, no key", "$TAV '*' | head -3", nullptr, nullptr, 0, "141"},
      {"tav < an open pipe | head -3", "$TAV '*' < <(sleep 60) | head -3", nullptr, nullptr, 0, "141"},
      {"tav | head -3, SIGPIPE ignored",
       "(trap '' PIPE; $TAV '*' 2> ../err | head -3); [ $? = 1 ] && [ \"$(cat ../err)\" = 'tav: Standardausgabe: "
       "Pipe ohne Leser' ]",
       nullptr, nullptr, 0, "0"},
      // Lines wider than the pipe holds: tav is writing when head leaves.
      // Meanwhile the terminal is as before: /b never touches it.
      {"tav /b | head -1",
       "$TAV /b /c2 /z30000 '*' | { sleep 0.3; stty -a < /dev/tty | cmp -s - \"$DIR/stty.before\" && head -1; }",
       nullptr, nullptr, 0, "141"},
      // An interactive shell's background job: its own process group.
      {"tav /b in the background",
       "bash --norc --noprofile -i -c '$TAV /b \"*\" > ../out & wait $!' && grep -q NOTE130.TXT ../out", nullptr,
       nullptr, 0, "0"},
      {"tav in the background",
       "bash --norc --noprofile -i -c '$TAV \"*.c\" > ../out & wait $!' && grep -q UTIL.C ../out", nullptr, nullptr, 0,
       "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!launchRow("kivterm", &c - cases, c.command)) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
    if (c.ready) {
      ASSERT_TRUE(waitFor(c.ready)) << screen();
    }
    if (c.action) keys(c.action);
    if (c.signal) {
      if (c.action) std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the key's effect first
      pid_t pid = kivPid();
      ASSERT_GT(pid, 0);
      kill(pid, c.signal);
    }
    EXPECT_EQ(waitForExit(), std::string(c.status) + "\n") << screen();
    expectRestored(c.name);
  }
}

// Into a pipe, tav's prompt shows on the terminal too. When the reader
// leaves while the second prompt waits (head has its 30 lines by then),
// tav ends by SIGPIPE and takes the prompt off the terminal first.
TEST_F(TerminalTest, APromptShownOnTheTerminalGoesWhenThePipesReaderLeaves) {
  for (int i = 1; i <= 30; ++i) std::ofstream(dir_ + "/drive/work/doc/more" + std::to_string(i) + ".txt");
  if (!launchRow("kivprompt", 0, "$TAV '*' | head -30 > /dev/null"))
    GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  ASSERT_TRUE(waitFor("mehr")) << screen();
  keys("Space");
  EXPECT_EQ(waitForExit(), "141\n") << screen();
  EXPECT_EQ(screen().find("mehr"), std::string::npos) << screen();
  expectRestored("tav | head -30");
}

TEST_F(TerminalTest, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
  struct {
    const char* name;
    const char* command;
    const char* ready;
    const char* before;  // keys before Ctrl-Z, and what they show
    const char* beforeShows;
    const char* after;  // keys after fg, and what they show
    const char* afterShows;
    const char* cwd;  // what kiv hands to the shell (followed by a NUL)
    int readyLine;    // where `ready` shows after fg
  } cases[] = {
      // Down after fg must be the cursor key: keypad mode is back on.
      {"kiv", "$KIV /s", "KIV V2.22g", "Right", "C:\\WORK\\DOC\\", "Down", "C:\\WORK\\SRC\\", "/drive/work/src", 0},
      // Raw mode is back at tav's prompt: Esc ends it without Enter.
      // bash's fg writes the job's command over the prompt: on the line after it
      {"tav", "$TAV '*'", "mehr", nullptr, nullptr, "Escape", nullptr, nullptr, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink((dir_ + "/cwd").c_str());
    // A shell with job control: the script goes on when the program stops,
    // records the terminal, and waits for the test before `fg`.
    std::string stopped = dir_ + "/stopped", cont = dir_ + "/continue";
    unlink(stopped.c_str());
    unlink(cont.c_str());
    if (!launchRow("kivstop", &c - cases,
                   "set -m; " + std::string(c.command) + "\necho $? > '" + stopped + ".tmp'; stty -a > '" + dir_ +
                       "/stty.stopped'; mv '" + stopped + ".tmp' '" + stopped + "'\nwhile [ ! -e '" + cont +
                       "' ]; do sleep 0.02; done\nfg"))
      GTEST_SKIP() << "tmux cannot start a session here: " << screen();
    ASSERT_TRUE(waitFor(c.ready)) << screen();
    if (c.before) {
      keys(c.before);
      ASSERT_TRUE(waitFor(c.beforeShows)) << screen();
    }
    keys("C-z");
    std::string status;
    for (int i = 0; i < 400 && status.empty(); ++i) {
      status = readFile(stopped);
      if (status.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, "148\n") << screen();  // stopped by SIGTSTP
    EXPECT_EQ(modes(), before_);
    EXPECT_EQ(readFile(dir_ + "/stty.stopped"), readFile(dir_ + "/stty.before"));
    std::ofstream{cont};
    ASSERT_TRUE(waitForLine(c.readyLine, c.ready)) << screen();  // kiv repainted, tav's prompt shown again
    // Taken again: keys are read one by one at once (what bash's fg echoes
    // before that would otherwise look the same).
    ASSERT_TRUE(waitForRawMode()) << run("stty -a -F " + paneTty());
    keys(c.after);
    if (c.afterShows) {
      ASSERT_TRUE(waitFor(c.afterShows)) << screen();
    }
    if (c.cwd) keys("Enter");
    EXPECT_EQ(waitForExit(), "0\n") << screen();
    if (c.cwd) {
      EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + c.cwd + std::string(1, '\0'));
    }
    expectRestored(c.name);
  }
}

// A terminal resized while kiv is stopped: once kiv runs again it draws the
// browser at the new size by itself, before any key. Stopped by Ctrl-Z (the
// shell gets the new size, and kiv learns it when `fg` continues it) and by
// SIGSTOP from outside (its SIGWINCH comes with the SIGCONT).
TEST_F(TerminalTest, ATerminalResizedWhileStoppedIsDrawnAtItsNewSizeOnContinuing) {
  struct {
    const char* name;
    bool jobControl;
  } cases[] = {{"Ctrl-Z, fg", true}, {"SIGSTOP, SIGCONT", false}};
  const std::string header = rule(22) + "KIV V2.22g (C:)" + rule(23);  // of 60 columns
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cont = dir_ + "/continue";
    unlink(cont.c_str());
    const std::string command =
        c.jobControl ? "set -m; $KIV /s\nwhile [ ! -e '" + cont + "' ]; do sleep 0.02; done\nfg" : "$KIV /s";
    if (!launchRow("kivsize", &c - cases, command)) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
    ASSERT_TRUE(waitFor("KIV V2.22g")) << screen();
    pid_t pid = kivPid();
    ASSERT_GT(pid, 0);
    if (c.jobControl)
      keys("C-z");
    else
      kill(pid, SIGSTOP);
    ASSERT_TRUE(waitForStopped(pid));
    ASSERT_TRUE(resizeTerminal(60, 20));
    if (c.jobControl)
      std::ofstream{cont};
    else
      kill(pid, SIGCONT);
    EXPECT_TRUE(waitForLine(0, header)) << screen();
    EXPECT_EQ(line(screen(), 0), header) << screen();
    // Back to the size it had (which the terminal's settings compared at the
    // end include), while kiv runs.
    ASSERT_TRUE(resizeTerminal(100, 30));
    EXPECT_TRUE(waitForLine(0, "KIV V2.22g (C:)" + rule(43))) << screen();
    keys("Escape");
    EXPECT_EQ(waitForExit(), "0\n") << screen();
    expectRestored(c.name);
  }
}

TEST_F(TerminalTest, EscapeSequencesGiveTheirKeysOrNothing) {
  // The bytes terminals send (as hex) between keys typed before and after.
  // TERM=xterm-256color, as so often inside tmux: curses then knows only
  // xterm's forms and the others reach the kit's own decoding. Down after a
  // sequence must move the cursor: a sequence that typed text would have
  // opened the search line instead.
  struct {
    const char* name;
    const char* before;
    const char* bytes;
    const char* after;
    const char* shows;  // on the screen afterwards (a path line starts with "\n")
    bool dialog;        // a dialog is open, which Esc closes first
  } cases[] = {
      {"Home, tmux/PuTTY/Linux", "", "1b 5b 31 7e", "Down", "\nC:\\DOS\\", false},
      {"Home, rxvt", "", "1b 5b 37 7e", "Down", "\nC:\\DOS\\", false},
      {"Home, xterm", "", "1b 4f 48", "Down", "\nC:\\DOS\\", false},
      // End in the search line: the cursor goes behind "xy" again.
      {"End, tmux/PuTTY/Linux", "x y Left Left", "1b 5b 34 7e", "z", "│ xyz", true},
      {"End, rxvt", "x y Left Left", "1b 5b 38 7e", "z", "│ xyz", true},
      {"F1, PuTTY", "", "1b 5b 31 31 7e", "Down", "Diese Hilfe", true},
      {"F1, Linux console", "", "1b 5b 5b 41", "Down", "Diese Hilfe", true},
      {"F1, xterm", "", "1b 4f 50", "Down", "Diese Hilfe", true},
      {"F4, PuTTY", "", "1b 5b 31 34 7e", "Down", "Verzeichnissuche:", true},
      {"F4, Linux console", "", "1b 5b 5b 44", "Down", "Verzeichnissuche:", true},
      {"F13, no key", "", "1b 5b 32 35 7e", "Down", "\nC:\\WORK\\DOC\\", false},
      {"a mouse report", "", "1b 5b 3c 30 3b 31 3b 31 4d", "Down", "\nC:\\WORK\\DOC\\", false},
      // "x", Enter and Esc inside a paste: no search, no jump, no exit.
      {"a bracketed paste", "", "1b 5b 32 30 30 7e 78 0d 1b 1b 5b 32 30 31 7e", "Down", "\nC:\\WORK\\DOC\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!launchRow("kivseq", &c - cases, "TERM=xterm-256color $KIV /s"))
      GTEST_SKIP() << "tmux cannot start a session here: " << screen();
    ASSERT_TRUE(waitFor("KIV V2.22g")) << screen();
    if (*c.before) {
      keys(c.before);
      ASSERT_TRUE(waitFor("│ xy")) << screen();
    }
    bytes(c.bytes);
    keys(c.after);
    EXPECT_TRUE(waitFor(c.shows)) << screen();
    if (!*c.before) {
      EXPECT_EQ(screen().find("│ x"), std::string::npos) << screen();
    }
    keys(c.dialog ? "Escape Escape" : "Escape");
    EXPECT_EQ(waitForExit(), "0\n") << screen();
    expectRestored(c.name);
  }
}

// The help and the statistics in every locale: a UTF-8 locale that is not
// installed still gets umlauts and box lines (the terminal takes UTF-8); a
// locale without UTF-8 gets the terminal's line drawing and letters without
// their accents, never "?" in place of a letter or a bar of the chart.
TEST_F(TerminalTest, TextsAndChartsReadWellInEveryLocale) {
  struct {
    const char* name;
    const char* locale;  // words for env
    const char* help;    // a line of F1
    const char* stats;   // a line of F10
    const char* bar;     // a cell of the chart's bars
  } cases[] = {
      {"LC_ALL names a UTF-8 locale that is not installed", "LC_ALL=xx_XX.UTF-8", "Fehler und Wünsche bitte über",
       "Verteilung (für 100%", "█│"},
      {"LANG does, in lower case", "LC_ALL= LANG=xx_XX.utf8", "Fehler und Wünsche bitte über", "Verteilung (für 100%",
       "█│"},
      // xterm's line drawing has no block: curses puts "#" there.
      {"C", "LC_ALL=C", "Fehler und Wunsche bitte uber", "Verteilung (fur 100%", "#x"},
      {"POSIX", "LC_ALL= LANG=POSIX", "Fehler und Wunsche bitte uber", "Verteilung (fur 100%", "#x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!launchRow("kivlocale", &c - cases, std::string("env TERM=xterm-256color ") + c.locale + " $KIV /s"))
      GTEST_SKIP() << "tmux cannot start a session here: " << screen();
    ASSERT_TRUE(waitFor("KIV V2.22g")) << screen();
    keys("F1");
    EXPECT_TRUE(waitFor(c.help)) << screen();
    keys("Escape");
    ASSERT_TRUE(waitForGone("Diese Hilfe")) << screen();
    keys("F10");
    EXPECT_TRUE(waitFor(c.stats)) << screen();
    EXPECT_NE(screen().find(c.bar), std::string::npos) << screen();
    keys("Escape Escape");
    EXPECT_EQ(waitForExit(), "0\n") << screen();
    expectRestored(c.name);
  }
}

// COLUMNS and LINES in the environment (exported by a start-up file, or left
// by a script) say nothing of the terminal kiv runs in: the screen is the
// terminal's, at the start and after every resize.
TEST_F(TerminalTest, TheScreenIsTheTerminalsWhateverColumnsAndLinesSay) {
  if (!launchRow("kivsize", 0, "env COLUMNS=60 LINES=15 $KIV /s"))
    GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  EXPECT_TRUE(waitForLine(29, "C:\\WORK\\" + rule(92))) << screen();
  EXPECT_EQ(line(screen(), 0), rule(42) + "KIV V2.22g (C:)" + rule(43)) << screen();
  run(tmux() + " resize-window -t kiv -x 90 -y 25");
  EXPECT_TRUE(waitForLine(24, "C:\\WORK\\" + rule(82))) << screen();
  run(tmux() + " resize-window -t kiv -x 100 -y 30");  // stty -a holds the size
  EXPECT_TRUE(waitForLine(29, "C:\\WORK\\" + rule(92))) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n") << screen();
  expectRestored("COLUMNS and LINES set");
}

// A terminal type the terminal database lacks: one named as a kind of
// xterm (as kitty's xterm-kitty on a machine without its entry; here a name
// that no terminal database has) is drawn as
// an xterm; any other is refused with one line, and the shell stays.
TEST_F(TerminalTest, AnUnknownXtermKindIsDrawnAsAnXterm) {
  struct {
    const char* term;
    bool drawn;
  } cases[] = {{"xterm-no-such-kind", true}, {"xterm", true}, {"no-such-terminal", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    if (!launchRow("kivtype", &c - cases, std::string("env TERM=") + c.term + " $KIV /s"))
      GTEST_SKIP() << "tmux cannot start a session here: " << screen();
    if (c.drawn) {
      ASSERT_TRUE(waitForLine(29, "C:\\WORK\\──")) << screen();
      EXPECT_EQ(line(screen(), 0), rule(42) + "KIV V2.22g (C:)" + rule(43)) << screen();
      keys("F1");
      EXPECT_TRUE(waitFor("Diese Hilfe")) << screen();
      keys("Escape");
      ASSERT_TRUE(waitForGone("Diese Hilfe")) << screen();
      keys("Escape");
    }
    EXPECT_EQ(waitForExit(), c.drawn ? "0\n" : "1\n") << screen();
    if (!c.drawn) {
      EXPECT_NE(screen().find(std::string("kiv: der Terminaltyp \"") + c.term + "\" ist nicht verwendbar"),
                std::string::npos)
          << screen();
    }
    expectRestored(c.term);
  }
}

}  // namespace
