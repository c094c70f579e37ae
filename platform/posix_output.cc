/*
 * Settles the exit status only after the platform has finished output, since buffered writes can
 * fail that late.
 */
#include "platform/posix_output.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/posix_errors.h"

int finishStandardOutput(const char* program, int status) {
  int error = platform().finishOutput();
  if (!error) return status;
  const bool english = platform().englishMessages();
  std::fprintf(stderr, "%s: %s: %s\n", program, english ? "standard output" : "Standardausgabe",
               hostErrorText(error, english));
  // An earlier failure is kept: 2 stays 2, 0 becomes 1.
  return status ? status : 1;
}
