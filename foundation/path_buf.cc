#include "foundation/path_buf.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int kMaxNames = 32;
constexpr size_t kParsedName = 13;   // a name read from text
constexpr size_t kAppliedName = 14;  // a name given to apply, "\" included
constexpr size_t kComposed = 256;

void upperCase(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

// Makes drive n current; false when the platform does not end up on it.
bool selectDrive(int drive) {
  platform().selectDrive(drive);
  return platform().currentDrive() == drive;
}

bool missing(int error) { return error == dosPathNotFound || error == dosFileNotFound; }

}  // namespace

PathBuf* PathBuf::create() {
  auto* path = static_cast<PathBuf*>(std::malloc(sizeof(PathBuf)));
  if (!path) return nullptr;
  path->names = StringList::create(kMaxNames);
  if (!path->names) {
    std::free(path);
    return nullptr;
  }
  path->depth = 0;
  path->drive = 0;
  return path;
}

void PathBuf::destroy(PathBuf* path) {
  if (!path) return;
  StringList::destroy(path->names);
  std::free(path);
}

int PathBuf::parse(char* text) {
  if (!text) return 0;
  upperCase(text);
  int newDrive = drive;
  const char* rest = text;
  if (text[0] && text[1] == ':') {
    if (text[0] < 'A' || text[0] > 'Z' || text[2] != '\\') return 0;
    newDrive = text[0] - 64;
    rest = text + 3;
  }
  // Check the whole text first, so that a failed parse leaves the path as it
  // was.
  int count = 0;
  for (const char* p = rest; *p;) {
    while (*p == '\\') ++p;
    if (!*p) break;
    const char* end = std::strchr(p, '\\');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n > kParsedName || ++count > kMaxNames) return 0;
    p += n;
  }
  names->clearAll();
  drive = static_cast<int16_t>(newDrive);
  depth = 0;
  for (const char* p = rest; *p;) {
    while (*p == '\\') ++p;
    if (!*p) break;
    const char* end = std::strchr(p, '\\');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    char name[kParsedName + 1];
    std::memcpy(name, p, n);
    name[n] = 0;
    if (!names->set(static_cast<uint16_t>(depth), name, static_cast<uint16_t>(n + 1))) return 0;
    ++depth;
    p += n;
  }
  return 1;
}

int PathBuf::parseFull(const char* text) {
  char full[260];
  if (!text || !platform().fullPath(text, full)) return 0;
  full[259] = 0;
  return parse(full);
}

const char* PathBuf::compose() const {
  static char buffer[kComposed];
  int letter = drive ? drive : platform().currentDrive();
  buffer[0] = static_cast<char>('A' + letter - 1);
  buffer[1] = ':';
  buffer[2] = '\\';
  size_t n = 3;
  for (int i = 0; i < depth; ++i) {
    const char* s = name(i);
    size_t len = std::strlen(s);
    if (n + len + 1 >= kComposed) break;  // only whole names that fit, see the header
    std::memcpy(buffer + n, s, len);
    n += len;
    buffer[n++] = '\\';
  }
  buffer[n] = 0;
  return buffer;
}

int PathBuf::readCurrent(int newDrive) {
  if (newDrive == 0) newDrive = platform().currentDrive();
  if (!selectDrive(newDrive)) return 0;
  drive = static_cast<int16_t>(newDrive);
  char text[260];
  if (platform().currentDirectory(0, text) != dosOk) return 0;
  text[259] = 0;
  return parse(text);
}

int PathBuf::change(bool create) {
  if (drive && !selectDrive(drive)) return 0;
  if (platform().changeDirectory("\\") != dosOk) return 0;
  for (int i = 0; i < depth; ++i) {
    const char* s = name(i);
    int error = platform().changeDirectory(s);
    if (error == dosOk) continue;
    if (!create || !missing(error)) return 0;
    if (platform().makeDirectory(s) != dosOk || platform().changeDirectory(s) != dosOk) return 0;
  }
  return 1;
}

int PathBuf::apply(char* text) {
  if (!text) return 0;
  size_t n = std::strlen(text);
  if (n > kAppliedName) return 0;
  if (n && text[n - 1] == '\\') text[--n] = 0;
  if (n == 0) return 1;
  if (!std::strcmp(text, ".")) return 1;
  if (!std::strcmp(text, "..")) {
    if (depth == 0) return 0;  // nothing above the root
    --depth;
    return 1;
  }
  if (depth >= kMaxNames || std::strpbrk(text, "\\/:")) return 0;
  upperCase(text);
  if (!names->set(static_cast<uint16_t>(depth), text, static_cast<uint16_t>(n + 1))) return 0;
  ++depth;
  return 1;
}

namespace {

// A copy of a caller's name for apply, which works in place; false when it is
// too long to be a name at all.
bool copyName(const char* name, char (&out)[kAppliedName + 1]) {
  size_t n = std::strlen(name);
  if (n > kAppliedName) return false;
  std::memcpy(out, name, n + 1);
  return true;
}

}  // namespace

int PathBuf::enter(const char* text) {
  if (!text) return 0;
  if (!*text) return 1;
  if (drive && !selectDrive(drive)) return 0;
  char copy[kAppliedName + 1];
  if (!copyName(text, copy) || !apply(copy)) return 0;
  bool changed = change(false);
  int reloaded = readCurrent(0);
  return changed ? reloaded : 0;
}

int PathBuf::enterCreating(const char* text) {
  if (!text) return 0;
  char copy[kAppliedName + 1];
  if (!copyName(text, copy) || !apply(copy)) return 0;
  bool changed = change(true);
  // Reloaded in both outcomes, so that the path names where the process is.
  int reloaded = readCurrent(0);
  return changed ? reloaded : 0;
}

const char* PathBuf::name(int i) const {
  if (i < 0 || i >= depth) return "";
  return names->at(static_cast<uint16_t>(i));
}
