// Directory names for the shells' completion: `kiv --complete WORD` prints
// the names in the stored trees of every drive of the table that begin with
// WORD (letters compared in upper case, as kiv compares them), each name
// once, sorted, one per line on standard output. Only tree files are read:
// no drive is scanned and no tree is written, so completing never waits for
// a walk. The drive table is the one the kiv/KIV variable sets up (/drv).
#pragma once

struct AppState;

// Requires: `app` made by AppState::create with the options applied.
void printCompletions(AppState* app, const char* word);
