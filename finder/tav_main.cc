#include <memory>

#include "finder/finder.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  std::unique_ptr<Platform> host = makePosixPlatform();
  setPlatform(host.get());
  int status = runFinder(argc, argv);
  platform().flushOutput();
  setPlatform(nullptr);
  return status;
}
