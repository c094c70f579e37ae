// AppState: the one application record of kiv. It owns the drive table (per
// slot a letter, the base path that the tree's root stands for, the directory
// of the slot's tree file, and whether that file gets the disk's unique name),
// the one DirTree that holds the tree of the loaded slot, the option flags and
// the browser's view state.
//
// The tree object lives as long as the record and is refilled on every drive
// switch: selectDrive first saves the tree it replaces (only a changed tree is
// written), destroy saves the tree loaded at that moment.
//
// Letters are compared after conversion to upper case. A letter without a
// slot gives -1, false or the empty text.
//
// Static result buffer: `enabledDrives` (27 bytes), overwritten by its next
// call. The banner and help texts printed by parseOptions go to standard
// output through the platform.
#pragma once

#include <cstdint>

#include "foundation/string_list.h"
#include "tree/dir_tree.h"

struct HostLayout;

// Bits of AppState::viewFlags.
enum : uint16_t {
  viewUpToParent = 0x0001,      // Up without a previous one of the depth: parent
  viewRightToNext = 0x0002,     // Right without a child: next of the depth
  viewDownToChild = 0x0004,     // Down without a next of the depth: child
  viewPageUpAsUp = 0x0008,      // PgUp on a first child acts as Up
  viewPageDownAsDown = 0x0010,  // PgDn on a last child acts as Down
  viewMarginMask = 0x0060,      // lines kept visible around the cursor, 0-3
  viewMarginShift = 5,
  viewBarWidenMask = 0x0380,  // columns the bar extends on each side, 0-7
  viewBarWidenShift = 7,
  viewScreenModeMask = 0x0C00,  // 0 = 25 lines, 1 = 43, 2 = 50, 3 = keep
  viewScreenModeShift = 10,
  viewHelpShown = 0x1000,     // /h /? : no browser, no directory change
  viewRescan = 0x2000,        // /r : rebuild the current drive's tree at start
  viewMonochrome = 0x4000,    // /bw
  viewFlagsAtStart = 0x0CBF,  // wraps on, margin 1, widening 1, keep the mode
};

// Bit of AppState::slotFlags.
// slotTreeFileInRoot: the slot's tree-file directory is the platform's own
// place (Platform::treeFileHome), and a tree file left in the drive's root
// by an older kiv is read from there once and moved.
enum : uint8_t { slotUniqueName = 0x01, slotTreeFileInRoot = 0x02 };

struct AppState {
  static constexpr int kSlots = 26;
  static constexpr int kTextLimit = 252;  // longest slot text (StringList slot)

  DirTree* tree;              // owned; holds the tree of driveLetter
  StringList* infoDirs;       // owned, 26 slots: tree-file directory, ends with "\"
  StringList* basePaths;      // owned, 26 slots: base path, ends with "\"
  char driveLetters[kSlots];  // upper case; 0 = free slot
  uint8_t slotFlags[kSlots];  // slotUniqueName
  char driveLetter;           // slot whose tree is loaded; 0 = none
  uint8_t colorNormal;        // tree lines; written by the browser at its start
  uint32_t topLine;           // first tree line in the browser window
  uint16_t leftColumn;        // first text column shown
  int32_t currentNode;        // selected node; -1 at start
  uint32_t cursorLine;        // line of currentNode
  uint16_t barColumn;         // first column of the highlight bar
  uint16_t barWidth;          // width of the highlight bar
  uint16_t viewFlags;         // view* bits above; viewFlagsAtStart at start
  uint8_t colorCursor;        // highlight bar; written by the browser
  uint8_t colorFrame;         // frames and dialogs; written by the browser
  bool english;               // /e: every text in English (German by default)
  bool refreshAtStart;        // /i: refresh the current drive's tree at start
  bool refreshOnMiss;         // /f: a jump without a match refreshes and searches again
  bool learnOnly;             // /l: only insert the current directory into its tree
  char scannedDrive;          // drive whose tree a selection in this run scanned; 0 = none
  // /n, Ctrl-N in the browser: the browser shows the host's names (the host
  // view, tree/host_layout.h) instead of the DOS names.
  bool hostView;
  uint16_t otherLeftColumn;  // leftColumn of the view not shown
  HostLayout* hostLayout;    // owned; made when the host view is first drawn
  // Told when a tree could not be written to its tree file (a full disk, a
  // read-only place), once per drive and run: `where` is the file (UTF-8,
  // its host path where the platform gives one), `reason` the host's words
  // or nullptr. nullptr (the default): nothing is told.
  void (*treeNotSaved)(const AppState* app, const char* where, const char* reason);
  uint32_t notSavedTold;  // drives whose failed save was told (bit n: slot n)
  // Drives whose save failed while nothing could be told (treeNotSaved
  // nullptr, as while the browser's screen is open), and not saved since.
  uint32_t notSavedHeld;

