// FinderOptions: the settings of one tav run, and the option syntax.
//
// An option word starts with "/", "-" or "+" and holds letters sharing that
// prefix: s r l f are set by "+", cleared by "-" and toggled by "/"; b sets
// batch mode; c n z take the decimal digits that follow (none gives 0), after
// which further letters may come (/c3l); d and e choose German or English;
// ? and h ask for the help. Any other word is the mask; the last one wins.
//
// Numbers saturate at 32,767 instead of wrapping in 16 bits, so /c70000 means
// "as many columns as possible" rather than some arbitrary count.
//
// One instance, `finderOptions`, serves the whole process: it is set before
// the walk and read by the per-file check during it.
#pragma once

#include <cstdint>

// The texts of one language, in code page 437.
struct MessageTable {
  const char* helpText;           // no line end after its last line
  const char* morePrompt;         // ends in "\r" so the next output overwrites it
  const char* noMatchFormat;      // %s: the mask as typed
  const char* fuzzyHeaderFormat;  // %s: the search key
};

extern const MessageTable englishMessages;
extern const MessageTable germanMessages;
extern const char* const finderBanner;

struct FinderOptions {
  static constexpr int kMaxMask = 1023;

  bool searchSubdirectories;
  bool startAtRoot;  // start in "\" (set) or ".\" unless the mask names a directory
  bool showLength;
  bool fuzzySearch;
  bool batchMode;
  // /p: every file found as its host path, one per line, for other tools
  // (xargs -d '\n'); +p on, -p off, /p toggles.
  bool hostPaths;
  int16_t fuzzyCount;
  int16_t columns;      // below 1 counts as 1
  int16_t columnWidth;  // entries that do not end their line are filled to it
  const MessageTable* messages;
  bool stopRequested;                // help, no mask, or ESC: nothing more is walked or listed
  const MessageTable* helpMessages;  // the language the last parse wrote the help in; nullptr: none
  char mask[kMaxMask + 1];

  // German, subdirectories from the root, 1 column of 40, 20 fuzzy hits.
  void setDefaults();
  // Applies the option text from left to right. The first "?" or "h" writes
  // the banner and the help of the language in force at that point; an empty
  // mask afterwards sets stopRequested and writes them if that has not been
  // done. They are written at most once per call.
  void parse(const char* text);
};

extern FinderOptions finderOptions;

// Banner and help text of `messages`, each followed by a line end.
// Whether the option letters of `text` (the assembled TAV variable and
// arguments) end up choosing English messages: the last /e or /d wins.
bool englishChosen(const char* text);

void writeFinderHelp(const MessageTable* messages);
