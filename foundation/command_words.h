// The whole words of a Linux command line that come before the DOS option
// letters: "--help", "--version", "--init SHELL", "--complete WORD" and
// "--", after which every
// argument is a name (kiv) or the mask (tav) even when it begins with "/",
// "-" or "+". They are read from the arguments alone, before the option text
// is assembled, so that "--version" is never taken for the letters v, e, r,
// s ... and "--help" scans nothing. Single-letter DOS options are unchanged.
#pragma once

struct CommandWords {
  enum Kind { none, help, version, init, complete, unknown };
  // The first of --help, --version, --init, --complete or another word
  // beginning with "--" before the end of the options; none when there is none.
  Kind kind = none;
  // init, complete: the word after it (nullptr when there is none); unknown:
  // the word itself.
  const char* word = nullptr;
  // Arguments 1 .. optionEnd - 1 are read as options and names; those after
  // a "--" (optionEnd + 1 .. argc - 1) are names only. argc without "--".
  int optionEnd = 0;
};

// `kivWords`: whether --init and --complete are words of this program (kiv)
// or unknown (tav).
CommandWords readCommandWords(int argc, char** argv, bool kivWords);

// "PROGRAM VERSION" and a line end on standard output; the version is the
// project's one version number.
void printVersion(const char* program);

// Whether a command-line argument is a host path rather than option letters
// or a name: ".", "..", or beginning with "./", "../" or "~/" (or "~"
// alone); or beginning with "/" and holding a second "/" ("/home/ann",
// "/tmp/"); or "/" and a word that names an existing directory at the top
// of the host's tree ("/tmp", "/root"). Everything else beginning with "/"
// stays option letters ("/r", "/rs", "/bw").
bool isHostPathWord(const char* word);

// One line on standard error for a word the program does not know (German,
// or English), escaping control bytes as \xNN; the caller exits with status 2.
void reportUnknownWord(const char* program, const char* word, bool english = false);
