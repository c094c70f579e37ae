/*
 * Picks the double-dash words out of the arguments in one pass, tells host paths from option
 * letters, and prints the version and unknown-word lines. The scan keeps only the first word it
 * meets but goes on to look for "--", because `optionEnd` is needed whatever that word was.
 */
#include "foundation/command_words.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

#ifndef KIV_VERSION
#error "KIV_VERSION comes from the project's version in CMakeLists.txt"
#endif

CommandWords readCommandWords(int argc, char** argv, bool kivWords) {
  CommandWords words;
  words.optionEnd = argc;
  for (int i = 1; argv && i < argc; ++i) {
    const char* a = argv[i];
    if (!a || a[0] != '-' || a[1] != '-') continue;
    if (a[2] == 0) {
      words.optionEnd = i;
      break;
    }
    if (words.kind != CommandWords::none) continue;
    if (std::strcmp(a, "--help") == 0) {
      words.kind = CommandWords::help;
    } else if (std::strcmp(a, "--version") == 0) {
      words.kind = CommandWords::version;
    } else if (kivWords && (std::strcmp(a, "--init") == 0 || std::strcmp(a, "--complete") == 0)) {
      words.kind = a[2] == 'i' ? CommandWords::init : CommandWords::complete;
      words.word = i + 1 < argc ? argv[i + 1] : nullptr;
      // Steps over the operand, so in "--init --" the second word is the operand and does not end
      // the options.
      ++i;
    } else {
      words.kind = CommandWords::unknown;
      words.word = a;
    }
  }
  return words;
}

bool isHostPathWord(const char* a) {
  if (!a || !*a) return false;
  if (std::strcmp(a, ".") == 0 || std::strcmp(a, "..") == 0 || std::strcmp(a, "~") == 0) return true;
  if (std::strncmp(a, "./", 2) == 0 || std::strncmp(a, "../", 3) == 0 || std::strncmp(a, "~/", 2) == 0) return true;
  if (a[0] != '/') return false;
  if (a[1] == 0 || std::strchr(a + 1, '/')) return true;
  char out[260];
  // Only "/" plus a single word gets this far, so the host is asked just for the ambiguous case,
  // such as "/tmp" against "/rs".
  return platform().locateHostDirectory(a, out) != 0;
}

void printVersion(const char* program) {
  platform().writeOutput(program);
  platform().writeOutput(" " KIV_VERSION "\n");
}

void reportUnknownWord(const char* program, const char* word, bool english) {
  std::fprintf(stderr, english ? "%s: unknown option '" : "%s: unbekannte Option '", program);
  // Read as unsigned, bytes from 0x80 up, as in UTF-8 text, pass unchanged; as negative chars they
  // would fall below 0x20 and be escaped.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(word); *c; ++c) {
    if (*c < 0x20 || *c == 0x7F)
      std::fprintf(stderr, "\\x%02X", *c);
    else
      std::fputc(*c, stderr);
  }
  std::fprintf(stderr, english ? "' (help: %s --help)\n" : "' (Hilfe: %s --help)\n", program);
}
