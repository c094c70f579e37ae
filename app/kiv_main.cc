// The kiv program: the POSIX platform, the curses window kit and the main flow.
#include "app/kiv.h"
#include "browser/browser.h"
#include "platform/curses_kit.h"
#include "platform/posix_arguments.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  argumentsToCp437(argc, argv, {"kiv", "KIV"});
  auto posix = makePosixPlatform();
  setPlatform(posix.get());
  auto screen = makeCursesKit();  // opened only when the browser runs
  if (screen) setKit(screen.get());
  return kivMain(argc, argv, screen ? Browser::run : nullptr);
}
