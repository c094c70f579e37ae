#include "platform/posix_arguments.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace {

// A word that may name a host path ("/home/ann/Dä", "./Dä", "../x",
// "~/x"): host paths stay as the host has them. Option words begin with
// '/' too, but their letters are ASCII.
bool mayBeHostPath(const char* a) {
  return a[0] == '/' || std::strncmp(a, "./", 2) == 0 || std::strncmp(a, "../", 3) == 0 ||
         std::strncmp(a, "~/", 2) == 0;
}

}  // namespace

void argumentsToCp437(int argc, char** argv, std::initializer_list<const char*> variables) {
  for (int i = 1; i < argc; ++i)
    if (!mayBeHostPath(argv[i])) utf8ToCp437InPlace(argv[i]);
  for (const char* name : variables) {
    if (const char* value = std::getenv(name)) {
      std::string text = value;
      if (utf8ToCp437InPlace(text.data())) setenv(name, text.c_str(), 1);
    }
  }
}
