/*
 * Turns the text of the option words into the settings of the run, and holds the help and message
 * texts in English and German. The settings live in one global object: setDefaults has to fill it
 * before parse, which changes only what the text mentions. Parsing can also write the help and
 * raise stopRequested, which runFinder checks before it walks. A separate scan finds just the
 * language, without touching the settings or writing anything.
 */
#include "finder/finder_options.h"

#include <cstring>

#include "platform/platform.h"

FinderOptions finderOptions;

const char* const finderBanner = "TAV 1.04   Sun Jan 31 09:03:24 1993";

namespace {

const char kEnglishHelp[] =
    "TAV file finder of the kiv/tav project - please report problems through the project's issue tracker\n"
    "Usage: TAV [Options] Filemask [Options]\n"
    "Options: /s       subdirectories             +s: on -s: off /s: toggle\n"
    "         /r       default search starts in.. +r: \\  -r: .\\  /r: toggle\n"
    "         /l       show file length           +l: on -l: off /l: toggle\n"
    "         /f       fuzzy-search               +f: on -f: off /f: toggle\n"
    "         /nXX     display XX fuzzy-files\n"
    "         /b       batch-mode                 /b: on\n"
    "         /e       english messages\n"
    "         /d       deutsche meldungen\n"
    "         /cXX     no of columns (default:  1)\n"
    "         /zXX     column size   (default: 40)\n"
    "         /?  /h   this help\n"
    "Search:  .\\mask   current path\n"
    "         c:\\mask  drive c\n"
    "Match:   *        zero or more characters\n"
    "         ?        one character\n"
    "Cancel:  ESC\n"
    "Default Options:  SET TAV=[Options]";

// CP437: \x81 is u with diaeresis.
const char kGermanHelp[] =
    "TAV Dateisuche des kiv/tav-Projekts - Probleme bitte \x81"
    "ber den Issue-Tracker des Projekts melden\n"
    "Benutzung: TAV [Options] Filemask [Options]\n"
    "Optionen: /s       Unterverzeichnisse         +s: an -s: aus /s: umschalten\n"
    "          /r       Suche startet in...        +r: \\  -r: .\\  /r: umschalten\n"
    "          /l       Datei-Laenge anzeigen      +l: an -l: aus /l: umschalten\n"
    "          /f       Fuzzy-Suche                +f: an -f: aus /f: umschalten\n"
    "          /nXX     XX Ergebnisse der Fuzzy-Suche anzeigen\n"
    "          /b       Batch-Modus                /b: on\n"
    "          /e       english messages\n"
    "          /d       Deutsche Meldungen\n"
    "          /cXX     Spaltenzahl   (Default:  1)\n"
    "          /zXX     Spaltenbreite (Default: 40)\n"
    "          /?  /h   Diese Hilfe\n"
    "Suche:    .\\mask   im aktuellen Verzeichnis\n"
    "          c:\\mask  im Laufwerk c\n"
    "Match:    *        beliebig viele Zeichen\n"
    "          ?        genau ein Zeichen\n"
    "Abbruch:  ESC\n"
    "Default Optionen:  SET TAV=[Optionen]";

// Compares bytes directly, so a CP437 letter above 0x7F, negative where char is signed, simply
// counts as not white.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// '/' flips the present value, so its effect depends on the default and on earlier options: "/s"
// turns the subdirectory search off, as it starts on, and "/ss" leaves it on.
void applyFlag(bool& flag, char prefix) {
  if (prefix == '+')
    flag = true;
  else if (prefix == '-')
    flag = false;
  else
    flag = !flag;
}

// Decimal digits at `p`, value x 10 + digit, held at 32,767.
int16_t readNumber(const char*& p) {
  // Moves the caller's pointer past the digits, so "/c3l" goes on with the letter l. Without a
  // digit the result is 0. Capping at each step keeps the product within int and the result within
  // int16_t: 40000 passes 4000 and ends as 32767.
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > 32767) value = 32767;
    ++p;
  }
  return static_cast<int16_t>(value);
}

}  // namespace

