// Critical-error handling: the answer to device errors (drive not ready,
// write protection, read and write faults) that the platform raises inside a
// failing operation.
//
// Without a prompt every error fails silently (jump mode); the browser
// installs a prompt that asks FAIL or RETRY. Disk work runs inside disk
// sections: once FAIL was chosen in a section, every further error of the
// same outermost section fails without asking.
//
// Process-wide state, one instance (the only global of this kind).
#pragma once

#include <cstdint>

// Returns 1 for FAIL, 2 for RETRY; anything else counts as FAIL.
using ErrorPromptFn = int (*)(const char* message, int mode);

// Makes criticalErrorHandler the platform's handler for the rest of the run.
void installCriticalErrorHandler();
// status word and code as the platform passes them; returns 1 retry, 3 fail.
int criticalErrorHandler(uint16_t status, uint8_t code);
void setErrorPrompt(ErrorPromptFn prompt);
void clearErrorPrompt();
void enterDiskSection();
void leaveDiskSection();

// A disk section for the life of the object: entered on construction, left
// on destruction or at `leave`, whichever comes first.
class DiskSection {
 public:
  DiskSection() { enterDiskSection(); }
  ~DiskSection() { leave(); }
  DiskSection(const DiskSection&) = delete;
  DiskSection& operator=(const DiskSection&) = delete;
  // Ends the section early (before a message box, say); later calls do nothing.
  void leave() {
    if (active_) leaveDiskSection();
    active_ = false;
  }

 private:
  bool active_ = true;
};
// The text for an error code (taken modulo 32).
const char* errorCodeText(int code);
// The first lines of the message; a static buffer the next call overwrites.
const char* errorPlaceText(uint16_t status);
