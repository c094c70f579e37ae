// The real kiv in a real terminal: tmux runs it detached on a temporary
// drive, types keys and reads the screen back. Skipped where tmux cannot run.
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

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string kivBinary() {
  const char* dir = getenv("KIV_BINARY_DIR");
#ifdef KIV_BINARY_DIR
  if (!dir) dir = KIV_BINARY_DIR;
#endif
  return dir ? std::string(dir) + "/app/kiv" : "";
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed: the terminal test cannot run";
    kiv_ = kivBinary();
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

  // Starts kiv in <drive>/work; false when tmux cannot start a session here.
  bool start() {
    std::string command = "cd '" + dir_ + "/drive/work' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 DOSDRIVES='C=" + dir_ +
                          "/drive' KIV_CWD_FILE='" + dir_ + "/cwd' kiv= KIV= '" + kiv_ + "' /s; echo $? > '" + dir_ +
                          "/status'; sleep 2";
    std::string quoted;
    for (char c : command) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    if (system((tmux() + " new-session -d -x 100 -y 30 -s kiv \"" + quoted + "\" 2>/dev/null").c_str()) != 0)
      return false;
    return waitFor("KIV V2.22g");
  }

  std::string screen() { return run(tmux() + " capture-pane -p -t kiv 2>/dev/null"); }

  bool waitFor(const std::string& text) {
    for (int i = 0; i < 400; ++i) {  // up to 20 s on a loaded machine
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void keys(const std::string& names) { run(tmux() + " send-keys -t kiv " + names); }

  // The exit status kiv left, or "" when it has not ended in time.
  std::string waitForExit() {
    for (int i = 0; i < 400; ++i) {  // up to 20 s on a loaded machine
      std::string s = readFile(dir_ + "/status");
      if (!s.empty()) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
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
  EXPECT_EQ(readFile(dir_ + "/cwd"), dir_ + "/drive/work/src\n");
  // The terminal is back to the shell's screen: no tree left on it.
  EXPECT_EQ(screen().find("KIV V2.22g"), std::string::npos) << screen();
}

TEST_F(TmuxTest, EscChangesNoDirectory) {
  if (!start()) GTEST_SKIP() << "tmux cannot start a session here: " << screen();
  keys("Home");
  ASSERT_TRUE(waitFor("\nC:\\──")) << screen();
  keys("Escape");
  EXPECT_EQ(waitForExit(), "0\n");
  EXPECT_EQ(readFile(dir_ + "/cwd"), "");  // the shell stays where it is
}

}  // namespace
