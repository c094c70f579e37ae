// Ctrl-Del: count, ask, delete the current directory's subtree with a log.
#include "browser/delete_command.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/app_state.h"
#include "browser/browser.h"
#include "browser/dialog_place.h"
#include "browser/message_box.h"
#include "browser/tree_view.h"
#include "foundation/critical_error.h"
#include "foundation/path_buf.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "tree/host_layout.h"
#include "tree/subtree_removal.h"
#include "walk/delete_tree.h"
#include "walk/dir_walker.h"
#include "walk/empty_dirs.h"

namespace {

constexpr uint64_t kMegabyte = 1048576;

// Held from deleteStarted to deleteFinished.
KitWindow* logWindow = nullptr;

void logText(const char* a, const char* b = nullptr) {
  if (!logWindow) return;
  logWindow->write(a);
  if (b) logWindow->write(b);
  // As the scan window: a terminal gets the log at its own pace, not two
  // screen updates per directory (a box or the end shows it whole).
  kit().refreshPaced();
}

// The node of a directory that deleteTree removed, or -1. The text is made
// full first: the top directory comes as a bare name, which findPath would
// resolve only after its base-path test, so on a slot rooted in a
// subdirectory (W as C:\WORK\) it would never match. And findPath without
// insertion answers the deepest known ancestor of a directory the tree does
// not know (one made after the last scan); that ancestor still exists, so
// only a node whose own path is the whole directory counts.
//
// While a deletion runs, every directory it removes lies in the chosen one
// (`top`), whose node and ancestors stay where they are: a path below it is
// looked up from its node down, which gives what findPath from the root
// gives, and composed from the top's path, which gives pathOf's text. The
// nodes after its subtree are set aside meanwhile; they come back before
// the top itself goes, since its removal hands a flag to the sibling after
// it.
//
// Removing the directories of a wide directory one at a time would move
// the rest of it once per directory. In a proper subtree the removals below
// the top are only marked (SubtreeRemoval), the lookups answer as in the
// tree with them made, and they are made at once before anything else
// looks at the tree: before the box of a key, before the top goes and at
// the deletion's end.
struct Deletion {
  int32_t top;
  char topPath[DirTree::kPathBuffer];  // pathOf(top)
  PathBuf* topNames;                   // findPath's names of topPath
  AppState* app;
  SubtreeRemoval removal;
};
Deletion* deletion = nullptr;

// Makes the marked removals; the selection is what the last one leaves.
// With `again` the marking goes on afterwards, else it ends.
void makeRemovals(bool again) {
  if (!deletion) return;
  SubtreeRemoval& removal = deletion->removal;
  if (removal.pending()) {
    int32_t select = removal.apply();
    if (select >= 0) deletion->app->currentNode = select;
    if (again) removal.begin(deletion->app->tree, deletion->top);
  }
  if (!again) removal.end();
}

int32_t nodeBelowTop(DirTree* tree, const char* full) {
  Deletion& d = *deletion;
  size_t n = std::strlen(d.topPath);
  if (std::strlen(full) < n || !startsWithNoCase(full, d.topPath, n)) return -2;
  PathBufPtr names = makePathBuf();
  if (!names || !tree->namesBelowBase(full, true, names.get()) || names->depth < d.topNames->depth) return -2;
  for (int k = 0; k < d.topNames->depth; ++k)
    if (std::strcmp(names->name(k), d.topNames->name(k)) != 0) return -2;
  char path[DirTree::kPathBuffer * 2];
  std::snprintf(path, sizeof path, "%s", d.topPath);
  for (int k = d.topNames->depth; k < names->depth; ++k) {
    std::strncat(path, names->name(k), sizeof path - std::strlen(path) - 2);
    std::strncat(path, "\\", 2);
  }
  int32_t current = d.top;
  for (int k = d.topNames->depth; k < names->depth && current >= 0; ++k)
    current =
        d.removal.active() ? d.removal.childNamed(current, names->name(k)) : tree->childNamed(current, names->name(k));
  return current > 0 && std::strlen(path) < DirTree::kPathBuffer && equalNoCase(path, full) ? current : -1;
}

int32_t nodeOfRemoved(DirTree* tree, const char* text) {
  char full[DirTree::kPathBuffer + 1];
  if (!text || !platform().fullPath(text, full)) return -1;
  size_t n = std::strlen(full);
  if (n == 0 || full[n - 1] != '\\') std::memcpy(full + n, "\\", 2);
  if (deletion) {
    int32_t below = nodeBelowTop(tree, full);
    if (below != -2) return below;
    makeRemovals(true);
  }
  int32_t found = tree->findPath(full, false, true);
  if (found <= 0 || !equalNoCase(tree->pathOf(found), full)) return -1;
  return found;
}

// A log line naming directory `text` (a DOS path, or a bare name in the
// process's current directory): in the host view by its host path, from
// the tree (its node and the host view's root), so that the log asks
// nothing of the disk the deletion works on and redoes no layout.
void logDirectory(const AppState* app, const char* words, const char* text) {
  const HostLayout* layout = app && app->hostView ? app->hostLayout : nullptr;
  int32_t i = layout && logWindow && layout->madeFor == app->tree ? nodeOfRemoved(app->tree, text) : -1;
  char host[HostLayout::kRootName * 2];
  if (i <= 0 || !layout->pathOf(app->tree, i, host, sizeof host)) return logText(words, text);
  logWindow->write(words);
  logWindow->writeHost(host);
  kit().refreshPaced();
}

// deleteTree polls the platform's keyboard, the dialogs read the kit's. On a
// terminal both read the same input, and a key the platform fetched stays in
// its queue: it would count as waiting at every following file and never
// reach the box. Moved over to the kit, it is the box's first key, so Enter
// answers at once, as when one keyboard serves both. Esc, the key a user
// stops with, is taken without being moved: as the box's first key it would
// answer "go on" before the question could be seen, so the box waits for
// its answer instead.
void takePlatformKey() {
  Platform& p = platform();
  if (!p.keyWaiting()) return;
  uint16_t c = p.readWholeKey();
  uint16_t key;
  switch (c) {
    case 13:
      key = keyEnter;
      break;
    case 27:
      return;
    case 8:
      key = keyBackspace;
      break;
    case 9:
      key = keyTab;
      break;
    default:
      key = c;  // a character, or an extended key's scan code in the high byte
  }
  kit().pushBack(key);
}

// On a screen narrower than the log its lines are cut at the right, not at
// the left, where they say what happens to the directory.
const DialogPlace kLogPlace = {[](KitWindow* log, int cols, int rows) {
  int left = ((cols - 70) >> 1) - 1;
  log->move(left < 0 ? 0 : left, ((rows - 12) >> 1) - 1);
}};

void openLog() {
  if (logWindow) return;
  logWindow = placedDialog(&kLogPlace, 71, 12, "delete");
  if (!logWindow) return;
  logWindow->setBorder(0x07, 1);
  logWindow->setTitle("Delete");
  logWindow->fill(0x07);
  logWindow->show();
}

}  // namespace

