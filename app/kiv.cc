#include "app/kiv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/command_words.h"
#include "app/critical_error.h"
#include "app/option_text.h"
#include "app/shell_functions.h"
#include "foundation/path_buf.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "tree/dir_tree.h"
#include "walk/dir_walker.h"

namespace {

void initError(const char* text) {
  printBanner();
  platform().writeOutput(text);
  platform().flushOutput();
}

// Writes the loaded tree before the final change of directory, so that the
// change stays the last move of the process: computing a unique tree-file
// name walks the slot's base directory.
void saveLoadedTree(AppState* app) {
  if (app->driveLetter != 0) app->tree->save(app->driveLetter, app->infoDirOf(app->driveLetter));
}

// Makes the node's path (base path in front) the current directory. The
// result of the change is not reported: a directory deleted since the tree
// file was written simply stays where the change stopped.
void changeToNode(AppState* app, PathBuf* startDir, int32_t node) {
  char target[DirTree::kPathBuffer];
  std::strncpy(target, app->tree->pathOf(node), sizeof target - 1);
  target[sizeof target - 1] = 0;
  if (startDir->parseFull(target)) startDir->change(false);
}

// Search from the current directory: when it is itself the best match from
// there on, go on to the next match after it; otherwise take the best match
// of the whole tree.
int32_t searchFrom(DirTree* tree, char* name, int32_t startNode) {
  if (tree->count() == 0) return -1;
  if (startNode < 0) return tree->search(name, 0, false);
  int32_t first = tree->search(name, startNode, false);
  if (first != startNode) return startNode == 0 ? first : tree->search(name, 0, false);
  if (startNode >= tree->count() - 1) return -1;
  return tree->search(name, startNode + 1, false);
}

// The other drives in cyclic slot order, starting after the loaded one, so
// that the loaded drive's own slot comes last. Floppy drives (base path on A
// or B) are never searched; drives without a readable tree file are skipped.
int32_t searchOtherDrives(AppState* app, char* name) {
  int start = app->driveLetter ? app->slotOf(app->driveLetter) + 1 : 0;
  if (start >= AppState::kSlots) start = 0;
  for (int k = 0; k < AppState::kSlots; ++k) {
    char letter = app->driveLetters[(start + k) % AppState::kSlots];
    if (letter == 0) continue;
    char first = app->basePathOf(letter)[0];
    if (first == 'A' || first == 'B') continue;
    if (!app->selectDrive(letter, false)) continue;
    int32_t found = app->tree->count() > 0 ? app->tree->search(name, 0, false) : -1;
    if (found >= 0) return found;
  }
  return -1;
}

}  // namespace

int16_t consoleProgress(DirTree* tree, int16_t event, DirWalker* walker) {
  Platform& p = platform();
  // The progress line is for the eye: redirected output (`kiv /r x > f`)
  // gets none of it, and a key still asks, without the question.
  const bool shown = p.outputIsConsole();
  switch (event) {
    case 2:
      if (shown && walker && walker->current()) {
        p.writeOutput(walker->current()->name);
        p.writeOutput("                \r");
        p.flushOutput();
      }
      return 0;
    case 3:
      if (shown) {
        p.writeOutput("                \r");
        p.flushOutput();
      }
      if (tree && tree->incomplete) {
        std::string line = cp437ToUtf8(DirTree::kIncompleteText);
        std::replace(line.begin(), line.end(), '|', ' ');
        std::fprintf(stderr, "%s\n", line.c_str());
      }
      return 0;
    case 4: {
      if (shown) {
        p.writeOutput("Abbrechen (j/n)?\r");
        p.flushOutput();
      }
      // An extended key is 0 and its scan code; the scan code is part of the
      // answer, not a key of its own that the next poll would take for one
      // (Shift-F6 sends 59h, "Y").
      int key = p.readKey();
      if (key == 0) p.readKey();
      return (key == 'j' || key == 'J' || key == 'y' || key == 'Y') ? 1 : 0;
    }
    default:
      return 0;
  }
}

