/*
 * Keeps a table of up to 26 drive slots, moves one tree object from drive to drive, and reads the
 * option text that changes both. A new record starts with one slot for each drive found; options
 * may then re-point, free or mark slots, and a selection looks up its directories there. Selecting
 * a drive first saves the tree in memory, then tries the slot's own tree file, an old one in the
 * drive's root and, if allowed, a scan. Saves go through one routine that remembers per slot which
 * failures were told or still wait to be told. Destroying the record saves the loaded tree before
 * the lists that name its directory are released.
 */
#include "app/app_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/critical_error.h"
#include "foundation/drive_list.h"
#include "foundation/path_buf.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "tree/host_layout.h"

namespace {

// Compares directly instead of calling isspace: CP437 bytes above 0x7F may be negative as char,
// which isspace does not accept, and no locale plays a part.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A length of 0 marks a slot without a text. A stored empty text has length 1 because its NUL is
// counted, so it takes the second path and still reads as "".
const char* slotText(StringList* list, int slot) {
  if (slot < 0 || list->lengths[slot] == 0) return "";
  return list->at(static_cast<uint16_t>(slot));
}

// Stores `text` with its NUL, so that the slot can be handed out as a string.
bool storeText(StringList* list, int slot, const char* text) {
  size_t n = std::strlen(text);
  // The longest text accepted is 252 characters, stored as 253 bytes with the NUL, so the
  // narrowing to uint16_t loses nothing.
  if (n > AppState::kTextLimit) return false;
  return list->set(static_cast<uint16_t>(slot), text, static_cast<uint16_t>(n + 1)) == 1;
}

}  // namespace

AppState* AppState::create() {
  // No constructor runs; the zeroed block is the initial state: every slot free, every option off,
  // no tree loaded. A new member must therefore be valid as all zero bytes or be set below.
  auto* app = static_cast<AppState*>(std::calloc(1, sizeof(AppState)));
  if (!app) return nullptr;
  app->infoDirs = StringList::create(kSlots);
  app->basePaths = StringList::create(kSlots);
  app->tree = DirTree::create();
  // driveLetter is still 0 here, so destroy releases what was made without trying to save.
  if (!app->infoDirs || !app->basePaths || !app->tree) {
    destroy(app);
    return nullptr;
  }
  // 0 would mean the root node, so "nothing selected" needs its own value.
  app->currentNode = -1;
  app->viewFlags = viewFlagsAtStart;
  app->addDefaultDrives();
  return app;
}

void AppState::destroy(AppState* app) {
  if (!app) return;
  // Must come before the releases: the save reads both the tree and the directory text in
  // infoDirs.
  if (app->tree && app->driveLetter != 0 && app->infoDirs) app->saveTree(app->driveLetter);
  DirTree::destroy(app->tree);
  StringList::destroy(app->infoDirs);
  StringList::destroy(app->basePaths);
  std::free(app->hostLayout);
  std::free(app);
}

namespace {

// Drive `letter`'s tree file for a message: its host path where the
// platform gives one (UTF-8).
std::string treeFileText(AppState* app, char letter) {
  // The host path may come without a final "/", so one is added; the DOS text used as a fallback
  // already ends with "\". An empty string stands for a platform that gives no path.
  char host[4096];
  std::string file = platform().hostPathOf(app->infoDirOf(letter), host, sizeof host) == dosOk ? host : "";
  if (file.empty())
    file = cp437ToUtf8(app->infoDirOf(letter));
  else if (file.back() != '/')
    file += '/';
  return file + app->tree->infoFileName(letter);
}

}  // namespace