void deleteQuestion(char* out, size_t size, long files, uint64_t bytes, long directories, const char* path,
                    long staying, long mountPoints, bool english) {
  if (!out || size == 0) return;
  // Bytes as an unsigned 64-bit sum: a signed or 32-bit figure would show a
  // negative or wrapped size for large trees right where the user decides.
  int n = english
              ? std::snprintf(out, size, "%ld file%s with %" PRIu64 " bytes in %ld director%s|would be deleted.|",
                              files, files == 1 ? "" : "s", bytes, directories, directories == 1 ? "y" : "ies")
              : std::snprintf(out, size,
                              "%ld Datei%s mit %" PRIu64 " Bytes in %ld Verzeichnis%s|w\x81rden gel\x94scht werden.|",
                              files, files == 1 ? "" : "en", bytes, directories, directories == 1 ? "" : "sen");
  size_t used = n < 0 ? 0 : static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
  if (mountPoints > 0) {
    n = english
            ? std::snprintf(out + used, size - used, "Of these, %ld stay%s because of %ld mount point%s.|", staying,
                            staying == 1 ? "s" : "", mountPoints, mountPoints == 1 ? "" : "s")
            : std::snprintf(out + used, size - used, "Davon %s %ld wegen %ld Einh\x84ngepunkt%s erhalten.|",
                            staying == 1 ? "bleibt" : "bleiben", staying, mountPoints, mountPoints == 1 ? "" : "en");
    used += n < 0 ? 0 : static_cast<size_t>(n) < size - used ? static_cast<size_t>(n) : size - used - 1;
  }
  if (bytes >= kMegabyte) {
    n = std::snprintf(out + used, size - used, " |                      %" PRIu64 ".%d MB| |", bytes / kMegabyte,
                      static_cast<int>((bytes % kMegabyte) * 10 / kMegabyte));
    used += n < 0 ? 0 : static_cast<size_t>(n) < size - used ? static_cast<size_t>(n) : size - used - 1;
  }
  std::snprintf(out + used, size - used, english ? "Directory:|%s" : "Verzeichnis:|%s", path ? path : "");
}

