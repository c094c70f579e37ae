/*
 * Runs hostError over a table of errno and operation pairs and compares both fields of the result.
 * ENOENT and EIO stand there with two operations each, so a translation that ignored the operation
 * would fail.
 */
#include "platform/posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

TEST(HostErrorTest, OneTranslation) {
  struct {
    int err;
    HostOp op;
    int dos;
    int critical;
  } cases[] = {
      {ENOENT, HostOp::openFile, dosFileNotFound, -1}, {ENOENT, HostOp::lookup, dosPathNotFound, -1},
      {EEXIST, HostOp::create, dosAccessDenied, -1},   {ENOTEMPTY, HostOp::remove, dosAccessDenied, -1},
      {EACCES, HostOp::openFile, dosAccessDenied, -1}, {EXDEV, HostOp::remove, dosNotSameDevice, -1},
      {EROFS, HostOp::create, dosCriticalFail, 0},     {EROFS, HostOp::write, dosCriticalFail, 0},
      {EIO, HostOp::read, dosCriticalFail, 11},        {EIO, HostOp::write, dosCriticalFail, 10},
      {ENOMEDIUM, HostOp::lookup, dosCriticalFail, 2}, {EMFILE, HostOp::openFile, dosTooManyOpenFiles, -1},
  };
  for (const auto& c : cases) {
    HostError h = hostError(c.err, c.op);
    // Both checks are non-fatal, so a wrong row still lets the later ones run; the errno text
    // helps to find it.
    EXPECT_EQ(h.dosError, c.dos) << std::strerror(c.err);
    EXPECT_EQ(h.criticalCode, c.critical) << std::strerror(c.err);
  }
}

}  // namespace