bool AppState::saveTree(char letter) {
  // Read before the save, which may change it.
  const bool writes = tree->modified;  // else the stamps at most
  const int slot = slotOf(letter);
  // Drops the text of an earlier failure, so that failureText below can only speak of this save.
  platform().clearFailure();
  if (tree->save(letter, infoDirOf(letter))) {
    // A success that had no tree to write says nothing about an earlier failed one, so the held
    // bit then stays.
    if (slot >= 0 && writes) notSavedHeld &= ~(1u << slot);
    return true;
  }
  // Three failures stay silent: only stamps were at stake, the letter has no slot to keep a bit
  // in, or this slot's failure was already told.
  if (!writes || slot < 0 || (notSavedTold & (1u << slot))) return false;
  // Without a callback the failure is held and not marked as told, which lets tellHeldNotSaved
  // report it later.
  if (!treeNotSaved) {
    notSavedHeld |= 1u << slot;
    return false;
  }
  notSavedTold |= 1u << slot;
  const char* failure = platform().failureText();
  std::string reason = failure ? failure : "";  // the next platform call may overwrite it
  treeNotSaved(this, treeFileText(this, letter).c_str(), failure ? reason.c_str() : nullptr);
  return false;
}

void AppState::tellHeldNotSaved() {
  // Returns before anything is cleared, so held failures survive a call made while there is still
  // no callback.
  if (!treeNotSaved) return;
  for (int slot = 0; slot < kSlots; ++slot) {
    const uint32_t bit = 1u << slot;
    if (!(notSavedHeld & bit) || (notSavedTold & bit)) continue;
    notSavedTold |= bit;
    // A slot freed since the failure has no letter left to name a file with, so nothing is told
    // for it.
    if (driveLetters[slot]) treeNotSaved(this, treeFileText(this, driveLetters[slot]).c_str(), nullptr);
  }
  notSavedHeld = 0;
}

// Made on first use from zeroed memory and updated on every call, so it follows drive switches and
// rescans. When the allocation fails, the next call tries again.
HostLayout* AppState::currentHostLayout() {
  if (!tree) return nullptr;
  if (!hostLayout) hostLayout = static_cast<HostLayout*>(std::calloc(1, sizeof(HostLayout)));
  if (hostLayout) hostLayout->update(tree);
  return hostLayout;
}

void AppState::addDefaultDrives() {
  char letters[27];
  std::strncpy(letters, listDrives(), sizeof letters - 1);
  // strncpy writes no NUL when the source fills the space, hence the explicit end here and for
  // `home` below.
  letters[26] = 0;
  for (const char* l = letters; *l; ++l) {
    char root[4] = {*l, ':', '\\', 0};
    char home[260];
    std::strncpy(home, platform().treeFileHome(*l), sizeof home - 1);
    home[sizeof home - 1] = 0;
    if (!setDrive(*l, root, home)) continue;
    // Has to follow setDrive, which clears this bit. When home and root are the same, a file in
    // the root is already in its own place and there is nothing to move.
    if (std::strcmp(home, root) != 0) slotFlags[slotOf(*l)] |= slotTreeFileInRoot;
  }
}

int AppState::slotOf(char letter) const {
  // Free slots hold 0, so without this test the letter 0 would match the first free one.
  if (letter == 0) return -1;
  letter = dosUpper(letter);
  for (int i = 0; i < kSlots; ++i) {
    if (driveLetters[i] == letter) return i;
  }
  return -1;
}

int AppState::markUnique(char letter) {
  int slot = slotOf(letter);
  // Only the table changes here; the tree's file naming follows when prepareTree or selectDrive
  // copies the mark into sharedFileName.
  if (slot >= 0) slotFlags[slot] |= slotUniqueName;
  return slot;
}

bool AppState::isUnique(char letter) const {
  int slot = slotOf(letter);
  return slot >= 0 && (slotFlags[slot] & slotUniqueName);
}

bool AppState::setDrive(char letter, const char* basePath, const char* infoDir) {
  if (letter == 0) return false;
  int slot = slotOf(letter);
  // Runs only for a letter without a slot, so a known letter keeps its slot and never holds two.
  // The lowest free slot is taken.
  for (int i = 0; slot < 0 && i < kSlots; ++i) {
    if (driveLetters[i] == 0) slot = i;
  }
  if (slot < 0) return false;
  if (!storeText(basePaths, slot, basePath)) return false;
  if (!storeText(infoDirs, slot, infoDir)) return false;
  // Written last, so that a new letter whose texts do not fit leaves its slot free. A unique-name
  // mark on an existing slot survives the next line, which drops the other bit alone.
  driveLetters[slot] = dosUpper(letter);
  slotFlags[slot] &= static_cast<uint8_t>(~slotTreeFileInRoot);  // the directory given is the one
  return true;
}

