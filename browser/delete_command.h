// The browser's delete command (Ctrl-Del, Browser::deleteCurrent): counts
// what the current directory holds, asks, then deletes the subtree with
// deleteTree while a log window lists the work and the DirTree loses every
// directory the moment it leaves the disk, so that a deletion stopped half-way
// leaves a tree that is still true to the disk.
//
// Module state: the log window, held by deleteProgress from deleteStarted to
// deleteFinished (one deletion at a time, as deleteTree itself), and the
// running deletion's chosen directory, which deleteProgress looks removed
// directories up from (set by Browser::deleteCurrent around deleteTree).
#pragma once

#include <cstddef>
#include <cstdint>

// The event function handed to deleteTree; `appState` is the AppState.
// Returns 0 (stop) for keyPressed when the user answers "ja" to
// "Löschen abbrechen?", 1 to go on; 0 for every other event.
int16_t deleteProgress(int16_t event, const char* text, void* appState);

// The question of the confirmation box, CP437, lines separated by "|":
// the counts (singular "Datei" / "Verzeichnis" for exactly one); when
// `mountPoints` is not 0, a line saying how many of the directories stay
// (`staying`: the mount points, their ancestors and the directory itself);
// from 1,048,576 bytes on a line with the megabytes and their tenths digit
// cut (not rounded); then the path. `out` has room for `size` bytes; the
// text is cut to it (kDeleteQuestionSize holds every question of a
// 259-character path). `english`: the same in English.
constexpr size_t kDeleteQuestionSize = 512;
void deleteQuestion(char* out, size_t size, long files, uint64_t bytes, long directories, const char* path,
                    long staying = 0, long mountPoints = 0, bool english = false);
