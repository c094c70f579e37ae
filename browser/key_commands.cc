// The key table of the tree window and the commands that have no file of
// their own: help, drive rescan, drive menu, directory search, rename, new
// directory, the background, and moving and sizing the window.
//
// When the loaded tree has no nodes (a drive switch that failed), the
// commands that need a node do nothing; the drive menu and the window keys
// still work, so the user can load another drive.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "browser/browser.h"
#include "browser/input_line.h"
#include "browser/message_box.h"
#include "browser/rescan.h"
#include "browser/statistics.h"
#include "browser/tree_view.h"
#include "foundation/critical_error.h"
#include "foundation/path_buf.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/platform.h"

namespace {

// The search text, kept from one search to the next for the whole run, in
// the character set of the view it was typed in: CP437 in the DOS view,
// host text (UTF-8) in the host view (`searchIsHost`). Each view's dialog
// gets it in its own form (searchTextFor).
char searchText[EditField::kHostCapacity];
bool searchIsHost = false;

// 15 lines of 72 characters.
const char kHelp[] =
    "                               KIV V2.22g                               |"
    "                   Copyright (c) the kiv/tav project                    |"
    "  Fehler und W\x81nsche bitte \x81"
    "ber den Issue-Tracker des Projekts melden   |"
    "                                                                        |"
    " F1:  Diese Hilfe                   F6:  Verzeichnisbaum ausdrucken     |"
    " F2:  Verzeichnisbaum neu einlesen  F7:  Aktuelles Verzeichnis einlesen |"
    " F3:  Laufwerk wechseln             F8:  Wie F7 mit Unterverzeichnissen |"
    " F4:  Verzeichnissuche              F9:  Informationen zum Verzeichnis  |"
    " F5:  Rename                        F10: Wie F9 mit Unterverzeichnissen |"
    "                                                                        |"
    " INS:      Neues Verzeichnis erstellen                                  |"
    " CTRL-DEL: Aktuelles Verzeichnis und dessen Unterverzeichnisse l\x94schen  |"
    " TAB:      Hintergrund sichtbar machen                                  |"
    "                                                                        |"
    " Commandline-Parameter: kiv /?                                          ";
const char kHelpEnglish[] =
    "                               KIV V2.22g                               |"
    "                   Copyright (c) the kiv/tav project                    |"
    "  Please report bugs and wishes through the project's issue tracker     |"
    "                                                                        |"
    " F1:  This help                     F6:  Print the directory tree       |"
    " F2:  Read the directory tree again F7:  Read the current directory     |"
    " F3:  Change drive                  F8:  As F7 with subdirectories      |"
    " F4:  Directory search              F9:  Information on the directory   |"
    " F5:  Rename                        F10: As F9 with subdirectories      |"
    "                                                                        |"
    " INS:      Make a new directory                                         |"
    " CTRL-DEL: Delete the current directory and its subdirectories          |"
    " TAB:      Show the background                                          |"
    "                                                                        |"
    " Command-line options: kiv '/?'                                         ";

bool hasNode(const AppState* app) { return app->tree && app->tree->node(app->currentNode); }

void copyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// The cursor onto the current directory of the loaded drive, the root when
// the tree does not hold it. A tree without nodes leaves no cursor and no
// bar, so that nothing is drawn or used for a node that does not exist.
void locateCurrentDirectory(AppState* app, KitWindow* window) {
  DirTree* tree = app->tree;
  if (!tree || tree->count() == 0) {
    app->currentNode = -1;
    app->barWidth = 0;
    app->topLine = 0;
    app->leftColumn = 0;
    return;
  }
  int32_t j = -1;
  const char* base = app->basePathOf(app->driveLetter);
  PathBufPtr here = base[0] ? makePathBuf() : nullptr;
  if (here && here->readCurrent(dosUpper(base[0]) - 'A' + 1)) {
    char text[DirTree::kPathBuffer];
    copyText(text, sizeof text, here->compose());
    j = tree->search(text, 0, true);
  }
  here.reset();
  // moveTo rather than setCurrent: the horizontal scroll of the tree before
  // could leave the new cursor outside the window.
  TreeView::moveTo(app, j >= 0 ? j : 0, window->rows(), window->cols());
  TreeView::center(app, window->rows());
}

void showHelp(const AppState* app) {
  messageBox(kivText(app, kHelp, kHelpEnglish), " ok ", 0, app->colorFrame, app->colorFrame, app->colorCursor,
             hotConfirm);
}

// F2 refreshes a tree that has stamps (only changed directories are read
// again) and scans one without; Shift-F2 always scans the whole drive.
bool rescanDrive(AppState* app, KitWindow* window, bool whole) {
  if (!whole && app->driveLetter && app->tree->hasStamps(app->driveLetter, app->infoDirOf(app->driveLetter)))
    app->refreshCurrent();
  else
    app->rescanCurrent();
  locateCurrentDirectory(app, window);
  return true;
}

bool driveMenu(AppState* app, KitWindow* window) {
  char letters[AppState::kSlots + 1];
  copyText(letters, sizeof letters, app->enabledDrives());
  int n = static_cast<int>(std::strlen(letters));
  if (n == 0) return false;
  char bar[AppState::kSlots * 4 + 1];
  int length = 0, chosen = 0;
  for (int i = 0; i < n; ++i) {
    if (i) bar[length++] = '|';
    bar[length++] = ' ';
    bar[length++] = letters[i];
    bar[length++] = ' ';
    if (letters[i] == app->driveLetter) chosen = i;
  }
  bar[length] = 0;
  int r = messageBox("Drive:", bar, chosen, app->colorFrame, app->colorFrame, app->colorCursor, hotConfirm);
  if (r < 0 || r >= n || letters[r] == app->driveLetter) return false;
  app->selectDrive(letters[r], true);
  locateCurrentDirectory(app, window);
  TreeView::updateTitle(window);
  return true;
}

// The remembered text as the dialog of the view shows it, in `out`
// (EditField::kHostCapacity bytes). The host view takes a DOS view's text
// in UTF-8; the DOS view takes a host view's text where every character of
// it has a CP437 form, else it starts empty (it could neither show nor type
// the rest).
const char* searchTextFor(bool hostView, char* out) {
  if (hostView == searchIsHost) return searchText;
  size_t n = 0;
  out[0] = 0;
  if (hostView) {
    for (const char* c = searchText; *c && n + 4 < EditField::kHostCapacity; ++c)
      n += appendUtf8(cp437ToUnicode(static_cast<uint8_t>(*c)), out + n);
    out[n] = 0;
  } else {
    copyText(out, EditField::kHostCapacity, searchText);
    if (!utf8ToCp437InPlace(out)) out[0] = 0;
  }
  return out;
}

// The host view's search text as the search takes it, by the rules of a
// jump's name: its blanks left out (the words of a name are joined without
// them, and host names are matched without theirs), and in CP437 when the
// code page has every character of it, as an argument is; any other text
// stays UTF-8, which the search matches as host names are matched.
void hostSearchPattern(const char* text, char* out, size_t size) {
  size_t n = 0;
  for (const char* c = text; *c && n + 1 < size; ++c)
    if (*c != ' ' && *c != '\t') out[n++] = *c;
  out[n] = 0;
  utf8ToCp437InPlace(out);
}

bool directorySearch(AppState* app, KitWindow* window, uint16_t typed) {
  if (typed) kit().pushBack(typed);
  // A key typed ahead starts a new text.
  if (kit().keyWaiting()) searchText[0] = 0;
  // The host view's field takes host text: every character the terminal
  // types, as long as a host name may be.
  const char* prompt = kivText(app, "Verzeichnissuche:", "Directory search:");
  char shown[EditField::kHostCapacity];
  const char* initial = searchTextFor(app->hostView, shown);
  const char* text =
      app->hostView ? hostInputLine(prompt, initial, app->colorFrame) : inputLine(prompt, initial, app->colorFrame);
  if (!text) return false;
  copyText(searchText, sizeof searchText, text);
  searchIsHost = app->hostView;
  if (!hasNode(app)) return false;
  // The search upper-cases its pattern; the kept text stays as typed.
  char pattern[sizeof searchText];
  if (app->hostView)
    hostSearchPattern(searchText, pattern, sizeof pattern);
  else
    copyText(pattern, sizeof pattern, searchText);
  int32_t j = app->tree->search(pattern, app->currentNode + 1, false);
  if (j < 0) j = app->tree->search(pattern, 0, false);
  if (!TreeView::setCurrent(app, j)) return false;
  TreeView::center(app, window->rows());
  return true;
}

// Why a name that normalizeName left cannot become a directory's name, or
// nullptr. DOS takes "c:foo" as FOO on drive C and a name with "/" as a
// path, refuses device names under any extension, and would cut a base
// longer than eight characters where the tree keeps twelve: each would leave
// the tree and the disk at odds, so each is refused with a word why.
const char* refusal(const AppState* app, const char* name) {
  if (std::strpbrk(name, ":/"))
    return kivText(app, "Ung\x81ltiger Name:|kein Laufwerk und kein Pfad angeben",
                   "Invalid name:|give no drive and no path");
  size_t base = std::strcspn(name, ".");
  if (base > 8)
    return kivText(app,
                   "Ung\x81ltiger Name:|h\x94"
                   "chstens 8 Zeichen vor dem Punkt",
                   "Invalid name:|at most 8 characters before the dot");
  char upper[9] = {};
  for (size_t k = 0; k < base; ++k) upper[k] = dosUpper(name[k]);
  bool numbered = base == 4 && (!std::strncmp(upper, "COM", 3) || !std::strncmp(upper, "LPT", 3)) && upper[3] >= '1' &&
                  upper[3] <= '9';
  if (numbered || !std::strcmp(upper, "CON") || !std::strcmp(upper, "NUL") || !std::strcmp(upper, "PRN") ||
      !std::strcmp(upper, "AUX"))
    return kivText(app, "Ung\x81ltiger Name:|CON, NUL, PRN, AUX, COMn und LPTn sind Ger\x84te",
                   "Invalid name:|CON, NUL, PRN, AUX, COMn and LPTn are devices");
  return nullptr;
}

// False after telling why the name is refused.
bool acceptable(const AppState* app, const char* name) {
  const char* why = refusal(app, name);
  if (why) messageBox(why, " Ok ", 0, app->colorFrame, app->colorFrame, app->colorCursor, hotSelect);
  return !why;
}

bool renameCurrent(AppState* app) {
  if (!hasNode(app)) return false;
  DirTree* tree = app->tree;
  int32_t parent = tree->parentOf(app->currentNode);
  if (parent < 0) return false;
  PathBufPtr where = makePathBuf();
  if (!where) return false;
  bool renamed = false;
  DiskSection section;
  if (where->parseFull(tree->pathOf(parent)) && where->change(false)) {
    char old[sizeof DirNode::name];
    copyText(old, sizeof old, tree->node(app->currentNode)->name);
    if (const char* typed = inputLine(kivText(app, "Umbenennen in:", "Rename to:"), old, app->colorFrame)) {
      char name[64];
      copyText(name, sizeof name, typed);
      normalizeName(name);
      if (name[0] && acceptable(app, name) && platform().renameEntry(old, name) == dosOk) {
        tree->rename(app->currentNode, name);
        TreeView::setCurrent(app, app->currentNode);
        renamed = true;
      }
    }
  }
  return renamed;
}

bool newDirectory(AppState* app, KitWindow* window) {
  if (!hasNode(app)) return false;
  PathBufPtr where = makePathBuf();
  if (!where) return false;
  bool created = false;
  const char* typed = inputLine(kivText(app, "neues Verzeichnis:", "new directory:"), "", app->colorFrame);
  char name[64] = {};
  if (typed) {
    copyText(name, sizeof name, typed);
    normalizeName(name);
  }
  if (name[0] && acceptable(app, name)) {
    DirTree* tree = app->tree;
    DiskSection section;
    // Only inside the current directory: a directory made wherever the
    // process happens to stand would not be the one the tree then shows.
    if (where->parseFull(tree->pathOf(app->currentNode)) && where->change(true) && where->enterCreating(name)) {
      int32_t j = tree->insertChild(app->currentNode, name);
      tree->relayout();
      if (TreeView::setCurrent(app, j)) TreeView::center(app, window->rows());
      created = true;
    }
  }
  return created;
}

// --- The host view's F5 and Ins: names as the host takes them ---------------

// The host takes any bytes in a name but "/" (and NUL, which no typed text
// holds); everything else it refuses itself.
bool acceptableHostName(const AppState* app, const char* name) {
  if (!std::strchr(name, '/')) return true;
  messageBox(kivText(app, "Ung\x81ltiger Name:|kein \"/\" im Namen", "Invalid name:|no \"/\" in a name"), " Ok ", 0,
             app->colorFrame, app->colorFrame, app->colorCursor, hotSelect);
  return false;
}

// The DOS name the platform gave directory `host` in DOS directory `dir`
// (ending in "\"), into `out` (13 bytes).
bool dosNameOfHost(const char* dir, const char* host, char* out) {
  char pattern[DirTree::kPathBuffer + 4];
  std::snprintf(pattern, sizeof pattern, "%s*.*", dir);
  FindData data;
  bool found = false;
  for (int r = platform().findFirst(pattern, attrDirectory | attrHidden | attrSystem, &data, FindDetail::typesOnly);
       r == dosOk && !found; r = found ? r : platform().findNext(&data))
    if ((data.attribute & attrDirectory) && std::strcmp(platform().findHostName(&data), host) == 0) {
      copyText(out, 13, data.name);
      found = true;
    }
  platform().findClose(&data);
  return found;
}

// What the user types for F5 and Ins in the host view, as host bytes in
// `host` (kHostName + 1 bytes); false after Esc, for an empty or refused name.
bool askHostName(const AppState* app, const char* prompt, const char* initial, char* host) {
  const char* typed = hostInputLine(prompt, initial, app->colorFrame);
  if (!typed) return false;
  copyText(host, DirTree::kHostName + 1, typed);
  return host[0] && acceptableHostName(app, host);
}

// F5 in the host view: the typed text becomes the host name, the DOS name
// follows from it. The field starts with the host name as it is.
bool renameByHostName(AppState* app) {
  if (!hasNode(app)) return false;
  DirTree* tree = app->tree;
  int32_t i = app->currentNode, parent = tree->parentOf(i);
  if (parent < 0) return false;
  char dir[DirTree::kPathBuffer], from[DirTree::kPathBuffer + sizeof DirNode::name];
  copyText(dir, sizeof dir, tree->pathOf(parent));
  std::snprintf(from, sizeof from, "%s%s", dir, tree->node(i)->name);
  char host[DirTree::kHostName + 1], dos[13];
  if (!dir[0] || !askHostName(app, kivText(app, "Umbenennen in:", "Rename to:"), tree->hostNameOf(i), host))
    return false;
  DiskSection section;
  // Out of the directory first, as the DOS rename does: it cannot be
  // renamed while it is current.
  PathBufPtr where = makePathBuf();
  if (!where || !where->parseFull(dir) || !where->change(false)) return false;
  if (platform().renameToHostName(from, host) != dosOk || !dosNameOfHost(dir, host, dos)) return false;
  tree->rename(i, dos);
  tree->setHostName(i, host);
  TreeView::setCurrent(app, i);
  return true;
}

// Ins in the host view.
bool newDirectoryByHostName(AppState* app, KitWindow* window) {
  if (!hasNode(app)) return false;
  DirTree* tree = app->tree;
  char dir[DirTree::kPathBuffer], host[DirTree::kHostName + 1], dos[13];
  copyText(dir, sizeof dir, tree->pathOf(app->currentNode));
  if (!dir[0] || !askHostName(app, kivText(app, "neues Verzeichnis:", "new directory:"), "", host)) return false;
  DiskSection section;
  if (platform().makeHostDirectory(dir, host) != dosOk || !dosNameOfHost(dir, host, dos)) return false;
  int32_t j = tree->insertChild(app->currentNode, dos);
  if (j < 0 || j == app->currentNode) return false;
  tree->setHostName(j, host);
  tree->relayout();
  if (TreeView::setCurrent(app, j)) TreeView::center(app, window->rows());
  return true;
}

// Ctrl-N: the host view and the DOS view in turn. Each keeps its own
// horizontal scroll, so that going back shows the screen left.
bool switchView(AppState* app, KitWindow* window) {
  app->hostView = !app->hostView;
  window->setTextKeys(app->hostView);
  if (app->tree) app->tree->progress = scanProgressFor(app->english, app->hostView);
  uint16_t left = app->leftColumn;
  app->leftColumn = app->otherLeftColumn;
  app->otherLeftColumn = left;
  if (hasNode(app)) TreeView::moveTo(app, app->currentNode, window->rows(), window->cols());
  return true;
}

void showBackground(KitWindow* window) {
  window->hide();
  kit().readKey();
  window->show();
}

void moveBy(KitWindow* window, int dCol, int dRow) { window->move(window->col() + dCol, window->row() + dRow); }

void shrink(AppState* app, KitWindow* window) {
  if (window->cols() < TreeView::kMinColumns || window->rows() <= 2 * TreeView::margin(app) + 3) return;
  window->move(window->col() + 1, window->row() + 1);
  window->resize(window->cols() - 2, window->rows() - 2);
}

}  // namespace

