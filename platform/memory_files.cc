// File handles and devices of the in-memory platform.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/memory_platform.h"
#include "platform/memory_state.h"

using namespace memory_platform;

namespace {

// Looks only at the part before the first dot, in upper case, so "nul.txt" is the null device just
// as "NUL" is.
Device deviceOf(std::string_view last) {
  std::string base;
  for (char c : last.substr(0, last.find('.'))) base += dosUpper(c);
  if (base == "PRN" || base == "LPT1" || base == "LPT2" || base == "LPT3") return Device::printer;
  if (base == "NUL") return Device::null;
  if (base == "CON") return Device::console;
  return Device::none;
}

// Handle numbers start at 5, so handle 5 is slot 0. Closed slots give nullptr too. The pointer
// goes into the vector and must not be kept across an openFile, which may grow it.
Handle* handleOf(std::vector<Handle>& handles, int handle) {
  if (handle < 5 || static_cast<size_t>(handle - 5) >= handles.size()) return nullptr;
  Handle& h = handles[handle - 5];
  return h.open ? &h : nullptr;
}

}  // namespace

// --- File contents ------------------------------------------------------------

int MemoryPlatform::openFile(const char* path, FileMode mode, int* error) {
  auto fail = [&](int e) {
    if (error) *error = e;
    return -1;
  };
  std::string_view text = path ? path : "";
  // A colon also ends the prefix, so "C:PRN" names the printer.
  size_t cut = text.find_last_of("\\/:");
  Device dev = deviceOf(cut == std::string_view::npos ? text : text.substr(cut + 1));
  Handle h;
  h.open = true;
  h.mode = mode;
  h.device = dev;
  bool write = mode != FileMode::read;
  Drive* d;
  Node *dir, *n;
  std::string name;
  // The result is kept rather than acted on at once, because a device name tolerates errors that a
  // file does not: only a missing directory or a critical failure stops it.
  int e = s_->locate(path, write, dosAccessDenied, dosPathNotFound, &d, &dir, &name, &n);
  if (dev != Device::none) {
    // Devices are found in every existing directory, under any extension.
    if (e == dosPathNotFound || e == dosCriticalFail) return fail(e);
    if (dev == Device::printer && !s_->printerReady) return fail(dosFileNotFound);
  } else {
    if (e) return fail(e);
    if (n && n->isDir()) return fail(dosAccessDenied);
    if (mode == FileMode::read) {
      if (!n) return fail(dosFileNotFound);
    } else {
      if (n && (n->attr & attrReadOnly)) return fail(dosAccessDenied);
      if (!n) n = s_->makeEntry(dir, name);
      // Only write mode empties the file and stamps it at opening; append leaves an existing file
      // as it is until bytes are written.
      if (mode == FileMode::write) {
        n->content.clear();
        n->size = 0;
        n->date = packDate(s_->date);
        n->time = kNoonTime;
        n->attr |= attrArchive;
      }
    }
    s_->log(mode == FileMode::read ? "open" : "write", s_->childPath(*d, dir, name));
    // The handle keeps the file's id, not a node pointer, so reads and writes look the file up
    // again and return -1 once the id is gone.
    h.file = n->id;
    h.drive = d->letter - 'A' + 1;
    if (mode == FileMode::append) h.position = n->content.size();
  }
  // The first closed slot is reused before the list grows. After a push, the last index plus 5
  // equals the size plus 4, so the first handle is 5.
  for (size_t i = 0; i < s_->handles.size(); ++i) {
    if (!s_->handles[i].open) {
      s_->handles[i] = h;
      return static_cast<int>(i) + 5;
    }
  }
  s_->handles.push_back(h);
  return static_cast<int>(s_->handles.size()) + 4;
}

long MemoryPlatform::readFile(int handle, void* buffer, size_t size) {
  Handle* h = handleOf(s_->handles, handle);
  if (!h || h->mode != FileMode::read) return -1;
  // Devices have no input here: a read reports the end of the file at once.
  if (h->device != Device::none) return 0;
  auto it = s_->files.find(h->file);
  if (it == s_->files.end()) return -1;
  if (Drive* d = s_->drive(h->drive); !d || s_->touch(*d, false, areaData)) return -1;
  const std::string& c = it->second->content;
  // A position at or past the end reads nothing. With 5 bytes, position 4 and size 4, min(4, 1)
  // gives 1.
  size_t n = h->position >= c.size() ? 0 : std::min(size, c.size() - h->position);
  if (n) std::memcpy(buffer, c.data() + h->position, n);
  h->position += n;
  return static_cast<long>(n);
}

long MemoryPlatform::writeFile(int handle, const void* buffer, size_t size) {
  Handle* h = handleOf(s_->handles, handle);
  if (!h || h->mode == FileMode::read) return -1;
  const char* bytes = static_cast<const char*>(buffer);
  switch (h->device) {
    case Device::printer:
      s_->printed.append(bytes, size);
      return static_cast<long>(size);
    case Device::console:
      s_->output.append(bytes, size);
      return static_cast<long>(size);
    case Device::null:
      return static_cast<long>(size);
    case Device::none:
      break;
  }
  auto it = s_->files.find(h->file);
  if (it == s_->files.end()) return -1;
  if (Drive* d = s_->drive(h->drive); !d || s_->touch(*d, true, areaData)) return -1;
  Node* n = it->second;
  // Another handle may have truncated the file since the last write; std::string::replace throws
  // for a position beyond the end.
  if (h->position > n->content.size()) h->position = n->content.size();
  // Overwrites what lies ahead and extends the rest: with 5 bytes, position 3 and size 4, the last
  // 2 bytes give way to 4, making 7.
  n->content.replace(h->position, std::min(size, n->content.size() - h->position), bytes, size);
  h->position += size;
  n->size = static_cast<uint32_t>(n->content.size());
  n->date = packDate(s_->date);
  n->time = kNoonTime;
  n->attr |= attrArchive;
  return static_cast<long>(size);
}

int MemoryPlatform::closeFile(int handle) {
  Handle* h = handleOf(s_->handles, handle);
  if (!h) return dosInvalidHandle;
  // Marked closed before the drive is touched, so the slot is free even when that fails and an
  // error is returned.
  h->open = false;
  if (h->device == Device::none && h->mode != FileMode::read && s_->files.count(h->file)) {
    if (Drive* d = s_->drive(h->drive)) {
      if (int e = s_->touch(*d, true, areaData)) return e;
    }
  }
  return 0;
}
