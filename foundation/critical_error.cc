/*
 * Turns a device error reported by the platform into a retry or fail answer, asking an installed
 * prompt with a message built from the status word and code. One process-wide state links the
 * parts: a FAIL given inside a disk section is remembered and silences later errors until the
 * outermost section closes. Enter and leave calls must therefore be paired.
 */
#include "foundation/critical_error.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// The process-wide state of the handler; all zero at start.
struct {
  int16_t promptInstalled;
  ErrorPromptFn prompt;
  int16_t failRest;  // fail every further error of the open section silently
  int16_t inSection;
  int16_t sectionDepth;
} state;

// Codes 21 to 31 have no text.
const char* const kCodeTexts[] = {
    "attempt to write to a write-protected disk",
    "unknown unit for driver",
    "drive not ready",
    "unknown command given to driver",
    "cyclic-redundancy-check (CRC) error in data",
    "bad device driver request structure length",
    "seek error",
    "unknown media type",
    "sector not found",
    "printer out of paper",
    "write fault",
    "read fault",
    "general failure",
    "sharing violation",
    "lock violation",
    "invalid disk change",
    "FCB unavailable",
    "sharing buffer overflow",
    "code page mismatch",
    "out of input",
    "insufficient disk space",
};
constexpr int kCodeCount = sizeof kCodeTexts / sizeof kCodeTexts[0];

const char* const kAreaTexts[4] = {"DOS", "file allocation table (FAT)", "directory", "data area"};

// The prompt's answers, which are not the handler's return values: RETRY is 2 here but 1 for the
// platform.
enum : int { promptFail = 1, promptRetry = 2 };

}  // namespace

void installCriticalErrorHandler() { platform().setCriticalErrorHandler(criticalErrorHandler); }

const char* errorCodeText(int code) {
  int index = code & 31;  // modulo 32, also for negative codes
  return index < kCodeCount ? kCodeTexts[index] : "";
}

const char* errorPlaceText(uint16_t status) {
  static char buffer[96];
  if (status & 0x8000) return "common device error\n";
  // Bit 8 gives the direction, the low byte the drive counted from 0, and bits 9 and 10 the area:
  // 0x0719 yields write, 'A' + 25 = Z and index 3, the data area.
  std::snprintf(buffer, sizeof buffer, "%s error on drive %c\nlocation: %s\n", (status & 0x100) ? "write" : "read",
                'A' + (status & 0xFF), kAreaTexts[(status >> 9) & 3]);
  return buffer;
}

int criticalErrorHandler(uint16_t status, uint8_t code) {
  if (state.failRest) return criticalFail;
  if (!state.promptInstalled || !state.prompt) return criticalFail;
  static char message[192];
  std::snprintf(message, sizeof message, "%serror: %s", errorPlaceText(status), errorCodeText(code));
  int answer = state.prompt(message, 1);
  if (answer == promptRetry) return criticalRetry;
  // Stored only inside a section; outside one, nothing would end the silence until the next
  // section opened or closed.
  if (answer == promptFail && state.inSection) state.failRest = 1;
  return criticalFail;
}

void setErrorPrompt(ErrorPromptFn prompt) {
  state.prompt = prompt;
  state.promptInstalled = 1;
}

void clearErrorPrompt() { state.promptInstalled = 0; }

void enterDiskSection() {
  // Only the outermost entry resets the state, so a nested section keeps a FAIL already given.
  if (state.sectionDepth == 0) {
    state.failRest = 0;
    state.inSection = 1;
  }
  ++state.sectionDepth;
}

void leaveDiskSection() {
  // An unpaired leave must not drive the depth negative and keep a FAIL alive.
  if (state.sectionDepth > 0) --state.sectionDepth;
  if (state.sectionDepth == 0) {
    state.inSection = 0;
    state.failRest = 0;
  }
}
