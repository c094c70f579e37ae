#include "finder/finder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "finder/file_walker.h"
#include "finder/finder_options.h"
#include "finder/fuzzy_search.h"
#include "foundation/command_words.h"
#include "foundation/option_text.h"
#include "platform/cp437.h"
#include "platform/platform.h"

namespace {

constexpr int kEsc = 27;
constexpr unsigned kPageLines = 22;

// Writes `prompt` and waits for a key: false (and the listing stops) for
// ESC, or when the output has failed and so shows no prompt. Output that is
// not the terminal hides the prompt, so the terminal shows it too while
// the key is waited for.
bool waitAtPrompt(const char* prompt) {
  platform().writeOutput(prompt);
  platform().flushOutput();
  if (platform().outputFailed()) {
    finderOptions.stopRequested = true;
    return false;
  }
  platform().showPrompt(prompt);
  const bool esc = platform().readWholeKey() == kEsc;
  platform().showPrompt(nullptr);
  if (esc) finderOptions.stopRequested = true;
  return !esc;
}

// Column and line counters, shared by both listings.
struct Listing {
  int column = 0;
  unsigned long lines = 0;
  const char* hostMask = nullptr;  // a mask given as a host path, as typed

  void fill(int width) {
    static const char blanks[] = "                                                                ";
    int missing = finderOptions.columnWidth - width;
    while (missing > 0) {
      int n = missing < static_cast<int>(sizeof blanks - 1) ? missing : static_cast<int>(sizeof blanks - 1);
      platform().writeOutput(blanks, static_cast<size_t>(n));
      missing -= n;
    }
  }