void AppState::disableDrive(char letter) {
  int slot = slotOf(letter);
  if (slot < 0) return;
  basePaths->clear(static_cast<uint16_t>(slot));
  infoDirs->clear(static_cast<uint16_t>(slot));
  driveLetters[slot] = 0;
  // A freed slot may be taken by another letter later; it must not inherit
  // the unique-name mark.
  slotFlags[slot] = 0;
}

const char* AppState::basePathOf(char letter) const { return slotText(basePaths, slotOf(letter)); }

const char* AppState::infoDirOf(char letter) const { return slotText(infoDirs, slotOf(letter)); }

// Slot order is not letter order once freed slots are reused, so each round picks the smallest
// letter above the last one. Slots holding D, A, C give A, then C, then D. Starting from 0 skips
// free slots, and 256, above any character code, means none is left.
const char* AppState::enabledDrives() const {
  static char letters[kSlots + 1];
  int n = 0;
  unsigned last = 0;
  for (;;) {
    unsigned next = 256;
    for (char c : driveLetters) {
      auto u = static_cast<unsigned char>(c);
      if (u > last && u < next) next = u;
    }
    if (next == 256) break;
    letters[n++] = static_cast<char>(next);
    last = next;
  }
  letters[n] = 0;
  return letters;
}

bool AppState::selectDrive(char letter, bool autoscan) {
  int slot = slotOf(letter);
  if (slot < 0) return false;
  // The stored letter is upper case, which makes the comparison with driveLetter and the file
  // names independent of how the caller wrote it.
  letter = driveLetters[slot];
  if (letter == driveLetter) return true;
  DiskSection section;
  // The old tree must be saved before prepareTree changes its base path and file naming. The
  // result is not looked at: a failed save does not stop the switch.
  if (driveLetter != 0) saveTree(driveLetter);
  // Cleared before the tree is refilled, so that every failure below leaves "none loaded" and
  // destroy will not save a partly filled tree under the old letter.
  driveLetter = 0;
  // Comes before the load because sharedFileName decides which file name is used.
  prepareTree(letter);
  bool loaded = tree->load(letter, infoDirOf(letter));
  // A file without node lines has no root, and everything after a selection
  // starts at node 0: such a file counts as unreadable.
  if (loaded && tree->count() == 0) loaded = false;
  // The old file in the root is tried before a scan, so it is used even without `autoscan`.
  if (!loaded && (slotFlags[slot] & slotTreeFileInRoot)) loaded = moveTreeFileFromRoot(letter);
  if (!loaded && autoscan) {
    loaded = tree->build(letter, basePathOf(letter)) && tree->count() > 0;
    if (loaded) scannedDrive = letter;
  }
  if (!loaded) return false;
  driveLetter = letter;
  tree->sharedFileName = !isUnique(letter);
  return true;
}

bool AppState::moveTreeFileFromRoot(char letter) {
  char root[4] = {letter, ':', '\\', 0};
  // A root file without nodes counts as unreadable, as in selectDrive, and is left where it is.
  if (!tree->load(letter, root) || tree->count() == 0) return false;
  char old[260];
  std::snprintf(old, sizeof old, "%s%s", root, tree->infoFileName(letter));
  // Written to its own place now; the old file goes only once that worked
  // (otherwise the tree stays modified and is saved again at the end).
  tree->modified = 1;
  // The tree has been read by now, so the answer is true even when the save fails. The root text
  // fills old[0] to old[2]; an empty old[3] means no file name followed, and the path would name
  // the root itself.
  if (!saveTree(letter) || !old[3]) return true;
  platform().deleteFile(old);
  // Its stamp file follows (a move within the drive), so that nothing of it
  // stays behind; where it cannot, it goes, and the next refresh reads the
  // tree's directories once.
  const char* stampName = DirTree::stampFileName(tree->infoFileName(letter));
  if (!*stampName) return true;
  char oldStamps[260], newStamps[260];
  int o = std::snprintf(oldStamps, sizeof oldStamps, "%s%s", root, stampName);
  // snprintf returns the length it wanted, so a value of 260 or more means the path was cut and
  // might name another file.
  if (o <= 0 || o >= static_cast<int>(sizeof oldStamps)) return true;
  int n = std::snprintf(newStamps, sizeof newStamps, "%s%s", infoDirOf(letter), stampName);
  if (n <= 0 || n >= static_cast<int>(sizeof newStamps) || platform().renameEntry(oldStamps, newStamps) != 0)
    platform().deleteFile(oldStamps);
  return true;
}