namespace {

// Releases everything (which saves a changed tree) and, after a change of
// directory made on purpose, hands the new current directory to the shell.
int finish(AppState* app, PathBuf* startDir, bool changed, int exitCode) {
  PathBuf::destroy(startDir);
  AppState::destroy(app);
  if (changed) platform().publishCurrentDirectory();
  platform().flushOutput();
  return exitCode;
}

// Browser mode: the browser, then the chosen directory or, after Esc, the
// directory the program started in. With the help shown nothing runs.
int browse(AppState* app, PathBuf* startDir, int32_t startNode, BrowserFn browser) {
  if (app->viewFlags & viewHelpShown) return finish(app, startDir, false, 0);
  if (!browser) {
    std::fputs("kiv: the full-screen browser cannot run here; give a directory name to jump to\n", stderr);
    return finish(app, startDir, false, 1);
  }
  bool chosen = browser(app, startNode);
  if (chosen) {
    char target[DirTree::kPathBuffer];
    std::strncpy(target, app->tree->pathOf(app->currentNode), sizeof target - 1);
    target[sizeof target - 1] = 0;
    startDir->parseFull(target);
  }
  saveLoadedTree(app);
  startDir->change(false);
  return finish(app, startDir, chosen, 0);
}

// --help, --version and --init SHELL answer before anything touches a disk.
// The exit status, or -1 when the run goes on.
int answerCommandWords(const CommandWords& words) {
  Platform& p = platform();
  switch (words.kind) {
    case CommandWords::help:
      printBanner();
      printHelp();
      p.writeOutput(
          "--init bash|zsh|fish      Shell-Funktion ausgeben: eval \"$(kiv --init bash)\" in ~/.bashrc\n"
          "--version                 Version ausgeben\n"
          "--                        alles Weitere ist der Name\n");
      break;
    case CommandWords::version:
      printVersion("kiv");
      break;
    case CommandWords::init: {
      const char* text = shellFunction(words.word);
      if (!text) {
        std::fputs("kiv: --init braucht bash, zsh oder fish\n", stderr);
        return 2;
      }
      p.writeOutput(text);
      break;
    }
    case CommandWords::unknown:
      reportUnknownWord("kiv", words.word);
      return 2;
    case CommandWords::none:
      return -1;
  }
  p.flushOutput();
  return 0;
}

// Arguments after "--" are name words whatever they begin with; like name
// words of the option text they are joined without separators, white space
// dropped, the name cut at 1,023 characters.
void appendNameWords(int argc, char** argv, int from, char* name) {
  size_t length = std::strlen(name);
  for (int i = from; i < argc; ++i)
    for (const char* c = argv[i]; c && *c && length < 1023; ++c)
      if (!std::strchr(" \t\n\v\f\r", *c)) name[length++] = *c;
  name[length] = 0;
}

}  // namespace

int kivMain(int argc, char** argv, BrowserFn browser) {
  CommandWords words = readCommandWords(argc, argv, true);
  int answered = answerCommandWords(words);
  if (answered >= 0) return answered;
  installCriticalErrorHandler();
  AppState* app = AppState::create();
  if (!app) {
    initError("init-error (1)\n");
    return 1;
  }
  app->tree->progress = consoleProgress;
  app->tree->progressOn = 1;
  PathBuf* startDir = PathBuf::create();
  if (!startDir) {
    initError("init-error (2)\n");
    AppState::destroy(app);
    return 1;
  }
  char* optionText = assembleOptionText(words.optionEnd, argv, "kiv", "KIV");
  char name[1024] = {};
  parseOptions(app, optionText, name);
  appendNameWords(argc, argv, words.optionEnd + 1, name);
  bool jump = name[0] != 0;

  int32_t found = -1;
  if (app->selectDriveForCwd()) {
    if (app->viewFlags & viewRescan) app->rescanCurrent();
    startDir->readCurrent(0);
    // The platform's own text: a composed path is cut near 256 characters.
    char cwd[260];
    if (platform().currentDirectory(0, cwd) != dosOk) std::strcpy(cwd, startDir->compose());
    // Inserts the directories of the current path that the tree lacks.
    int32_t startNode = app->tree->count() > 0 ? app->tree->findPath(cwd, true, true) : -1;
    if (!jump) return browse(app, startDir, startNode, browser);
    found = searchFrom(app->tree, name, startNode);
  } else if (!jump) {
    return finish(app, startDir, false, 0);
  }

  if (found < 0) {
    startDir->readCurrent(0);  // to come back to when nothing matches
    found = searchOtherDrives(app, name);
  }
  saveLoadedTree(app);
  if (found < 0) {
    startDir->change(false);
    return finish(app, startDir, false, 1);
  }
  changeToNode(app, startDir, found);
  return finish(app, startDir, true, 0);
}
