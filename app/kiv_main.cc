// The kiv program: the POSIX platform and the main flow.
#include "app/kiv.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  auto posix = makePosixPlatform();
  setPlatform(posix.get());
  // The browser is not built yet; Browser::run takes this place.
  return kivMain(argc, argv, nullptr);
}
