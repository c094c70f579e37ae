#include "finder/file_walker.h"

#include <cstdlib>
#include <cstring>

#include "finder/file_mask.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace {

constexpr uint8_t kSearchAttributes = attrReadOnly | attrHidden | attrSystem | attrDirectory | attrArchive;

bool isDotEntry(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

}  // namespace

void FileWalker::init() {
  findStack = nullptr;
  pathStack = nullptr;
  fileMask[0] = '\0';
  hostMask[0] = '\0';
  std::strcpy(startPath, "\\");
  startTooLong = false;
  status = kNotStarted;
  selectByMask = false;
  recurse = true;
  useCallback = false;
  callback = nullptr;
  callbackArgument = nullptr;
  directoryCallback = nullptr;
  detail = FindDetail::full;
}

void FileWalker::setStartDirectory(const char* directory) {
  size_t length = std::strlen(directory);
  if (length == 0) {
    std::strcpy(startPath, "\\");
    startTooLong = false;
    return;
  }
  bool addSeparator = directory[length - 1] != '\\';
  startTooLong = length + (addSeparator ? 1 : 0) > static_cast<size_t>(kMaxPath);
  if (startTooLong) return;
  std::memcpy(startPath, directory, length);
  if (addSeparator) startPath[length++] = '\\';
  startPath[length] = '\0';
}

void FileWalker::setMask(const char* mask) {
  size_t length = std::strlen(mask);
  if (length == 0) return;
  // From the terminating position down to position 1; position 0 never
  // separates, so a leading "\" belongs to the name part.
  size_t separator = 0;
  for (size_t i = length; i >= 1; --i) {
    if (mask[i] == '\\' || (i == 1 && mask[i] == ':')) {
      separator = i;
      break;
    }
  }
  const char* name = mask;
  if (separator != 0) {
    name = mask + separator + 1;
    startTooLong = separator + 1 > static_cast<size_t>(kMaxPath);
    if (!startTooLong) {
      std::memcpy(startPath, mask, separator + 1);
      startPath[separator + 1] = '\0';
    }
  }
  size_t n = 0;
  for (; name[n] && n < static_cast<size_t>(kMaxMask); ++n) {
    char c = name[n];
    fileMask[n] = dosUpper(c);
  }
  fileMask[n] = '\0';
  hostMask[0] = '\0';
  if (beyondCp437(fileMask, n))
    foldUtf8Letters(fileMask, hostMask, sizeof hostMask);
  else if (!foldedUtf8Of(fileMask, hostMask, sizeof hostMask))
    hostMask[0] = '\0';
  selectByMask = true;
}

bool FileWalker::pushLevel(const char* path) {
  auto* find = static_cast<FindNode*>(std::calloc(1, sizeof(FindNode)));
  if (!find) return false;
  size_t length = std::strlen(path);
  auto* text = static_cast<PathNode*>(std::malloc(sizeof(PathNode) + length));
  if (!text) {
    std::free(find);
    return false;
  }
  std::memcpy(text->text, path, length + 1);
  find->below = findStack;
  findStack = find;
  text->below = pathStack;
  pathStack = text;
  return true;
}

void FileWalker::popLevel(bool searchRunning) {
  FindNode* find = findStack;
  if (searchRunning) platform().findClose(&find->record);
  findStack = find->below;
  std::free(find);
  PathNode* text = pathStack;
  pathStack = text->below;
  std::free(text);
}

void FileWalker::release() {
  // Every level still on the stacks may hold a running search: the levels
  // below the top always do, the top does unless it just ended.
  while (findStack) popLevel(true);
  status = kNotStarted;
}

void FileWalker::completeCurrent() {
  if (findStack && detail == FindDetail::typesOnly) platform().findDetail(&findStack->record);
}

bool FileWalker::first() {
  release();
  if (startTooLong) return false;
  if (!pushLevel(startPath)) return false;
  char pattern[kWorkBuffer];
  std::strcpy(pattern, startPath);
  std::strcat(pattern, "*.*");
  status = static_cast<int16_t>(platform().findFirst(pattern, kSearchAttributes, &findStack->record, detail));
  return advance() && status == 0;
}

bool FileWalker::next() {
  if (status != 0 || !findStack) return false;
  status = static_cast<int16_t>(platform().findNext(&findStack->record));
  return advance() && status == 0;
}

// The host's own name of a file (report-2024.txt for REPORT~1.TXT), when it
// has one, against the name part of the mask: case-insensitive for ASCII
// letters, by the same rule as DOS names, so "*" runs across dots too
// (*.TAR.GZ); then, for a mask with letters beyond ASCII, both folded
// (hostMask), so that "café*" finds "Café.txt". The bytes as they are come
// first: a mask that is no UTF-8 at all still matches the same bytes.
bool FileWalker::hostNameMatches(const FindRecord& record) const {
  const char* host = platform().findHostName(&record);
  if (!host || host == record.name || std::strcmp(host, record.name) == 0) return false;
  char folded[256];
  size_t n = 0;
  for (; host[n] && n < sizeof folded - 1; ++n) {
    char c = host[n];
    folded[n] = dosUpper(c);
  }
  if (host[n]) return false;  // no host name is that long
  folded[n] = 0;
  if (matchFileMask(folded, fileMask)) return true;
  if (!hostMask[0]) return false;
  foldUtf8Letters(host, folded, sizeof folded);
  return matchFileMask(folded, hostMask) != 0;
}

// False when a callback aborted; otherwise a file is current (status 0) or
// the walk is over (status nonzero, stacks empty).
bool FileWalker::advance() {
  for (;;) {
    while (status == 0) {
      FindRecord& record = findStack->record;
      if (record.attribute & attrDirectory) {
        if (!isDotEntry(record.name)) break;
      } else {
        int verdict = walkAccept;
        if (selectByMask)
          verdict = matchFileMask(record.name, fileMask) || hostNameMatches(record) ? walkAccept : walkSkip;
        if (useCallback) verdict = callback(this, verdict, callbackArgument);
        if (verdict == walkAbort) return false;
        if (verdict != walkSkip) return true;
      }
      status = static_cast<int16_t>(platform().findNext(&record));
    }
    if (status != 0) {
      popLevel(false);
      if (!findStack) return true;
      status = static_cast<int16_t>(platform().findNext(&findStack->record));
      continue;
    }
    // The current entry is a subdirectory.
    char path[kWorkBuffer];
    const char* parent = pathStack->text;
    const char* name = findStack->record.name;
    size_t parentLength = std::strlen(parent);
    size_t nameLength = std::strlen(name);
    if (recurse && parentLength + nameLength + 1 <= static_cast<size_t>(kMaxPath)) {
      if (directoryCallback && !directoryCallback(this)) return false;
      std::memcpy(path, parent, parentLength);
      std::memcpy(path + parentLength, name, nameLength);
      path[parentLength + nameLength] = '\\';
      path[parentLength + nameLength + 1] = '\0';
      // Without memory for a level the subdirectory is passed over; the
      // parent's record keeps its own search.
      if (pushLevel(path)) {
        std::strcat(path, "*.*");
        status = static_cast<int16_t>(platform().findFirst(path, kSearchAttributes, &findStack->record, detail));
        continue;
      }
    }
    status = static_cast<int16_t>(platform().findNext(&findStack->record));
  }
}