  // A record with the default drives (one slot per existing drive, its root
  // as base path and tree-file directory) and an empty tree; nullptr when
  // memory runs out (nothing then stays allocated). Touches no disk beyond
  // the drive list.
  static AppState* create();
  // Saves the loaded tree when it was changed, then releases everything.
  // nullptr is ignored.
  static void destroy(AppState* app);

  // The host view's layout of the loaded tree, up to date; nullptr without
  // memory for it (the view then draws the DOS names).
  HostLayout* currentHostLayout();

  // --- Drive table -----------------------------------------------------------
  // One slot per drive of listDrives, in its (alphabetical) order.
  void addDefaultDrives();
  // Slot 0..25 of the letter, or -1 (also for the letter 0).
  int slotOf(char letter) const;
  // Sets the slot's unique-name flag; the slot or -1.
  int markUnique(char letter);
  bool isUnique(char letter) const;
  // The letter's slot, or the first free one, gets both texts (each at most
  // kTextLimit characters) and the letter. False for the letter 0, a full
  // table, or a text that does not fit; when the base path was stored and the
  // tree-file directory then failed, the slot keeps the new base path.
  bool setDrive(char letter, const char* basePath, const char* infoDir);
  // Empties the slot's texts and frees it; a letter without a slot is ignored.
  void disableDrive(char letter);
  // The slot's texts, stored with their NUL inside the lists: valid until the
  // next setDrive or disableDrive. "" for a letter without a slot.
  const char* basePathOf(char letter) const;
  const char* infoDirOf(char letter) const;
  // Letters of all slots in ascending order; static buffer, next call
  // overwrites it.
  const char* enabledDrives() const;

  // Saves the loaded tree as the tree of `letter` (DirTree::save into the
  // letter's tree-file directory); a failure goes to treeNotSaved.
  bool saveTree(char letter);
  // Tells treeNotSaved of the saves that failed while nothing could be told
  // (notSavedHeld), once per drive, without a reason.
  void tellHeldNotSaved();

  // --- Tree switching --------------------------------------------------------
  // True when the letter's tree is loaded afterwards. Saves the tree it
  // replaces, then reads the tree file or, with `autoscan`, builds the tree
  // by a scan when there is no readable file. On failure driveLetter is 0.
  bool selectDrive(char letter, bool autoscan);
  // Selects (with autoscan) the slot whose base path shares the longest
  // beginning with the current directory, at least "X:"; earlier slots win
  // ties. True when such a slot exists, whether or not its tree was loaded.
  bool selectDriveForCwd();
  // The letter of that slot, or 0 when there is none; loads nothing.
  char slotForCwd() const;
  // Gives the tree the letter's base path and tree-file naming, as a
  // selection does before it reads the tree file; loads nothing.
  void prepareTree(char letter);
  // DirTree::build for the loaded drive.
  bool rescanCurrent();
  // Whether the loaded tree was scanned by a selection in this run (no tree
  // file could be read), so that a rescan or refresh now would change nothing.
  bool scannedThisRun() const { return driveLetter != 0 && scannedDrive == driveLetter; }
  // Brings the loaded tree up to date, reading only directories whose stamp
  // changed (DirTree::refresh; a tree without nodes is scanned whole).
  bool refreshCurrent();
  // A slot marked slotTreeFileInRoot without a tree file in its own place:
  // reads the one an older kiv left in the drive's root, writes it to the
  // slot's tree-file directory and removes the old one. True when read.
  bool moveTreeFileFromRoot(char letter);
};

// Applies every option of `text` (the option text, ending with a blank) to
// `app` from left to right and appends every name word to `name` (a buffer of
// 1,024 bytes holding a NUL-terminated text, or nullptr), without separators;
// the name is cut at 1,023 characters. Help options print the banner and the
// help text. Directory texts of the drive option longer than 259 characters,
// or longer than a slot holds (kTextLimit) once normalized, refuse the whole
// drive option (nothing in the table changes).
void parseOptions(AppState* app, const char* text, char* name);

// Upper-cases a directory text in place and appends "\" unless it ends with
// one ("" becomes "\"). Requires: room for one more character.
void normalizeDirectory(char* text);

// The two banner lines (program, version and build date; credit line), each
// followed by a line end, and the help text; both CP437, to standard output.
void printBanner();
void printHelp(bool english = false);

// The text in the language the options chose: `english` after /e, else
// `german` (also for a missing record). Both are CP437.
inline const char* kivText(const AppState* app, const char* german, const char* english) {
  return app && app->english ? english : german;
}
