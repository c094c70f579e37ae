#include "app/kiv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/completion.h"
#include "app/enter_node.h"
#include "app/shell_functions.h"
#include "foundation/command_words.h"
#include "foundation/critical_error.h"
#include "foundation/option_text.h"
#include "foundation/path_buf.h"
#include "kit/kit_window.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "tree/dir_tree.h"
#include "walk/dir_walker.h"

namespace {

void initError(const char* text) {
  printBanner();
  platform().writeOutput(text);
  platform().publishStartDirectory();
  platform().flushOutput();
}

// Writes the loaded tree before the final change of directory, so that the
// change stays the last move of the process: computing a unique tree-file
// name walks the slot's base directory.
void saveLoadedTree(AppState* app) {
  if (app->driveLetter != 0) app->saveTree(app->driveLetter);
}

// A tree that cannot be saved is said in one line on standard error, with
// the file and the host's reason: without it the next run would scan again
// without a word.
void sayTreeNotSaved(const AppState* app, const char* where, const char* reason) {
  std::string line = kivText(app, "kiv: Verzeichnisbaum nicht gespeichert", "kiv: directory tree not saved");
  if (reason) line = line + " (" + reason + ")";
  std::fprintf(stderr, "%s: %s\n", line.c_str(), where);
}

// Makes the node's path (base path in front) the current directory again
// after the save; false when it cannot be entered any more.
bool changeToNode(AppState* app, int32_t node) {
  char target[DirTree::kPathBuffer];
  std::strncpy(target, app->tree->pathOf(node), sizeof target - 1);
  target[sizeof target - 1] = 0;
  PathBufPtr path = target[0] ? makePathBuf() : nullptr;
  return path && path->parseFull(target) && path->change(false) && platform().currentDirectoryEnterable();
}

// The end of node i's subtree: the first index after its descendants.
int32_t subtreeEnd(const DirTree* tree, int32_t i) {
  int depth = tree->node(i)->depth();
  int32_t j = i + 1;
  while (j < tree->count() && tree->node(j)->depth() > depth) ++j;
  return j;
}

// Goes through the matches of the loaded tree from `found` on, in the order
// repeated calls would visit them, until one can be entered; returns it, or
// -1. A directory that is gone leaves the tree on the way; one that cannot
// be entered is passed over together with everything below it.
int32_t enterFirstMatch(AppState* app, char* name, int32_t found) {
  DirTree* tree = app->tree;
  while (found >= 0) {
    int32_t removedAt = -1;
    EnterResult r = enterNode(app, found, &removedAt, nullptr);
    if (r == EnterResult::entered) return found;
    int32_t next = r == EnterResult::gone ? removedAt : subtreeEnd(tree, found);
    found = next < tree->count() ? tree->search(name, next, false) : -1;
  }
  return -1;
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

// The drives the search goes on to, in cyclic slot order starting after
// `from`'s slot (so that `from` itself comes last); floppy drives (base
// path on A or B) are never searched. Their count; letters in `out`.
int otherDrives(const AppState* app, char from, char* out) {
  int start = from ? app->slotOf(from) + 1 : 0;
  if (start >= AppState::kSlots) start = 0;
  int n = 0;
  for (int k = 0; k < AppState::kSlots; ++k) {
    char letter = app->driveLetters[(start + k) % AppState::kSlots];
    if (letter == 0) continue;
    char first = app->basePathOf(letter)[0];
    if (first == 'A' || first == 'B') continue;
    out[n++] = letter;
  }
  return n;
}

// The other drives in that order, the loaded one last; drives without a
// readable tree file are skipped. The first match that can be entered is
// current afterwards.
int32_t searchOtherDrives(AppState* app, char* name) {
  char letters[AppState::kSlots];
  int n = otherDrives(app, app->driveLetter, letters);
  for (int k = 0; k < n; ++k) {
    char letter = letters[k];
    if (!app->selectDrive(letter, false)) continue;
    int32_t found = app->tree->count() > 0 ? enterFirstMatch(app, name, app->tree->search(name, 0, false)) : -1;
    if (found >= 0) return found;
  }
  return -1;
}

}  // namespace

namespace {

int16_t progressOnConsole(DirTree* tree, int16_t event, DirWalker* walker, bool english) {
  Platform& p = platform();
  // The progress line is for the eye: redirected output (`kiv /r x > f`)
  // gets none of it, and a key still asks, without the question.
  const bool shown = p.outputIsConsole();
  switch (event) {
    case scanDirectory:
      if (const char* name = scanDirectoryName(tree, walker); shown && name) {
        char line[300];
        int n = std::snprintf(line, sizeof line, "%s                \r", name);
        if (n > 0) p.writeProgress(line, std::min(static_cast<size_t>(n), sizeof line - 1));
      }
      return 0;
    case scanFinished:
      if (shown) {
        p.writeOutput("                \r");
        p.flushOutput();
      }
      if (tree && tree->incomplete) {
        std::string line = cp437ToUtf8(english ? DirTree::kIncompleteTextEnglish : DirTree::kIncompleteText);
        std::replace(line.begin(), line.end(), '|', ' ');
        std::fprintf(stderr, "%s\n", line.c_str());
      }
      return 0;
    case scanKeyPressed: {
      if (shown) {
        p.writeOutput(english ? "Cancel (y/n)?\r" : "Abbrechen (j/n)?\r");
        p.flushOutput();
      }
      // An extended key's scan code is part of the answer, not a key of its
      // own that the next poll would take for one (Shift-F6 sends 59h, "Y").
      uint16_t key = p.readWholeKey();
      return (key == 'j' || key == 'J' || key == 'y' || key == 'Y') ? 1 : 0;
    }
    default:
      return 0;
  }
}

}  // namespace

int16_t consoleProgress(DirTree* tree, int16_t event, DirWalker* walker) {
  return progressOnConsole(tree, event, walker, false);
}

int16_t consoleProgressEnglish(DirTree* tree, int16_t event, DirWalker* walker) {
  return progressOnConsole(tree, event, walker, true);
}

namespace {

// Hands the directory to the shell: the current one after a change made on
// purpose, else the one the program started in, so that a hand-off file used
// before never keeps an older answer. Then releases everything (which saves
// a tree that is still changed; the hand-off comes first, as such a save may
// walk the disk). A hand-off that cannot be written makes the exit code 1.
int finish(AppState* app, PathBuf* startDir, bool changed, int exitCode) {
  bool handed = changed ? platform().publishCurrentDirectory() : platform().publishStartDirectory();
  PathBuf::destroy(startDir);
  AppState::destroy(app);
  platform().flushOutput();
  return handed ? exitCode : 1;
}

// Browser mode: the browser, then the chosen directory or, after Esc, the
// directory the program started in. With the help shown nothing runs.
int browse(AppState* app, PathBuf* startDir, int32_t startNode, BrowserFn browser) {
  if (app->viewFlags & viewHelpShown) return finish(app, startDir, false, 0);
  if (!browser) {
    std::fputs(app->english ? "kiv: the full-screen browser cannot run here; give a directory name to jump to\n"
                            : "kiv: der Verzeichnisbaum braucht ein Terminal; zum Springen einen Verzeichnisnamen "
                              "angeben\n",
               stderr);
    return finish(app, startDir, false, 1);
  }
  // (A line on standard error would land on the browser's screen.)
  app->treeNotSaved = nullptr;
  bool chosen = browser(app, startNode);
  app->treeNotSaved = sayTreeNotSaved;
  saveLoadedTree(app);
  app->tellHeldNotSaved();  // trees of other drives the browser switched away from
  // The browser left only on a directory it could enter; one that went
  // since counts as Esc.
  if (chosen) chosen = changeToNode(app, app->currentNode);
  if (!chosen) startDir->change(false);
  // A browser that could not open the terminal (its type is unknown or
  // cannot place the cursor; it said so on standard error) ran nothing.
  return finish(app, startDir, chosen, !chosen && kitOpenFailed() ? 1 : 0);
}

// Whether the options (variable and arguments before "--") choose English:
// parsed into a record of their own, which reads no tree. A help letter
// among them prints its help there. The whole words are left out: read as
// letters, "--help" would print the German help (h) and choose English (e).
bool englishChosen(int optionEnd, char** argv) {
  AppState* app = AppState::create();
  char** options = optionEnd > 0 ? new (std::nothrow) char*[optionEnd] : nullptr;
  if (!app || !options) {
    AppState::destroy(app);
    delete[] options;
    return false;
  }
  for (int i = 0; i < optionEnd; ++i)
    options[i] = i > 0 && argv[i] && argv[i][0] == '-' && argv[i][1] == '-' ? nullptr : argv[i];
  parseOptions(app, assembleOptionText(optionEnd, options, "kiv", "KIV"), nullptr);
  delete[] options;
  bool english = app->english;
  AppState::destroy(app);
  return english;
}

// --help, --version and --init SHELL answer before anything touches a disk.
// The exit status, or -1 when the run goes on.
int answerCommandWords(const CommandWords& words, int optionEnd, char** argv) {
  Platform& p = platform();
  bool english = words.kind != CommandWords::version && words.kind != CommandWords::none &&
                 words.kind != CommandWords::complete && englishChosen(optionEnd, argv);
  switch (words.kind) {
    case CommandWords::help:
      printBanner();
      printHelp(english);
      p.writeOutput(
          english ? "/i      refresh the tree: read again only directories that changed\n"
                    "/f      a name not found: refresh the tree and search once more\n"
                    "/l      only add the current directory to the tree (the shells' prompt hook)\n"
                    "/n      start the browser with the Linux names (Ctrl-N switches)\n"
                    "--init bash|zsh|fish      print the shell function: eval \"$(kiv --init bash)\" in ~/.bashrc\n"
                    "--version                 print the version\n"
                    "--                        everything after it is the name\n"
                  : "/i      Verzeichnisbaum auffrischen: nur ge\x84nderte Verzeichnisse neu einlesen\n"
                    "/f      Name nicht gefunden: Baum auffrischen und noch einmal suchen\n"
                    "/l      nur das aktuelle Verzeichnis in den Baum aufnehmen (Prompt-Hook der Shells)\n"
                    "/n      Baum mit den Linux-Namen zeigen (Strg-N wechselt)\n"
                    "/e      englische Texte\n"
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
        std::fputs(english ? "kiv: --init takes bash, zsh or fish\n" : "kiv: --init braucht bash, zsh oder fish\n",
                   stderr);
        return 2;
      }
      p.writeOutput(text);
      break;
    }
    case CommandWords::unknown:
      reportUnknownWord("kiv", words.word, english);
      return 2;
    case CommandWords::complete:
    case CommandWords::none:
      return -1;
  }
  p.flushOutput();
  return 0;
}

// Arguments after "--" are name words whatever they begin with; like name
// words of the option text they are joined without separators, white space
// dropped. False when the name would pass 1,023 characters (it is cut there).
bool appendNameWords(int argc, char** argv, int from, char* name) {
  size_t length = std::strlen(name);
  bool whole = true;
  for (int i = from; i < argc; ++i)
    if (!isHostPathWord(argv[i]))
      for (const char* c = argv[i]; c && *c; ++c)
        if (!std::strchr(" \t\n\v\f\r", *c)) {
          if (length == 1023) {
            whole = false;
            break;
          }
          name[length++] = *c;
        }
  name[length] = 0;
  return whole;
}

// A pattern of KIV_SKIP with a "/" inside is a path, which no directory's
// name matches: one line for each, as typed, so that it is not taken to
// work.
void sayPathsInSkipPatterns(const AppState* app, const char* patterns) {
  const char* begin;
  size_t n;
  for (const char* p = patterns; DirTree::nextSkipPattern(&p, &begin, &n);)
    if (std::memchr(begin, '/', n))
      std::fprintf(stderr,
                   kivText(app, "kiv: KIV_SKIP: \"%s\" h\xC3\xA4lt nichts fern: ein Muster ist ein Name, kein Pfad\n",
                           "kiv: KIV_SKIP: \"%s\" keeps nothing out: a pattern is a name, not a path\n"),
                   escapeControls(std::string_view(begin, n), false).c_str());
}

// Texts of the host-path hand-over, on standard error (%s: the path).
const char* noSuchDirectory(const AppState* app) {
  return kivText(app, "kiv: kein Verzeichnis: %s\n", "kiv: no such directory: %s\n");
}
const char* cannotEnter(const AppState* app) {
  return kivText(app, "kiv: Verzeichnis nicht betretbar: %s\n", "kiv: cannot enter the directory: %s\n");
}
// One of those texts with the path as typed, but never a control byte that
// the terminal would obey.
void complain(const char* format, const char* path) {
  std::fprintf(stderr, format, escapeControls(path, false).c_str());
}

// A host path given as an argument: below a mapped drive the program goes
// there as a jump would, the directory entering the drive's tree as the
// look-up of the current directory enters it; outside every drive, or
// deeper than the DOS view holds (the tree could hold only an ancestor), it
// is handed over as it is; a path that names no directory is one line on
// standard error and exit status 1.
int goToHostPath(AppState* app, PathBuf* startDir, const char* text) {
  char dos[260];
  int where = platform().locateHostDirectory(text, dos);
  if (where == 0) {
    complain(noSuchDirectory(app), text);
    return finish(app, startDir, false, 1);
  }
  // Outside every drive, deeper than the tree holds, or below a directory
  // that cannot be read (the tree cannot name it).
  if (where >= 2) {
    bool handed = platform().publishHostDirectory(text);
    PathBuf::destroy(startDir);
    AppState::destroy(app);
    platform().flushOutput();
    return handed ? 0 : 1;
  }
  auto enter = [&dos] {
    PathBuf* path = PathBuf::create();
    bool in = path && path->parseFull(dos) && path->change(false) && platform().currentDirectoryEnterable();
    PathBuf::destroy(path);
    return in;
  };
  if (!enter()) {
    complain(cannotEnter(app), text);
    return finish(app, startDir, false, 1);
  }
  if (app->selectDriveForCwd()) {
    // A tree its selection has just scanned is not scanned again for /r.
    if ((app->viewFlags & viewRescan) && !app->scannedThisRun()) app->rescanCurrent();
    char cwd[260];
    if (platform().currentDirectory(0, cwd) == dosOk && app->tree->count() > 0) app->tree->findPath(cwd, true, true);
    saveLoadedTree(app);
  }
  // The scan and the save may have moved the process.
  if (!enter()) {
    complain(cannotEnter(app), text);
    return finish(app, startDir, false, 1);
  }
  return finish(app, startDir, true, 0);
}

// --complete WORD: the names of the stored trees for the shells'
// completion, with the drive table of the kiv/KIV variable (the command
// line's options are the words being completed). Nothing is scanned.
int complete(char** argv, const char* word) {
  AppState* app = AppState::create();
  if (!app) return 1;
  parseOptions(app, assembleOptionText(1, argv, "kiv", "KIV"), nullptr);
  printCompletions(app, word ? word : "");
  AppState::destroy(app);
  return 0;
}

// kiv /l: the look-up of the current directory alone, for the shells'
// prompt hooks. A directory the tree file already holds costs one pass over
// that file and writes nothing; a missing one is inserted and the tree saved.
// A drive without a tree file is not scanned.
int learnCurrentDirectory(AppState* app, PathBuf* startDir) {
  char letter = app->slotForCwd();
  if (letter == 0) return finish(app, startDir, false, 0);
  startDir->readCurrent(0);
  char cwd[260];
  if (platform().currentDirectory(0, cwd) != dosOk) std::strcpy(cwd, startDir->compose());
  app->prepareTree(letter);
  DirTree::FileJump here;
  if (app->tree->jumpInFile(letter, app->infoDirOf(letter), nullptr, cwd, &here) && here.cwdNode >= 0)
    return finish(app, startDir, false, 0);
  if (app->selectDrive(letter, false) && app->tree->count() > 0) app->tree->findPath(cwd, true, true);
  return finish(app, startDir, false, 0);
}

// No match anywhere: the tree of the current directory's drive may be
// stale. Refreshed (only changed directories are read), it is searched once
// more as at the start of the jump.
int32_t refreshAndSearch(AppState* app, char* name, PathBuf* startDir) {
  if (!startDir->change(false) || !app->selectDriveForCwd()) return -1;
  // A tree this run has scanned is as fresh as a refresh would make it.
  if (app->scannedThisRun() || !app->refreshCurrent()) return -1;
  char cwd[260];
  if (platform().currentDirectory(0, cwd) != dosOk) std::strcpy(cwd, startDir->compose());
  int32_t startNode = app->tree->count() > 0 ? app->tree->findPath(cwd, true, true) : -1;
  int32_t found = searchFrom(app->tree, name, startNode);
  return found >= 0 ? enterFirstMatch(app, name, found) : -1;
}

// The jump straight from the tree files, none of them loaded: the file of
// the current directory's drive, then the other drives' files, each read
// once. It decides the jump as the loaded trees would, or returns false with
// nothing changed (the caller then loads) when it cannot: with /r, when the
// current directory's path is not whole in its tree (the loaded tree would
// get it inserted and be saved), when that tree file cannot be read (the
// loaded flow scans), when a file's nodes are not a proper tree, and when
// the match cannot be entered as the loaded tree would enter it (the loaded
// flow passes it over, removes it from the tree when it is gone, or follows
// its host name to the alias it has now).
bool jumpFromFiles(AppState* app, char* name, PathBuf* startDir, int* exitCode) {
  char letter = app->slotForCwd();
  if ((app->viewFlags & viewRescan) || app->refreshAtStart || letter == 0) return false;
  app->prepareTree(letter);
  startDir->readCurrent(0);
  char cwd[260];
  if (platform().currentDirectory(0, cwd) != dosOk) std::strcpy(cwd, startDir->compose());
  // Two of them: about 30 KB each, kept off the stack.
  std::unique_ptr<DirTree::FileJump[]> jumps(new (std::nothrow) DirTree::FileJump[2]);
  if (!jumps) return false;
  DirTree::FileJump& here = jumps[0];
  if (!app->tree->jumpInFile(letter, app->infoDirOf(letter), name, cwd, &here) || here.cwdNode < 0) return false;

  // searchFrom: the best match from the current directory's node on, or,
  // when that node is its own best match, the next match after it.
  const DirTree::FileFound* target = nullptr;
  int32_t s = here.cwdNode;
  if (here.fromCwd.node != s) {
    if (s == 0 && here.fromCwd.node >= 0) target = &here.fromCwd;
    if (s != 0 && here.fromStart.node >= 0) target = &here.fromStart;
  } else if (s < here.count - 1 && here.afterCwd.node >= 0) {
    target = &here.afterCwd;
  }
  startDir->readCurrent(0);  // to come back to when nothing matches
  if (!target) {
    char letters[AppState::kSlots];
    int n = otherDrives(app, letter, letters);
    DirTree::FileJump& there = jumps[1];
    for (int k = 0; k < n && !target; ++k) {
      if (letters[k] == letter) {
        if (here.fromStart.node >= 0) target = &here.fromStart;
        continue;
      }
      app->prepareTree(letters[k]);
      if (!app->tree->jumpInFile(letters[k], app->infoDirOf(letters[k]), name, nullptr, &there)) continue;
      if (!there.regular) return false;
      if (there.fromStart.node >= 0) target = &there.fromStart;
    }
  }
  if (!target) {
    startDir->change(false);
    if (app->refreshOnMiss) return false;  // the loaded flow refreshes and searches again
    *exitCode = finish(app, startDir, false, 1);
    return true;
  }
  bool entered = false;
  {
    DiskSection section;
    entered = enterFound(*target);
  }
  if (!entered) return false;
  *exitCode = finish(app, startDir, true, 0);
  return true;
}

}  // namespace

