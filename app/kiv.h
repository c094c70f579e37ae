// The entry of kiv: options, the tree of the drive holding the current
// directory, then either the jump to the directory matching the name on the
// command line or the full-screen browser, and at the end the hand-off of the
// new current directory to the shell (Platform::publishCurrentDirectory).
//
// The browser is passed in so that this folder does not depend on browser/
// (which depends on it) and so that the flow can be tested without a screen.
#pragma once

#include <cstdint>

struct AppState;
struct DirTree;
struct DirWalker;

// Runs the browser with the cursor on `startNode` (-1: not in the tree).
// False when left with Esc; true when the directory of app->currentNode is to
// become current.
using BrowserFn = bool (*)(AppState* app, int32_t startNode);

// The whole run. Exit code 0, or 1 when the record or the start directory
// could not be made, when a jump found no match on any drive that can be
// entered (app/enter_node.h), when there is no browser (nullptr) and no name
// to jump to, or when the hand-off to the shell could not be written.
// Requires: setPlatform was called.
int kivMain(int argc, char** argv, BrowserFn browser);

// The tree's progress callback in jump mode: the name of each directory
// entered on one self-overwriting console line, and on a key press the
// question "Abbrechen (j/n)?", answered with one key (j, J, y, Y abort).
// Nothing is written when standard output is not the console; the answer
// is read all the same.
int16_t consoleProgress(DirTree* tree, int16_t event, DirWalker* walker);
// The same with English texts ("Cancel (y/n)?"), installed after /e.
int16_t consoleProgressEnglish(DirTree* tree, int16_t event, DirWalker* walker);