int16_t deleteProgress(int16_t event, const char* text, void* appState) {
  auto* app = static_cast<AppState*>(appState);
  switch (event) {
    case deleteStarted:
      openLog();
      return 0;
    case deletingFiles:
      logDirectory(app, kivText(app, "\nDateien ", "\nFiles "), text);
      return 0;
    case filesDeleted:
      logText(kivText(app, " gel\x94scht", " deleted"));
      return 0;
    case removingDirectory:
      logDirectory(app, kivText(app, "\nVerzeichnis ", "\nDirectory "), text);
      return 0;
    case directoryRemoved:
      if (app && app->tree) {
        int32_t i = nodeOfRemoved(app->tree, text);
        if (i > 0 && deletion && deletion->removal.active() && i != deletion->top && !deletion->removal.removed(i)) {
          deletion->removal.remove(i);
        } else if (i > 0) {
          makeRemovals(false);
          if (deletion && i == deletion->top) app->tree->putTailBack();
          app->currentNode = app->tree->removeSubtree(i);
        }
      }
      logText(kivText(app, " entfernt", " removed"));
      return 0;
    case keyPressed: {
      makeRemovals(true);  // the box may draw the tree
      takePlatformKey();
      uint8_t frame = app ? app->colorFrame : 0x07;
      uint8_t cursor = app ? app->colorCursor : 0x70;
      return messageBox(kivText(app, "L\x94schen abbrechen?", "Stop deleting?"),
                        kivText(app, "  ja  | nein ", "  yes |  no  "), 0, frame, frame, cursor, hotSelect) == 0
                 ? 0
                 : 1;
    }
    case deleteFinished:
      KitWindow::destroy(logWindow);
      logWindow = nullptr;
      return 0;
    default:
      return 0;
  }
}

namespace {

// The confirmation box; true for "ja". The host view names the directory by
// its host path, cut at the front to fit the screen.
bool askToDelete(AppState* app, long files, uint64_t bytes, long directories, const char* path, long staying,
                 long mountPoints) {
  const char* buttons = kivText(app, "  ja  | nein ", "  yes |  no  ");
  char question[kDeleteQuestionSize];
  HostLayout* layout = app->hostView ? app->currentHostLayout() : nullptr;
  deleteQuestion(question, sizeof question, files, bytes, directories, layout ? "" : path, staying, mountPoints,
                 app->english);
  if (!layout)
    return messageBox(question, buttons, 1, app->colorFrame, app->colorFrame, app->colorCursor, hotSelect) == 0;
  char hostPath[HostLayout::kRootName * 2];
  char text[kDeleteQuestionSize * 3 + sizeof hostPath * 2] = {};
  layout->pathOf(app->tree, app->currentNode, hostPath, sizeof hostPath);
  hostMessageText(question, text, sizeof text);
  appendHostName(text, sizeof text, hostPath, kit().cols() - 4);
  return hostMessageBox(text, buttons, 1, app->colorFrame, app->colorFrame, app->colorCursor, hotSelect) == 0;
}

}  // namespace

