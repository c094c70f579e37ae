#include "platform/posix_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the other end has received within a short time.
std::string received(int fd) {
  std::string got;
  char buf[256];
  pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, 20) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Into a pipe (or a file) the soon-flushes write nothing: the output goes in
// full blocks and at the explicit flush.
TEST(PosixConsole, FlushSoonLeavesOutputToAPipeBuffered) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    PosixConsole console(fds[1]);
    console.write("abc", 3);
    console.flushSoon();
    EXPECT_EQ(received(fds[0]), "");
    console.flush();
    EXPECT_EQ(received(fds[0]), "abc");
  }
  close(fds[0]);
  close(fds[1]);
}

// On a terminal a person watches: a soon-flush writes what is buffered, but
// not again before the pace allows. The second soon-flush must come within
// the pace of the first: a round in which the machine stalled the test for
// longer is tried again.
TEST(PosixConsole, FlushSoonShowsOutputOnATerminalAtAPace) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo terminal here";
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  bool withinPace = false;
  for (int attempt = 0; attempt < 20 && !withinPace; ++attempt) {
    {
      PosixConsole console(slave);
      const auto start = std::chrono::steady_clock::now();
      console.write("abc", 3);
      console.flushSoon();
      console.write("d", 1);
      console.flushSoon();  // just flushed: waits for the pace
      withinPace = std::chrono::steady_clock::now() - start < std::chrono::nanoseconds(PosixConsole::kFlushNanos);
      if (withinPace) {
        EXPECT_EQ(received(master), "abc");
        std::this_thread::sleep_for(std::chrono::nanoseconds(PosixConsole::kFlushNanos + 10000000));
        console.flushSoon();
        EXPECT_EQ(received(master), "d");
      }
    }
    received(master);  // what a stalled round left
  }
  EXPECT_TRUE(withinPace) << "no round came within the pace";
  close(slave);
  close(master);
}

// Standard output closed when the program starts (`kiv name >&-`): the
// next file or directory opened takes its number. The console writes
// nothing there and leaves that descriptor open at its end; output is an
// error only when there was some, as a closed output loses it.
TEST(PosixConsole, OutputClosedAtTheStartNeverReachesWhatTakesItsNumber) {
  char path[] = "/tmp/kiv-console-XXXXXX";
  int made = mkstemp(path);
  ASSERT_GE(made, 0);
  close(made);
  for (bool writes : {false, true}) {
    SCOPED_TRACE(writes ? "text written" : "nothing written");
    int number = open("/dev/null", O_WRONLY);
    ASSERT_GE(number, 0);
    close(number);
    int error = 0;
    {
      PosixConsole console(number);
      int file = open(path, O_WRONLY | O_TRUNC);  // the lowest free number: the closed one
      ASSERT_EQ(file, number);
      if (writes) console.write("hello\n", 6);
      console.flush();
      error = console.finish();
      struct stat opened, named;
      ASSERT_EQ(stat(path, &named), 0);
      EXPECT_TRUE(fstat(file, &opened) == 0 && opened.st_ino == named.st_ino) << "the file's descriptor stays open";
      close(file);
    }
    EXPECT_EQ(error, writes ? EBADF : 0);
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "");
  }
  unlink(path);
}

TEST(KeyboardTest, PipeInputAndItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const char input[] = "a\x1b[A\x1b[1;5D\n\xC3\xBCz";
  ASSERT_EQ(write(fds[1], input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
  close(fds[1]);
  PosixKeyboard k(fds[0]);
  std::vector<int> keys;
  while (k.keyWaiting()) keys.push_back(k.readKey());
  EXPECT_EQ(keys, (std::vector<int>{'a', 0, 0x48, 0, 0x73, '\r', 0x81, 'z'}));
  EXPECT_FALSE(k.keyWaiting());
  EXPECT_EQ(k.readKey(), 27);  // never waits at the end of input
  close(fds[0]);
}

// A wait for a key on input that stays open (a terminal nobody types at, a
// pipe whose writer lingers) ends when the watched output's reader goes,
// and not before: a key typed meanwhile is still read.
TEST(KeyboardTest, WaitEndsWhenTheWatchedOutputsReaderGoes) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  PosixKeyboard k(in[0]);
  k.watchOutput(out[1]);
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(in[1], "x", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    close(out[0]);  // the reader leaves
  });
  EXPECT_EQ(k.readKey(), 'x');
  EXPECT_FALSE(k.outputGone());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(k.readKey(), 27);
  EXPECT_TRUE(k.outputGone());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  typist.join();
  // The input has not ended: a key typed is read as ever, and the next
  // wait ends at once again.
  ASSERT_EQ(write(in[1], "y", 1), 1);
  EXPECT_EQ(k.readKey(), 'y');
  EXPECT_FALSE(k.outputGone());
  EXPECT_EQ(k.readKey(), 27);
  EXPECT_TRUE(k.outputGone());
  // An output descriptor that is closed is watched no more.
  close(out[1]);
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(in[1], "z", 1), 1);
  });
  EXPECT_EQ(k.readKey(), 'z');
  late.join();
  close(in[0]);
  close(in[1]);
}

TEST(ConsoleTest, Cp437BecomesUtf8) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    PosixConsole c(fds[1]);
    c.write(
        "\xC3\xC4 \x81"
        "ber\n",
        8);
  }
  close(fds[1]);
  char buf[64];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "\u251C\u2500 \u00FCber\n");
}

}  // namespace

// Progress that the next progress replaces (a scan's directory names): a
// pipe gets every one, a terminal only the newest at the pace, so a scan
// does not make a write per directory.
TEST(PosixConsole, ProgressReachesATerminalAtAPaceAndAPipeWhole) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    PosixConsole console(fds[1]);
    console.writeProgress("A\r", 2);
    console.writeProgress("B\r", 2);
    EXPECT_EQ(received(fds[0]), "A\rB\r");
  }
  close(fds[0]);
  close(fds[1]);

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo terminal here";
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    PosixConsole console(slave);
    console.writeProgress("A\r", 2);
    console.writeProgress("B\r", 2);  // within the pace: dropped, the next one replaces it
    EXPECT_EQ(received(master), "A\r");
    std::this_thread::sleep_for(std::chrono::nanoseconds(PosixConsole::kFlushNanos + 10000000));
    console.writeProgress("C\r", 2);
    EXPECT_EQ(received(master), "C\r");
  }
  close(slave);
  close(master);
}
