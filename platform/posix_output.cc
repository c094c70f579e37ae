#include "platform/posix_output.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

int finishStandardOutput(const char* program, int status) {
  int error = platform().finishOutput();
  if (!error) return status;
  std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(error));
  return status ? status : 1;
}