bool AppState::selectDriveForCwd() {
  char letter = slotForCwd();
  if (letter == 0) return false;
  // The result is not passed on; a caller sees from driveLetter whether a tree was loaded.
  selectDrive(letter, true);
  return true;
}

char AppState::slotForCwd() const {
  char text[260];
  {
    // The path object ends with this block, so its text is copied out before the slots are
    // compared.
    PathBufPtr cwd = makePathBuf();
    if (!cwd) return 0;
    cwd->readCurrent(0);
    std::strncpy(text, cwd->compose(), sizeof text - 1);
    text[sizeof text - 1] = 0;
  }

  int best = -1;
  size_t bestCount = 1;  // at least the letter and the colon must agree
  for (int i = 0; i < kSlots; ++i) {
    if (driveLetters[i] == 0) continue;
    const char* base = slotText(basePaths, i);
    size_t n = 0;
    while (base[n] && text[n] && base[n] == text[n]) ++n;
    if (n > bestCount) {
      best = i;
      bestCount = n;
    }
  }
  return best < 0 ? 0 : driveLetters[best];
}

void AppState::prepareTree(char letter) {
  tree->setBasePath(basePathOf(letter));
  tree->sharedFileName = !isUnique(letter);
}

bool AppState::rescanCurrent() {
  if (driveLetter == 0) return false;
  // Nothing is written here; the rebuilt tree reaches its file with the save at the next drive
  // switch or in destroy.
  return tree->build(driveLetter, basePathOf(driveLetter));
}

bool AppState::refreshCurrent() {
  if (driveLetter == 0) return false;
  return tree->refresh(driveLetter, basePathOf(driveLetter), infoDirOf(driveLetter));
}

void normalizeDirectory(char* text) {
  size_t n = 0;
  for (; text[n]; ++n) text[n] = dosUpper(text[n]);
  // n is the text's length here, and testing it for 0 first keeps text[n - 1] from reading before
  // the buffer.
  if (n == 0 || text[n - 1] != '\\') {
    text[n] = '\\';
    text[n + 1] = 0;
  }
}