  // After an entry that is not the last: blank fill or a line end, with the
  // prompt on every 22nd line end. False when ESC was pressed at the prompt.
  bool separate(int width, const char* prompt) {
    ++column;
    if (column < finderOptions.columns) {
      fill(width);
      return true;
    }
    column = 0;
    platform().writeOutput("\n");
    ++lines;
    if (lines % kPageLines == 0 && !finderOptions.batchMode) return waitAtPrompt(prompt);
    return true;
  }
};

// "%8ld " in a form that cannot turn lengths of 2 GiB and more negative.
int formatLength(char* out, size_t size, uint32_t length) {
  return std::snprintf(out, size, "%8lu ", static_cast<unsigned long>(length));
}

void listFiles(FileWalker& walker, Listing& listing) {
  bool found = walker.first();
  bool have = found;
  char entry[FileWalker::kWorkBuffer + 40];
  while (have) {
    if (finderOptions.showLength) walker.completeCurrent();
    const FindRecord* file = walker.current();
    int width = 0;
    int used = 0;
    if (finderOptions.showLength) {
      used = formatLength(entry, sizeof entry, file->size);
      width = 9;
    }
    const char* path = walker.currentPath();
    used += std::snprintf(entry + used, sizeof entry - static_cast<size_t>(used), "%s%s ", path, file->name);
    // Written in blocks: the keyboard poll for every file met shows what was
    // found on a terminal within a moment, and a prompt or the end shows all.
    platform().writeOutput(entry, static_cast<size_t>(used));
    width += static_cast<int>(std::strlen(path) + std::strlen(file->name) + 1);
    have = walker.next();
    if (have && !listing.separate(width, finderOptions.messages->morePrompt)) break;
  }
  if (!found) {
    // The mask as typed, but never a control byte that the terminal would
    // obey; a host mask in its own bytes, not as the DOS mask it became,
    // and so a mask that CP437 cannot hold, which stayed UTF-8.
    const char* mask = listing.hostMask ? listing.hostMask : finderOptions.mask;
    const bool host = listing.hostMask || beyondCp437(mask, std::strlen(mask));
    char message[FinderOptions::kMaxMask * 4 + 64];
    int n = std::snprintf(message, sizeof message, finderOptions.messages->noMatchFormat,
                          escapeControls(mask, !host).c_str());
    if (!host)
      platform().writeOutput(message);
    else if (n > 0)
      platform().writeHostText(message, std::min(static_cast<size_t>(n), sizeof message - 1));
  }
  if (listing.column != 0) platform().writeOutput("\n");
}

// /p: each file's host path and a line end, nothing else (no columns, no
// lengths, no message when nothing matches), for xargs -d '\n'. Paging only
// on a terminal, as for the normal listing; none into a pipe or a file.
// On a terminal control bytes show as \xHH; a pipe or a file gets the
// bytes as they are.
void listHostPaths(FileWalker& walker) {
  const bool console = platform().outputIsConsole();
  const bool paged = console && !finderOptions.batchMode;
  unsigned long lines = 0;
  static char path[8192];
  for (bool have = walker.first(); have; have = walker.next()) {
    const FindRecord* file = walker.current();
    if (platform().hostPathOf(walker.currentPath(), path, sizeof path - 256) != dosOk) continue;
    size_t n = std::strlen(path);
    const char* host = platform().findHostName(file);
    if (n && path[n - 1] != '/') path[n++] = '/';
    size_t h = std::strlen(host);
    if (n + h + 2 > sizeof path) continue;
    std::memcpy(path + n, host, h);
    if (console) {
      // A name may hold an escape sequence that the terminal would obey.
      const std::string shown = escapeControls(std::string_view(path, n + h), false) + '\n';
      platform().writeHostText(shown.data(), shown.size());
    } else {
      path[n + h] = '\n';
      platform().writeHostText(path, n + h + 1);
    }
    if (paged && ++lines % kPageLines == 0 && !waitAtPrompt(finderOptions.messages->morePrompt)) break;
  }
}

void listFuzzyHits(FuzzyContext& context, Listing& listing) {
  char text[sizeof(FuzzyHit::fullName) * 4 + 64];
  std::snprintf(text, sizeof text, finderOptions.messages->fuzzyHeaderFormat,
                escapeControls(context.key, true).c_str());
  platform().writeOutput(text);
  listing.column = 0;
  uint16_t count = context.hits->count;
  for (uint16_t i = 0; i < count; ++i) {
    const auto* hit = static_cast<const FuzzyHit*>(context.hits->element(i));
    int used = std::snprintf(text, sizeof text, "%3u ", static_cast<unsigned>(hit->distance));
    int width = 4;
    if (finderOptions.showLength) {
      used += formatLength(text + used, sizeof text - static_cast<size_t>(used), hit->fileLength);
      width += 9;
    }
    used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%s ", hit->fullName);
    platform().writeOutput(text, static_cast<size_t>(used));
    width += static_cast<int>(std::strlen(hit->fullName)) + 1;
    if (i + 1 == count) break;
    // The fuzzy list is English-only at its prompt.
    if (!listing.separate(width, englishMessages.morePrompt)) break;
  }
}

void setMask(const char* mask) {
  std::strncpy(finderOptions.mask, mask, FinderOptions::kMaxMask);
  finderOptions.mask[FinderOptions::kMaxMask] = 0;
}

// Refuses a host directory that `locateHostDirectory` placed as `where`
// (0 none, 2 outside every drive, 3 deeper than the DOS view holds, 4 below
// a directory that cannot be read) with one line on standard error, its
// control bytes as \xHH.
void refuseHostDirectory(int where, const char* directory) {
  const bool english = finderOptions.messages == &englishMessages;
  const char* text = where == 0   ? (english ? "tav: no such directory: %s\n" : "tav: kein Verzeichnis: %s\n")
                     : where == 3 ? (english ? "tav: too deep for the drive view: %s\n"
                                             : "tav: zu tief f\xC3\xBC"
                                               "r die Laufwerkssicht: %s\n")
                     : where == 4 ? (english ? "tav: cannot be read: %s\n" : "tav: nicht lesbar: %s\n")
                                  : (english ? "tav: outside every drive: %s\n"
                                             : "tav: au\xC3\x9F"
                                               "erhalb aller Laufwerke: %s\n");
  std::fprintf(stderr, text, escapeControls(directory, false).c_str());
}

// A mask given as a host path ("~/src/*.c", "/home/ann/*.txt", "./*.md"):
// its directory in the DOS view and the name part, as the mask; false,
// after one line on standard error, when the directory does not exist or
// lies outside every drive or deeper than the DOS view holds.
bool setHostMask(const char* word) {
  char directory[4096];
  const char* slash = std::strrchr(word, '/');
  size_t n = slash ? static_cast<size_t>(slash - word) : std::strlen(word);
  if (n >= sizeof directory) n = sizeof directory - 1;
  std::memcpy(directory, word, n);
  directory[n] = 0;
  if (n == 0) std::strcpy(directory, "/");
  const char* name = slash && slash[1] ? slash + 1 : "*.*";
  char dos[260];
  int where = platform().locateHostDirectory(directory, dos);
  if (where != 1) {
    refuseHostDirectory(where, directory);
    return false;
  }
  // The host path came as the host has it; its name part is a mask like
  // any other, in CP437 where it can be.
  char pattern[FinderOptions::kMaxMask + 1];
  std::snprintf(pattern, sizeof pattern, "%s", name);
  utf8ToCp437InPlace(pattern);
  std::string mask = dos;
  if (mask.empty() || mask.back() != '\\') mask += '\\';
  mask += pattern;
  if (mask.size() > FinderOptions::kMaxMask) mask.resize(FinderOptions::kMaxMask);
  setMask(mask.c_str());
  return true;
}

// Whether a mask without a drive and a root ("*.c", "SRC\\*.H") starts
// from the current directory of the current drive.
bool searchesCurrentDirectory(const char* mask) { return !std::strchr(mask, ':') && mask[0] != '\\'; }

// False, after the line of a host mask there, when the directory tav was
// started in lies deeper than the DOS view holds, or below a directory that
// cannot be read: the DOS view has only an ancestor of it, whose files are
// not the ones asked for.
bool currentDirectoryFits() {
  char dos[260];
  int where = platform().locateHostDirectory(".", dos);
  if (where != 3 && where != 4) return true;
  refuseHostDirectory(where, ".");
  return false;
}

// ESC typed during the walk ends it: true after "abort...".
bool walkCancelled() {
  if (!platform().keyWaiting() || platform().readWholeKey() != kEsc) return false;
  platform().writeOutput("abort...\n");
  finderOptions.stopRequested = true;
  return true;
}

// The keyboard is asked at every directory too, not only at files: a walk
// through directories that hold no file is stopped as soon.
bool checkDirectory(FileWalker*) { return !walkCancelled(); }

}  // namespace