// The "\r" puts the cursor back at the line start, so the next output overwrites the prompt. Code
// elsewhere tells the language by comparing the address of this table, so a copy of it would not
// count as English.
const MessageTable englishMessages = {kEnglishHelp, "more\r", "no match with '%s'\n", "\nfuzzy-search (%s):\n"};
const MessageTable germanMessages = {kGermanHelp, "mehr\r", "Keine passende Datei gefunden ('%s')\n",
                                     "\nFuzzy-Suche (%s):\n"};

void writeFinderHelp(const MessageTable* messages) {
  Platform& p = platform();
  p.writeOutput(finderBanner);
  p.writeOutput("\n");
  p.writeOutput(messages->helpText);
  p.writeOutput("\n");
}

void FinderOptions::setDefaults() {
  searchSubdirectories = true;
  startAtRoot = true;
  showLength = false;
  fuzzySearch = false;
  batchMode = false;
  hostPaths = false;
  fuzzyCount = 20;
  columns = 1;
  columnWidth = 40;
  messages = &germanMessages;
  stopRequested = false;
  helpMessages = nullptr;
  mask[0] = '\0';
}

// The last e or d in an option word wins: "/e -ld" gives false, "-le SRC" true. Without either the
// answer is German, as in setDefaults.
bool englishChosen(const char* text) {
  bool english = false;
  bool inOptions = false;
  for (const char* p = text; *p; ++p) {
    if (isWhite(*p)) {
      inOptions = false;
    } else if (p == text || isWhite(p[-1])) {
      // The first character of a word decides for the whole word, so letters of a mask never
      // choose the language.
      inOptions = *p == '/' || *p == '-' || *p == '+';
    } else if (inOptions && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
      english = *p == 'e' || *p == 'E';
    }
  }
  return english;
}

void FinderOptions::parse(const char* text) {
  bool helpWritten = false;
  helpMessages = nullptr;
  const char* p = text;
  for (;;) {
    while (isWhite(*p)) ++p;
    if (*p == '\0') break;
    // The prefix holds for the whole word. A later sign in it falls to the default case and is
    // ignored, so "+s-l" turns both flags on.
    char prefix = *p;
    if (prefix != '/' && prefix != '-' && prefix != '+') {
      size_t length = 0;
      while (p[length] && !isWhite(p[length])) ++length;
      // A longer mask is cut to leave room for the terminator; its tail is skipped below, or it
      // would be read as a further word. Of several masks the last one stays.
      if (length > static_cast<size_t>(kMaxMask)) length = kMaxMask;
      std::memcpy(mask, p, length);
      mask[length] = '\0';
      p += length;
      while (*p && !isWhite(*p)) ++p;
      continue;
    }
    ++p;
    while (*p && !isWhite(*p)) {
      char c = *p++;
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      switch (c) {
        case 's':
          applyFlag(searchSubdirectories, prefix);
          break;
        case 'r':
          applyFlag(startAtRoot, prefix);
          break;
        case 'l':
          applyFlag(showLength, prefix);
          break;
        case 'f':
          applyFlag(fuzzySearch, prefix);
          break;
        case 'b':
          // Every prefix switches this on, "-b" too.
          batchMode = true;
          break;
        case 'p':
          applyFlag(hostPaths, prefix);
          break;
        case 'c':
          columns = readNumber(p);
          break;
        case 'n':
          fuzzyCount = readNumber(p);
          break;
        case 'z':
          columnWidth = readNumber(p);
          break;
        case 'd':
          messages = &germanMessages;
          break;
        case 'e':
          messages = &englishMessages;
          break;
        case '?':
        case 'h':
          // The help comes once, in the language chosen so far: "/h /e" writes it in German, "/e
          // /h" in English. Parsing continues, so helpMessages keeps the language that was used.
          if (!helpWritten) {
            writeFinderHelp(messages);
            helpMessages = messages;
          }
          helpWritten = true;
          stopRequested = true;
          break;
        default:
          break;
      }
    }
  }
  // A mask set before the call counts as well, which is how runFinder avoids this branch.
  if (mask[0] == '\0') {
    stopRequested = true;
    if (!helpWritten) {
      writeFinderHelp(messages);
      helpMessages = messages;
    }
  }
}
