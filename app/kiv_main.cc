// The kiv program: the POSIX platform, the curses window kit and the main flow.
#include <cstdlib>
#include <string>

#include "app/kiv.h"
#include "browser/browser.h"
#include "platform/cp437.h"
#include "platform/curses_kit.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  // Arguments and the option variables arrive in UTF-8; inside, every text
  // is CP437 (a text that is not UTF-8 or has no CP437 form stays as it is).
  for (int i = 1; i < argc; ++i) utf8ToCp437InPlace(argv[i]);
  for (const char* name : {"kiv", "KIV"}) {
    if (const char* value = std::getenv(name)) {
      std::string text = value;
      if (utf8ToCp437InPlace(text.data())) setenv(name, text.c_str(), 1);
    }
  }
  auto posix = makePosixPlatform();
  setPlatform(posix.get());
  auto screen = makeCursesKit();  // opened only when the browser runs
  if (screen) setKit(screen.get());
  return kivMain(argc, argv, screen ? Browser::run : nullptr);
}
