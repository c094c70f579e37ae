// kiv's option parser on any option text, and whole kiv runs (options from
// the environment and the arguments, the tree of the current drive, the jump)
// on a small in-memory disk. Input: the value of KIV, then NUL-separated
// arguments.
#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/kiv.h"
#include "fuzz/fuzz_input.h"
#include "platform/memory_platform.h"

namespace {

void makeDisk(MemoryPlatform& memory) {
  memory.addDrive('C', "SYSTEM");
  memory.addDrive('D');
  for (const char* d : {"C:\\DOS", "C:\\DOS\\UTIL", "C:\\WORK\\SRC\\OLD", "C:\\WORK\\DOC", "C:\\GAMES",
                        "D:\\DATA\\2024", "D:\\DATA\\ARCHIVE\\X"})
    memory.addDirectory(d);
  memory.addFile("C:\\DOS\\COMMAND.COM", 54619);
  std::string treeFile =
      "% KIV Directory Tree 1.03\n%\n\xC4"
      "0C:\n\xC2"
      "1DOS\n\xC4"
      "2UTIL\n\xC3"
      "1WORK\n\xC2"
      "2SRC\n\xC4"
      "3OLD\n\xC0"
      "2DOC\n\xC0"
      "1GAMES\n";
  memory.addFile("C:\\DIRTREEC.KIV", static_cast<uint32_t>(treeFile.size()), attrArchive, 0x1A3F, 0x4A60, treeFile);
  memory.changeDirectory("C:\\WORK\\SRC");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> parts = splitInput(data, size, 9);
  MemoryPlatform memory;
  makeDisk(memory);
  Platform* previous = setPlatform(&memory);

  // The parser alone, on the whole input as one text ending in a blank.
  std::string text;
  for (const std::string& p : parts) text += p + " ";
  if (AppState* app = AppState::create()) {
    char name[1024] = {};
    parseOptions(app, text.c_str(), name);
    fuzzCheck(std::strlen(name) <= 1023, "the name fits its buffer");
    for (int s = 0; s < 26; ++s) {
      char letter = app->driveLetters[s];
      if (!letter) continue;
      fuzzCheck(letter >= 'A' && letter <= 'Z', "drive letters are upper case");
      const char* base = app->basePathOf(letter);
      const char* info = app->infoDirOf(letter);
      fuzzCheck(*base && base[std::strlen(base) - 1] == '\\', "a base path ends with a backslash", base);
      fuzzCheck(*info && info[std::strlen(info) - 1] == '\\', "a tree-file directory ends with a backslash", info);
      for (int t = s + 1; t < 26; ++t) fuzzCheck(app->driveLetters[t] != letter, "a letter has one slot");
    }
    AppState::destroy(app);
  }

  // A whole run: the first part as the variable, the rest as arguments.
  memory.setEnvironment("KIV", parts[0].c_str());
  std::vector<char*> argv;
  std::string program = "kiv";
  argv.push_back(program.data());
  for (size_t i = 1; i < parts.size(); ++i) argv.push_back(parts[i].data());
  argv.push_back(nullptr);
  int status = kivMain(static_cast<int>(argv.size() - 1), argv.data(), nullptr);
  // 2: a word beginning with "--" that the program does not know.
  fuzzCheck(status >= 0 && status <= 2, "exit status 0, 1 or 2");
  for (const char* d : {"C:\\DOS\\UTIL", "C:\\WORK\\SRC\\OLD", "D:\\DATA\\ARCHIVE\\X"})
    fuzzCheck(memory.isDirectory(d), "a jump deletes nothing", d);
  setPlatform(previous);
  return 0;
}