int checkFoundFile(FileWalker* walker, int verdict, void* argument) {
  if (argument) static_cast<FuzzyContext*>(argument)->record(*walker, finderOptions.showLength);
  return walkCancelled() ? walkAbort : verdict;
}

int runFinder(int argc, char** argv) {
  FinderOptions& options = finderOptions;
  options.setDefaults();
  CommandWords words = readCommandWords(argc, argv, false);
  if (words.kind == CommandWords::version) {
    printVersion("tav");
    platform().flushOutput();
    return 0;
  }
  // A host path is no group of option letters: it is taken out first.
  std::vector<char*> args = {argv[0]};
  const char* hostMask = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (i == words.optionEnd) continue;  // "--"
    if (isHostPathWord(argv[i]) && words.kind != CommandWords::help)
      hostMask = argv[i];
    else if (i < words.optionEnd)
      args.push_back(argv[i]);
  }
  // The whole words are no option letters: read as letters, "--help" would
  // print the German help at its h before an /e after it is seen.
  if (words.kind == CommandWords::unknown || words.kind == CommandWords::help)
    for (char*& a : args)
      if (a != argv[0] && a[0] == '-' && a[1] == '-') a = nullptr;
  if (words.kind == CommandWords::unknown) {
    // Refused in the language the option letters (and TAV) choose.
    reportUnknownWord("tav", words.word,
                      englishChosen(assembleOptionText(static_cast<int>(args.size()), args.data(), "tav", "TAV")));
    return 2;
  }
  char* text = assembleOptionText(static_cast<int>(args.size()), args.data(), "tav", "TAV");
  if (words.kind == CommandWords::help) {
    // The help in the language the options choose; a stand-in mask keeps
    // the parser from writing it for an empty one. Exit status 0.
    setMask("x");
    options.parse(text);
    platform().setEnglishMessages(options.messages == &englishMessages);
    if (!options.helpMessages) writeFinderHelp(options.messages);
    // What the help of /? leaves out: the letter and the words of Linux, in
    // the help's language (a /h among the options wrote it as far as it saw).
    const MessageTable* helpIn = options.helpMessages ? options.helpMessages : options.messages;
    platform().writeOutput(helpIn == &englishMessages
                               ? "         /p       Linux paths, one a line    +p: on -p: off /p: toggle\n"
                                 "--help  --version  --    this help, the version, the mask follows\n"
                               : "          /p       Linux-Pfade zeilenweise    +p: an -p: aus /p: umschalten\n"
                                 "--help  --version  --    diese Hilfe, die Version, die Maske folgt\n");
    platform().flushOutput();
    return 0;
  }
  // After "--" the last argument is the mask, whatever it begins with; set
  // before the parse it also keeps the parse from taking the mask for missing.
  const char* lastMask = words.optionEnd + 1 < argc ? argv[argc - 1] : nullptr;
  if (hostMask) lastMask = "x";  // replaced below
  if (lastMask) setMask(lastMask);
  options.parse(text);
  platform().setEnglishMessages(options.messages == &englishMessages);
  if (lastMask) setMask(lastMask);
  if (hostMask && !options.stopRequested && !setHostMask(hostMask)) {
    platform().flushOutput();
    return 1;
  }
  if (options.stopRequested) {
    platform().flushOutput();
    return 1;
  }
  if (!hostMask && !options.startAtRoot && searchesCurrentDirectory(options.mask) && !currentDirectoryFits()) {
    platform().flushOutput();
    return 1;
  }
  // A batch run (a script, a pipe, a background job) leaves the terminal as
  // it is; Esc still cancels, once Enter follows it.
  if (options.batchMode) platform().keepTerminalModes();

  // The hit list exists for every run; without memory for it the files are
  // still listed, only nothing is ranked.
  FuzzyContext* context = FuzzyContext::create();
  FileWalker walker;
  walker.init();
  walker.setStartDirectory(options.startAtRoot ? "\\" : ".\\");
  walker.setMask(options.mask);
  walker.recurse = options.searchSubdirectories;
  walker.callback = checkFoundFile;
  walker.directoryCallback = checkDirectory;
  walker.useCallback = true;
  walker.callbackArgument = nullptr;
  if (options.fuzzySearch && context) context->prepare(&walker, options.fuzzyCount);
  // Lengths are written only with showLength (the fuzzy list too), and then
  // asked for only of the files listed or kept in the fuzzy list: the
  // platform need not look at every file.
  walker.detail = FindDetail::typesOnly;
  if (options.columns < 1) options.columns = 1;

  Listing listing;
  listing.hostMask = hostMask;
  platform().keepListings(false);  // one pass: nothing read is needed again
  if (options.hostPaths)
    listHostPaths(walker);
  else
    listFiles(walker, listing);
  platform().keepListings(true);
  if (context && context->workArea && !options.stopRequested && !options.hostPaths) listFuzzyHits(*context, listing);

  walker.release();
  FuzzyContext::destroy(context);
  platform().flushOutput();
  return 0;
}
