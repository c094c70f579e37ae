#include <memory>

#include "finder/finder.h"
#include "platform/posix_arguments.h"
#include "platform/posix_output.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  // CP437 inside, so that a mask is echoed as it was typed.
  argumentsToCp437(argc, argv, {"tav", "TAV"});
  std::unique_ptr<Platform> host = makePosixPlatform();
  setPlatform(host.get());
  int status = finishStandardOutput("tav", runFinder(argc, argv));
  setPlatform(nullptr);
  return status;
}