namespace {

constexpr size_t kDirText = 259;  // longest directory text of the drive option

// Moves the cursor `i` that all the option readers share. NUL is not white, so it stops at the end
// of the text.
void skipWhite(const char* text, size_t& i) {
  while (isWhite(text[i])) ++i;
}

// Reads a directory text of the drive option, which ends at ",", a blank or
// the end (not at other white space). `out` has room for kDirText + 2 bytes
// (the text, a "\" that normalizeDirectory may add, the NUL). False when the
// text is longer than kDirText; it is consumed all the same.
bool readDirText(const char* text, size_t& i, char* out) {
  size_t n = 0;
  bool fits = true;
  // Reading goes on past the limit without storing, so that the tail of an overlong directory is
  // not taken for a name word or further options.
  for (; text[i] && text[i] != ',' && text[i] != ' '; ++i) {
    if (n < kDirText) {
      out[n++] = text[i];
    } else {
      fits = false;
    }
  }
  out[n] = 0;
  return fits;
}

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The drive option after "drv". Only the letters A to Z name slots: any
// other character would end up in the tree file's name and the root's name.
void readDriveOption(AppState* app, const char* text, size_t& i) {
  skipWhite(text, i);
  char letter = text[i];
  if (letter == 0) return;
  ++i;
  skipWhite(text, i);
  // Without a comma the option switches the drive off, and the cursor stays on the character
  // found: in "/drv d/r" the "/r" is then read as an option of its own.
  if (text[i] != ',') {
    if (isDriveLetter(letter)) app->disableDrive(letter);
    return;
  }
  ++i;
  skipWhite(text, i);
  char infoDir[kDirText + 2];
  char basePath[kDirText + 2];
  bool fits = readDirText(text, i, infoDir);
  // The second comma must directly follow the first directory, since a blank there ends the option
  // and the base path becomes the drive's root.
  if (text[i] == ',') {
    ++i;
    skipWhite(text, i);
    fits = readDirText(text, i, basePath) && fits;
  } else {
    basePath[0] = letter;
    basePath[1] = ':';
    basePath[2] = '\\';
    basePath[3] = 0;
  }
  // Tested only after both texts are consumed, so a refused option leaves the cursor behind its
  // directories.
  if (!fits || !isDriveLetter(letter)) return;
  normalizeDirectory(infoDir);
  normalizeDirectory(basePath);
  // setDrive stores the base path before it finds that the tree-file
  // directory does not fit; the slot would then save the tree of its new
  // base over the tree file of its old one. Such an option changes nothing.
  size_t limit = AppState::kTextLimit;
  // Measured after normalizing, since the added "\" counts: "c:\" with 248 more characters becomes
  // 252 and fits, one more makes 253 and is refused.
  if (std::strlen(infoDir) > limit || std::strlen(basePath) > limit) return;
  app->setDrive(letter, basePath, infoDir);
}

void setScreenMode(AppState* app, int mode) {
  // The old mode bits are cleared first, so the last mode given wins: 0x0CBF with mode 1 becomes
  // 0x04BF.
  app->viewFlags = static_cast<uint16_t>((app->viewFlags & ~viewScreenModeMask) | (mode << viewScreenModeShift));
}

// The position of a digit decides its meaning: the first five switch bits 0 to 4, the sixth sets
// the margin, the seventh the bar widening; later ones are consumed without effect, and positions
// not given keep their value. From 0x0CBF, "0000079" clears the five bits (0x0CA0), sets margin 7
// % 4 = 3 (0x0CE0) and widening 9 % 8 = 1, which it already was.
void readMoveDigits(AppState* app, const char* text, size_t& i) {
  uint16_t& flags = app->viewFlags;
  for (int k = 1; text[i] >= '0' && text[i] <= '9'; ++k, ++i) {
    int digit = text[i] - '0';
    if (k <= 5) {
      uint16_t bit = static_cast<uint16_t>(1u << (k - 1));
      flags = static_cast<uint16_t>(digit ? flags | bit : flags & ~bit);
    } else if (k == 6) {
      flags = static_cast<uint16_t>((flags & ~viewMarginMask) | ((digit % 4) << viewMarginShift));
    } else if (k == 7) {
      flags = static_cast<uint16_t>((flags & ~viewBarWidenMask) | ((digit % 8) << viewBarWidenShift));
    }
  }
}

// Letters may be run together, as in "/rs", and unknown ones are skipped.
void readOptionLetters(AppState* app, const char* text, size_t& i) {
  while (text[i] && !isWhite(text[i])) {
    char c = text[i++];
    switch (c) {
      case '2':
        // The second digit is consumed only when it completes a mode, so "/225" passes over the
        // first 2 and still finds 25.
        if (text[i] == '5') setScreenMode(app, 0), ++i;
        break;
      case '4':
        if (text[i] == '3') setScreenMode(app, 1), ++i;
        break;
      case '5':
        if (text[i] == '0') setScreenMode(app, 2), ++i;
        break;
      case '?':
      case 'h':
      case 'H':
        app->viewFlags |= viewHelpShown;
        printBanner();
        // Uses the language chosen so far, so "/e" has to stand before the help letter to affect
        // it.
        printHelp(app->english);
        break;
      case 'b':
      case 'B':
        if (text[i] == 'w' || text[i] == 'W') app->viewFlags |= viewMonochrome, ++i;
        break;
      case 'm':
      case 'M':
        readMoveDigits(app, text, i);
        break;
      case 'r':
      case 'R':
        app->viewFlags |= viewRescan;
        break;
      case 'e':
      case 'E':
        app->english = true;
        break;
      case 'i':
      case 'I':
        app->refreshAtStart = true;
        break;
      case 'f':
      case 'F':
        app->refreshOnMiss = true;
        break;
      case 'l':
      case 'L':
        app->learnOnly = true;
        break;
      case 'n':
      case 'N':
        app->hostView = true;
        break;
      case 's':
      case 'S':
        // The sort mode lives in the tree object, not in viewFlags, so it stays with that object
        // across drive switches unless the tree's own code changes it.
        app->tree->sortMode = 1;
        break;
      case 'u':
      case 'U':
        skipWhite(text, i);
        // The letter may stand in the next word, and letters after it are still options: "/udr"
        // marks D and asks for a rescan. The drive needs its slot already, so "/u w" works only
        // after the "/drv w, ..." that creates it.
        if (text[i]) app->markUnique(text[i++]);
        break;
      default:
        break;
    }
  }
}

}  // namespace

