#include "platform/posix_hand_off.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class HandOffFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kiv_hand_off_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

// The path and exactly one NUL, replacing what a reused file held before;
// a new file is private to the user.
TEST_F(HandOffFileTest, WritesThePathAndOneNul) {
  const fs::path file = dir_ / "cwd";
  const std::string odd = "/tmp/trail\n\n -x $(id) `id` \xFF\xFE";
  ASSERT_TRUE(writeHandOffFile(file.c_str(), odd, false));
  EXPECT_EQ(read(file), odd + std::string(1, '\0'));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(writeHandOffFile(file.c_str(), "/a", false));
  EXPECT_EQ(read(file), std::string("/a\0", 3));
}

// A link (also one whose target is missing), a FIFO without a reader, a FIFO
// with one, a directory and a device: refused, nothing written through them,
// and the FIFO never blocks.
TEST_F(HandOffFileTest, RefusesWhatIsNotARegularFile) {
  const fs::path target = dir_ / "target", link = dir_ / "link", dangling = dir_ / "dangling";
  const fs::path fifo = dir_ / "fifo", sub = dir_ / "sub";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, link);
  fs::create_symlink(dir_ / "missing", dangling);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(sub);
  for (const fs::path& p : {link, dangling, fifo, sub, fs::path("/dev/null")}) {
    SCOPED_TRACE(p.string());
    EXPECT_FALSE(writeHandOffFile(p.c_str(), "/somewhere", false));
  }
  EXPECT_EQ(read(target), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(writeHandOffFile(fifo.c_str(), "/somewhere", false));
  char c;
  EXPECT_LE(::read(reader, &c, 1), 0) << "nothing reached the FIFO";
  close(reader);
}

// A signal that ends kiv removes the hand-off file of the shell function
// until kiv has written its answer there, and leaves it from then on.
TEST_F(HandOffFileTest, ASignalRemovesTheFileOnlyUntilTheAnswerIsWritten) {
  const fs::path file = dir_ / "cwd";
  for (bool written : {false, true}) {
    SCOPED_TRACE(written);
    std::ofstream(file).close();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("KIV_CWD_FILE", file.c_str(), 1);
      removeHandOffFileOnSignal();
      if (written && !writeHandOffFile(file.c_str(), "/chosen", false)) _exit(3);
      raise(SIGTERM);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(fs::exists(file), written);
    if (written) {
      EXPECT_EQ(read(file), std::string("/chosen\0", 8));
    }
  }
}

// The hint names the line that installs the function for the user's shell.
TEST(ShellFunctionHint, NamesTheInitLineOfTheUsersShell) {
  const struct {
    const char* shell;
    const char* line;
  } rows[] = {{"/bin/bash", "eval \"$(kiv --init bash)\"' >> ~/.bashrc"},
              {"/usr/bin/zsh", "eval \"$(kiv --init zsh)\"' >> ~/.zshrc"},
              {"/usr/local/bin/fish", "'kiv --init fish | source' >> ~/.config/fish/config.fish"},
              {"/bin/dash", "kiv --init bash"},
              {nullptr, "kiv --init bash"}};
  EXPECT_EQ(shellFunctionHint("/bin/bash", true).rfind("kiv: the shell changes its directory only with", 0), 0u);
  for (const auto& row : rows) {
    std::string hint = shellFunctionHint(row.shell, false);
    EXPECT_NE(hint.find(row.line), std::string::npos) << hint;
    EXPECT_EQ(hint.find('\n'), hint.size() - 1) << "one line";
  }
}

}  // namespace
