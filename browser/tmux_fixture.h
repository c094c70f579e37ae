// The real programs in a real terminal: tmux runs them detached, each test
// with its own tmux server (`tmux -L`), types keys and reads the screen
// back. Skipped where tmux cannot run.
//
// A test starts its pane with launchScript: a shell script that records the
// terminal's settings (`stty -a`) before and after the program and writes the
// program's exit status to <dir>/status last, so that a test can wait for it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/program_test_files.h"

// The output of a tmux command (or any other).
inline std::string run(const std::string& command) { return commandOutput(command); }

// A program of the build: "app/kiv", "finder/tav".
inline std::string builtProgram(const char* path) { return binaryDir() + "/" + path; }

class TmuxFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed: the terminal test cannot run";
    kiv_ = builtProgram("app/kiv");
    if (kiv_.empty() || access(kiv_.c_str(), X_OK) != 0) GTEST_SKIP() << "kiv is not built at " << kiv_;
    char tmpl[] = "/tmp/kiv-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* d : {"/drive", "/drive/dos", "/drive/games", "/drive/work", "/drive/work/src", "/drive/work/doc"})
      ASSERT_EQ(mkdir((dir_ + d).c_str(), 0755), 0);
    socket_ = "kivtest" + std::to_string(getpid());
  }

  void TearDown() override {
    if (!socket_.empty()) run(tmux() + " kill-server 2>/dev/null");
    if (!dir_.empty()) run("rm -rf '" + dir_ + "'");
  }

  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }

  // Starts `script` (run by bash) in a pane of 100 x 30; false when tmux
  // cannot start a session here. The script should end with
  // finish("$?") so that waitForExit sees the status.
  bool launchScript(const std::string& script) {
    std::ofstream(dir_ + "/script") << "stty -a > '" << dir_ << "/stty.before'\n" << script << "\n";
    return newSession("\"bash '" + dir_ + "/script'\"");
  }
  // Starts `command` (one word, quoted for the shell) in a new session
  // "kiv" of 100 x 30; false when tmux cannot start one here. A server just
  // killed on the same socket may still be going away, so a failed start is
  // tried again for a while.
  bool newSession(const std::string& command) {
    std::string line = tmux() + " new-session -d -x 100 -y 30 -s kiv " + command + " 2>/dev/null";
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (system(line.c_str()) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Script text: records `status`, the settings after, and gives the pane
  // time to be read before it closes.
  std::string finish(const std::string& status) const {
    return "echo " + status + " > '" + dir_ + "/status.tmp'; stty -a > '" + dir_ + "/stty.after'; mv '" + dir_ +
           "/status.tmp' '" + dir_ + "/status'; sleep 5";
  }

  std::string screen() { return run(tmux() + " capture-pane -p -t kiv 2>/dev/null"); }

  bool waitFor(const std::string& text) {
    for (int i = 0; i < 400; ++i) {  // up to 20 s on a loaded machine
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool waitForGone(const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      if (screen().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool waitForLine(int n, const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      if (line(screen(), n).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void keys(const std::string& names) { run(tmux() + " send-keys -t kiv " + names); }
  // Bytes as the terminal would send them (hex pairs, "1b 5b 41").
  void bytes(const std::string& hex) { run(tmux() + " send-keys -t kiv -H " + hex); }

  // The exit status kiv left, or "" when it has not ended in time.
  std::string waitForExit() {
    for (int i = 0; i < 400; ++i) {  // up to 20 s on a loaded machine
      std::string s = readFile(dir_ + "/status");
      if (!s.empty()) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }

  bool terminalRestored() {
    std::string before = readFile(dir_ + "/stty.before");
    return !before.empty() && before == readFile(dir_ + "/stty.after");
  }

  std::string paneTty() {
    std::string tty = run(tmux() + " display -p -t kiv '#{pane_tty}'");
    return tty.substr(0, tty.find('\n'));
  }

  // Resizes the window and waits until the pane's terminal has the size:
  // tmux hands a pane a new size on a timer of its own, not at once.
  bool resizeTerminal(int cols, int rows) {
    run(tmux() + " resize-window -t kiv -x " + std::to_string(cols) + " -y " + std::to_string(rows));
    const std::string size = std::to_string(rows) + " " + std::to_string(cols) + "\n",
                      ask = "stty size -F " + paneTty();
    for (int i = 0; i < 400; ++i) {
      if (run(ask) == size) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  // Whether process `pid` is stopped, waited for as long as waitFor waits.
  static bool waitForStopped(pid_t pid) {
    for (int i = 0; i < 400; ++i) {
      std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
      size_t end = stat.rfind(')');
      if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The process id of the program: the only child of the pane's shell.
  pid_t kivPid() {
    std::string shell = run(tmux() + " display -p -t kiv '#{pane_pid}'");
    std::string children = readFile("/proc/" + std::to_string(atoi(shell.c_str())) + "/task/" +
                                    std::to_string(atoi(shell.c_str())) + "/children");
    return static_cast<pid_t>(atoi(children.c_str()));
  }

  // A horizontal line of the screen, `cells` wide.
  static std::string rule(int cells) {
    std::string r;
    for (int i = 0; i < cells; ++i) r += "─";
    return r;
  }

  std::string line(const std::string& screen, int n) {
    std::istringstream in(screen);
    std::string l;
    for (int i = 0; i <= n && std::getline(in, l); ++i) {
    }
    return l;
  }

  std::string kiv_, dir_, socket_;
};
