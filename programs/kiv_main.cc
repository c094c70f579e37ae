// The kiv program: the POSIX platform, the curses window kit and the main flow.
#include "app/kiv.h"
#include "browser/browser.h"
#include "kit/curses_kit.h"
#include "platform/posix_arguments.h"
#include "platform/posix_hand_off.h"
#include "platform/posix_output.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  argumentsToCp437(argc, argv, {"kiv", "KIV"});
  removeHandOffFileOnSignal();
  auto posix = makePosixPlatform();
  setPlatform(posix.get());
  // The kit is opened only when the browser runs; without a terminal there is
  // no browser, and kiv without a name says so and exits with 1.
  auto screen = cursesTerminalAvailable() ? makeCursesKit() : nullptr;
  if (screen) setKit(screen.get());
  int status = kivMain(argc, argv, screen ? Browser::run : nullptr);
  // The screen is given back before standard output is closed.
  setKit(nullptr);
  screen.reset();
  return finishStandardOutput("kiv", status);
}
