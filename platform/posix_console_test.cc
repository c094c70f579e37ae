#include "platform/posix_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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
// not again before the pace allows.
TEST(PosixConsole, FlushSoonShowsOutputOnATerminalAtAPace) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo terminal here";
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    PosixConsole console(slave);
    console.write("abc", 3);
    console.flushSoon();
    EXPECT_EQ(received(master), "abc");
    console.write("d", 1);
    console.flushSoon();  // just flushed: waits for the pace
    EXPECT_EQ(received(master), "");
    std::this_thread::sleep_for(std::chrono::nanoseconds(PosixConsole::kFlushNanos + 10000000));
    console.flushSoon();
    EXPECT_EQ(received(master), "d");
  }
  close(slave);
  close(master);
}

}  // namespace