void Browser::handleKey(KitWindow* window, uint16_t key) {
  auto* app = static_cast<AppState*>(window->data());
  int rows = window->rows(), cols = window->cols();
  Kit& k = kit();
  bool repaint = false;
  switch (key) {
    case keyF1:
      showHelp(app);
      break;
    case keyF2:
    case keyShiftF2:
      repaint = rescanDrive(app, window, key == keyShiftF2);
      break;
    case keyF3:
      repaint = driveMenu(app, window);
      break;
    case keyF4:
      repaint = directorySearch(app, window, 0);
      break;
    case keyF5:
      repaint = app->hostView ? renameByHostName(app) : renameCurrent(app);
      break;
    case keyF6:
      printTree(window);
      break;
    case keyF7:
      repaint = rescanDirectory(window, false);
      break;
    case keyF8:
      repaint = rescanDirectory(window, true);
      break;
    case keyF9:
      showDirectoryStatistics(app, false);
      break;
    case keyF10:
      showDirectoryStatistics(app, true);
      break;
    case keyUp:
      repaint = TreeView::up(app, rows, cols);
      break;
    case keyDown:
      repaint = TreeView::down(app, rows, cols);
      break;
    case keyLeft:
      repaint = TreeView::left(app, rows, cols);
      break;
    case keyRight:
      repaint = TreeView::right(app, rows, cols);
      break;
    case keyHome:
      repaint = TreeView::home(app, rows, cols);
      break;
    case keyEnd:
      repaint = TreeView::center(app, rows);
      break;
    case keyPgUp:
      repaint = TreeView::pageUp(app, rows, cols);
      break;
    case keyPgDn:
      repaint = TreeView::pageDown(app, rows, cols);
      break;
    case keyIns:
      repaint = app->hostView ? newDirectoryByHostName(app, window) : newDirectory(app, window);
      break;
    case keyCtrlN:
    case keyCtrlN & 0xFF:  // a terminal gives the control character alone
      repaint = switchView(app, window);
      break;
    case keyCtrlDel:
      if (hasNode(app) && deleteCurrent(window)) {
        TreeView::center(app, window->rows());
        repaint = true;
      }
      break;
    case keyTab:
      showBackground(window);
      break;
    case keyCtrlLeft:
      moveBy(window, -2, 0);
      break;
    case keyCtrlRight:
      moveBy(window, 2, 0);
      break;
    case keyCtrlUp:
      moveBy(window, 0, -2);
      break;
    case keyCtrlDown:
      moveBy(window, 0, 2);
      break;
    case keyCtrlPgUp:
      window->move(window->col() - 1, window->row() - 1);
      window->resize(cols + 2, rows + 2);
      break;
    case keyCtrlPgDn:
      shrink(app, window);
      break;
    case keyCtrlHome:
      window->move(0, 1);
      window->resize(k.cols(), k.rows() - 2);
      break;
    case keyCtrlEnd:
      window->move(k.cols() / 2, 1);
      window->resize((k.cols() - 2) / 2, k.rows() - 2);
      break;
    default:
      // The host view's tree window reads text keys: a character CP437
      // lacks starts the search there too.
      if (Kit::charOf(key) > 32 || (key == keyText && app->hostView)) repaint = directorySearch(app, window, key);
      break;
  }
  if (repaint) window->repaint();
}
