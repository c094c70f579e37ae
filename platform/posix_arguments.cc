#include "platform/posix_arguments.h"

#include <cstdlib>
#include <string>

#include "platform/cp437.h"

void argumentsToCp437(int argc, char** argv, std::initializer_list<const char*> variables) {
  for (int i = 1; i < argc; ++i) utf8ToCp437InPlace(argv[i]);
  for (const char* name : variables) {
    if (const char* value = std::getenv(name)) {
      std::string text = value;
      if (utf8ToCp437InPlace(text.data())) setenv(name, text.c_str(), 1);
    }
  }
}
