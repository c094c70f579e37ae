// tav's option parser on any option text, and whole tav runs (options from
// the environment and the arguments, the walk, both listings) on a small
// in-memory disk. Input: the value of TAV, then NUL-separated arguments.
#include <cstring>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "finder/finder_options.h"
#include "fuzz/fuzz_input.h"
#include "platform/memory_platform.h"

namespace {

void makeDisk(MemoryPlatform& memory) {
  memory.addDrive('C');
  memory.addDrive('D');
  for (const char* f : {"C:\\README.TXT", "C:\\DOS\\COMMAND.COM", "C:\\DOS\\UTIL\\LIST.EXE", "C:\\WORK\\MAIN.C",
                        "C:\\WORK\\MAIN.CPP", "C:\\WORK\\SRC\\A.TXT", "D:\\DATA\\NOTES.TXT"})
    memory.addFile(f, 1234);
  memory.addFile("C:\\HIDDEN.SYS", 10, attrHidden | attrSystem);
  memory.changeDirectory("C:\\WORK");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> parts = splitInput(data, size, 9);
  MemoryPlatform memory;
  makeDisk(memory);
  Platform* previous = setPlatform(&memory);

  std::string text;
  for (const std::string& p : parts) text += p + " ";
  finderOptions.setDefaults();
  finderOptions.parse(text.c_str());
  fuzzCheck(std::strlen(finderOptions.mask) <= FinderOptions::kMaxMask, "the mask fits its buffer");
  fuzzCheck(finderOptions.messages == &germanMessages || finderOptions.messages == &englishMessages, "a language");

  memory.setEnvironment("TAV", parts[0].c_str());
  std::vector<char*> argv;
  std::string program = "tav";
  argv.push_back(program.data());
  for (size_t i = 1; i < parts.size(); ++i) argv.push_back(parts[i].data());
  argv.push_back(nullptr);
  int status = runFinder(static_cast<int>(argv.size() - 1), argv.data());
  // 2: a word beginning with "--" that the program does not know.
  fuzzCheck(status >= 0 && status <= 2, "exit status 0, 1 or 2");
  setPlatform(previous);
  return 0;
}