bool Browser::deleteCurrent(KitWindow* window) {
  auto* app = static_cast<AppState*>(window->data());
  DirTree* tree = app ? app->tree : nullptr;
  if (!tree || app->currentNode <= 0 || !tree->node(app->currentNode)) return false;

  char path[DirTree::kPathBuffer];
  std::snprintf(path, sizeof path, "%s", tree->pathOf(app->currentNode));

  DiskSection section;
  DirWalkerPtr walker = makeDirWalker();
  if (!walker) return false;
  // An empty path (too long for pathOf) cannot be entered either.
  if (!path[0] || !walker->start(path)) {
    messageBox(kivText(app, "Fehler beim Verzeichniswechsel", "Error changing directory"), " Ok ", 0, app->colorFrame,
               app->colorFrame, app->colorCursor, hotSelect);
    return false;
  }
  // The count is one pass over the subtree: the platform keeps none of its
  // listings (and may read ahead); the deletion after it keeps them again.
  platform().keepListings(false);
  walker->setSort(0);
  walker->listFiles = true;
  walker->reportDirs = true;
  walker->reportDirsAfter = false;
  walker->recurse = true;
  walker->oneFileSystem = true;     // as the deletion walks
  walker->directoryDetail = false;  // only files carry bytes
  // What the count finds empty, the deletion need not look at again (a
  // hint it checks itself; without memory for it the deletion looks).
  EmptyDirsPtr empty = makeEmptyDirs();
  walker->noteEmpty = empty.get();

  long files = 0;
  long directories = 1;
  uint64_t bytes = 0;
  // A mount point stays, and so do the directories holding it up to the
  // chosen one: `keptLevel` is the deepest level of the walk's current
  // chain of directories (0 = the chosen one) already counted as staying.
  long mountPoints = 0, staying = 0;
  int keptLevel = -1;
  notifyProgress(tree, scanStarted, nullptr);
  while (walker->next()) {
    // Paced: asking every entry would draw the whole screen every entry.
    if (kit().keyWaitingPaced()) break;
    const DirEntry* e = walker->current();
    if (e->attributes & attrDirectory) {
      notifyProgress(tree, scanDirectory, walker.get());
      ++directories;
      if (walker->mountPoint) {
        ++mountPoints;
        staying += 1 + walker->level - keptLevel;
        keptLevel = walker->level;
      } else if (keptLevel > walker->level) {
        keptLevel = walker->level;  // the walk goes on into another directory at the level below
      }
    } else {
      bytes += e->size;
      ++files;
    }
  }
  notifyProgress(tree, scanFinished, nullptr);
  platform().keepListings(true);

  bool result = false;
  if (kit().keyWaiting()) {
    kit().readKey();  // a key during the count cancels without a question
  } else {
    if (askToDelete(app, files, bytes, directories, path, staying, mountPoints)) {
      PathBufPtr target = makePathBuf();
      if (target && target->parseFull(path)) {
        Deletion d{app->currentNode, {}, nullptr, app, {}};
        PathBufPtr topNames = makePathBuf();
        std::snprintf(d.topPath, sizeof d.topPath, "%s", path);
        d.topNames = topNames.get();
        if (topNames && tree->namesBelowBase(path, true, topNames.get()) &&
            tree->findPath(path, false, true) == d.top && tree->setTailAside(d.top))
          deletion = &d;
        if (deletion) d.removal.begin(tree, d.top);
        deleteTree(target.get(), deleteProgress, app, empty.get());
        makeRemovals(false);
        deletion = nullptr;
        tree->putTailBack();
        tree->relayoutLines();
        TreeView::setCurrent(app, app->currentNode);
        result = true;
      }
    }
  }
  return result;
}
