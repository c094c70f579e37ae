#include <cstdlib>
#include <memory>
#include <string>

#include "finder/finder.h"
#include "platform/cp437.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  // Arguments and the option variables arrive in UTF-8; inside, every text
  // is CP437 (a text that is not UTF-8 or has no CP437 form stays as it is),
  // so that a mask is echoed as it was typed.
  for (int i = 1; i < argc; ++i) utf8ToCp437InPlace(argv[i]);
  for (const char* name : {"tav", "TAV"}) {
    if (const char* value = std::getenv(name)) {
      std::string text = value;
      if (utf8ToCp437InPlace(text.data())) setenv(name, text.c_str(), 1);
    }
  }
  std::unique_ptr<Platform> host = makePosixPlatform();
  setPlatform(host.get());
  int status = runFinder(argc, argv);
  platform().flushOutput();
  setPlatform(nullptr);
  return status;
}
