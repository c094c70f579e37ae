/*
 * Holds the one installed platform and the base class's shared behaviour. Operations an
 * implementation may leave out answer here with a plain refusal or a simple substitute. Whole
 * keys, critical errors and batches of stamps are built on the virtual calls, so they work with
 * each implementation. setPlatform must run before platform(), which dereferences the pointer
 * unchecked.
 */
#include "platform/platform.h"

#include <cstring>

#include "platform/dos_names.h"

namespace {
Platform* current = nullptr;
}

Platform& platform() { return *current; }

Platform* setPlatform(Platform* p) {
  Platform* old = current;
  current = p;
  return old;
}

void Platform::writeOutput(const char* text) { writeOutput(text, std::strlen(text)); }

uint16_t Platform::readWholeKey() {
  int key = readKey();
  // The scan code is read only when it is there: a lone NUL (Ctrl-@) must
  // not swallow the key after it.
  if (key == 0) return keyWaiting() ? static_cast<uint16_t>((readKey() & 0xFF) << 8) : 0;
  return static_cast<uint16_t>(key & 0xFF);
}

const char* Platform::treeFileHome(char letter) {
  static char root[4];
  root[0] = dosUpper(letter);
  root[1] = ':';
  root[2] = '\\';
  root[3] = 0;
  return root;
}

bool Platform::raiseCriticalError(int drive, bool write, int area, int code) {
  if (!handler_) return false;
  // Drive 3 (C), write, area 2 gives 2 + 0x100 + 0x400 = 0x502.
  uint16_t status = static_cast<uint16_t>(((drive - 1) & 0xFF) | (write ? 0x100 : 0) | ((area & 3) << 9));
  return handler_(status, static_cast<uint8_t>(code)) == criticalRetry;
}

const char* Platform::findHostName(const FindData* data) { return data->name; }

int Platform::findStamp(const FindData*, DirStamp*) { return dosNoMoreFiles; }

void Platform::childStamps(int base, uint32_t n, const uint8_t* depths, const char* const* hostNames, DirStamp* out,
                           int* results) {
  // open[d]: the open directory of the entry at depth d on the way down
  // (open[0] = base), up to `top`.
  int open[256];
  open[0] = base;
  int top = 0;
  const CriticalErrorHandler handler = criticalErrorHandler();
  setCriticalErrorHandler(nullptr);  // fail without asking
  for (uint32_t k = 0; k < n; ++k) {
    const int d = depths[k];
    while (top >= d && top > 0) closeDirectory(open[top--]);
    out[k] = DirStamp{0, 0, DirStamp::kUnsettled};
    // After the closing loop top is at most d - 1; less means the entry above did not open or a
    // depth was skipped.
    if (d < 1 || top != d - 1) {
      results[k] = dosPathNotFound;  // no directory above it
      continue;
    }
    // A directory is opened only when the next entry lies inside it. For depths 1, 2, 1 just the
    // first is opened, and it is closed before the third.
    if (k + 1 < n && depths[k + 1] > d) {
      int h = -1;
      results[k] = openChild(open[d - 1], hostNames[k], &out[k], &h);
      if (results[k] == dosOk) open[++top] = h;
    } else {
      results[k] = childStamp(open[d - 1], hostNames[k], &out[k]);
    }
  }
  while (top > 0) closeDirectory(open[top--]);
  setCriticalErrorHandler(handler);
}

int Platform::locateHostDirectory(const char*, char*) { return 0; }

int Platform::hostPathOf(const char*, char*, size_t) { return dosPathNotFound; }

int Platform::makeHostDirectory(const char*, const char*) { return dosInvalidFunction; }

int Platform::renameToHostName(const char*, const char*) { return dosInvalidFunction; }

bool Platform::publishHostDirectory(const char*) { return publishStartDirectory(); }