int kivMain(int argc, char** argv, BrowserFn browser) {
  CommandWords words = readCommandWords(argc, argv, true);
  int answered = answerCommandWords(words, words.optionEnd, argv);
  if (answered >= 0) return answered;
  installCriticalErrorHandler();
  if (words.kind == CommandWords::complete) return complete(argv, words.word);
  AppState* app = AppState::create();
  if (!app) {
    initError("init-error (1)\n");
    return 1;
  }
  app->tree->progress = consoleProgress;
  app->tree->progressOn = 1;
  app->treeNotSaved = sayTreeNotSaved;
  PathBuf* startDir = PathBuf::create();
  if (!startDir) {
    initError("init-error (2)\n");
    AppState::destroy(app);
    return 1;
  }
  // Host paths are taken out before the options are read: "/home/ann/src"
  // is no group of option letters. The last one counts, over any name.
  std::vector<char*> args = {argv[0]};
  const char* hostPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (i == words.optionEnd) continue;  // "--"
    if (isHostPathWord(argv[i]))
      hostPath = argv[i];
    else if (i < words.optionEnd)
      args.push_back(argv[i]);
  }
  const char* dropped = nullptr;
  char* optionText = assembleOptionText(static_cast<int>(args.size()), args.data(), "kiv", "KIV", &dropped);
  char name[1024] = {};
  parseOptions(app, optionText, name);
  bool wholeName = appendNameWords(argc, argv, words.optionEnd + 1, name);
  // A name word that the option text (or the name after "--") has no room
  // for would turn the jump into a browser run, or a jump to the words
  // before it: nothing is searched, as for a name that matches nothing.
  if (dropped || !wholeName) {
    std::fputs(app->english ? "kiv: name too long: the options and the name exceed 1,023 characters\n"
                            : "kiv: Name zu lang: Optionen und Name \xC3\xBC"
                              "berschreiten 1.023 Zeichen\n",
               stderr);
    return finish(app, startDir, false, 1);
  }
  // NO_COLOR (set and not empty) asks every program for no colours: the
  // monochrome set, as /bw.
  const char* noColor = platform().environment("NO_COLOR");
  if (noColor && *noColor) app->viewFlags |= viewMonochrome;
  if (app->english) {
    app->tree->progress = consoleProgressEnglish;
    platform().setEnglishMessages(true);
  }
  if (hostPath) return goToHostPath(app, startDir, hostPath);
  // KIV_SKIP: name patterns of directories that scans keep out of the tree.
  app->tree->setSkipPatterns(platform().environment("KIV_SKIP"));
  bool jump = name[0] != 0;
  // A jump draws nothing: its tree reads and scans need no line layout.
  app->tree->noLines = jump;

  // (Learning, which may run at every prompt, scans nothing.)
  if (app->learnOnly) return learnCurrentDirectory(app, startDir);
  sayPathsInSkipPatterns(app, platform().environment("KIV_SKIP"));
  int exitCode = 0;
  if (jump && jumpFromFiles(app, name, startDir, &exitCode)) return exitCode;

  int32_t found = -1;
  if (app->selectDriveForCwd()) {
    // A tree its selection has just scanned is neither scanned again for /r
    // nor refreshed for /i.
    if (app->scannedThisRun()) {
    } else if (app->viewFlags & viewRescan) {
      app->rescanCurrent();
    } else if (app->refreshAtStart) {
      app->refreshCurrent();
    }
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

  startDir->readCurrent(0);  // to come back to when nothing matches
  // Matches that cannot be entered are passed over: a stored jump never
  // lands anywhere but the directory it names.
  if (found >= 0) found = enterFirstMatch(app, name, found);
  if (found < 0) found = searchOtherDrives(app, name);
  if (found < 0 && app->refreshOnMiss) found = refreshAndSearch(app, name, startDir);
  saveLoadedTree(app);
  if (found < 0 || !changeToNode(app, found)) {
    startDir->change(false);
    return finish(app, startDir, false, 1);
  }
  return finish(app, startDir, true, 0);
}