void parseOptions(AppState* app, const char* text, char* name) {
  size_t nameLength = name ? std::strlen(name) : 0;
  size_t i = 0;
  for (;;) {
    skipWhite(text, i);
    if (!text[i]) return;
    char sign = text[i];
    // A sign counts only where a word starts; inside a name word it is an ordinary character. A
    // sign followed by a blank is an option without letters, so "/ r" gives the name "r".
    if (sign != '/' && sign != '-' && sign != '+') {
      for (; text[i] && !isWhite(text[i]); ++i) {
        // Stops at 1,023 characters to leave room for the NUL, while the loop still consumes the
        // rest of the word.
        if (name && nameLength < 1023) name[nameLength++] = text[i];
      }
      if (name) name[nameLength] = 0;
      continue;
    }
    ++i;
    // Only all lower or all upper case is recognized. "/Drv d" is read as single letters, where r
    // asks for a rescan, and "d" becomes a name word.
    if (std::strncmp(text + i, "drv", 3) == 0 || std::strncmp(text + i, "DRV", 3) == 0) {
      i += 3;
      readDriveOption(app, text, i);
      continue;
    }
    readOptionLetters(app, text, i);
  }
}

void printBanner() {
  platform().writeOutput(
      "kiv V2.22g, Tue Apr 26 13:31:06 1994\n"
      "Copyright (c) the kiv/tav project\n");
}

// In the German text one literal is closed right after \x81 because a "b" follows: a hex escape
// takes in every hex digit after it, so the two must stay apart.
void printHelp(bool english) {
  if (english) {
    platform().writeOutput(
        "Please report bugs and wishes through the issue tracker of the kiv/tav project\n"
        "/m      see the manual\n"
        "/r      read the directory tree again\n"
        "/25     25-line display mode\n"
        "/43     EGA 43-line display mode\n"
        "/50     VGA 50-line display mode\n"
        "/s      sort by name\n"
        "/h /?   this help\n"
        "/bw     monochrome\n"
        "/e      English texts\n"
        "Drives:\n"
        "/drv x                    switch drive x off\n"
        "/drv x, filedir           keep the tree file of drive x in 'filedir'\n"
        "/drv x, filedir, basedir  also give drive x a new base path\n"
        "/u x                      drive x gets a tree file with a unique name\n"
        "These command-line options can also be set with SET KIV=\n");
    return;
  }
  // CP437: \x81 is u-umlaut, \x84 a-umlaut, \x94 o-umlaut.
  platform().writeOutput(
      "Fehler und W\x81nsche bitte \x81"
      "ber den Issue-Tracker des kiv/tav-Projekts melden\n"
      "/m      siehe Anleitung\n"
      "/r      Verzeichnis neu einlesen\n"
      "/25     25 Zeilen-Display-Modus\n"
      "/43     EGA 43 Zeilen-Display-Modus\n"
      "/50     VGA 50 Zeilen-Display-Modus\n"
      "/s      nach Namen sortieren\n"
      "/h /?   diese Hilfe\n"
      "/bw     Monochrome\n"
      "Laufwerke:\n"
      "/drv x                    Laufwerk x abschalten\n"
      "/drv x, filedir           Infodatei f\x81r Laufwerk x in 'filedir' ablegen\n"
      "/drv x, filedir, basedir  zus\x84tzlich Basispfad f\x81r Laufwerk x neu setzen\n"
      "/u x                      Laufwerk x soll eindeutige Infodatei bekommen\n"
      "Diese Commandline-Parameter k\x94nnen auch mit SET KIV= gesetzt werden\n");
}
