#include "foundation/path_buf.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos_names.h"
#include "platform/platform.h"

namespace {

constexpr int kMaxNames = 32;
constexpr size_t kParsedName = 13;   // a name read from text
constexpr size_t kAppliedName = 14;  // a name given to apply, "\" included
constexpr size_t kComposed = 256;

// Makes drive n current; false when the platform does not end up on it.
bool selectDrive(int drive) {
  platform().selectDrive(drive);
  return platform().currentDrive() == drive;
}

bool missing(int error) { return error == dosPathNotFound || error == dosFileNotFound; }

// Whether the process stands in the directory `p` names: the current
// directory of the current drive (which `p`'s drive has just been made) is
// `p`, name for name. Touches no disk.
bool standsIn(const PathBuf* p) {
  char here[260];
  if (platform().currentDirectory(0, here) != dosOk) return false;
  here[259] = 0;
  if (p->drive && here[0] != 'A' + p->drive - 1) return false;
  const char* at = here + 3;  // past "C:\"
  uint16_t offset = 0;
  const char* end = here + std::strlen(here);
  for (int i = 0; i < p->depth; ++i) {
    const char* s = p->names->text + offset;
    offset = static_cast<uint16_t>(offset + p->names->spaceOf(static_cast<uint16_t>(i)));
    if (i > 0 && (at == end || *at++ != '\\')) return false;
    size_t n = p->names->lengths[i] - 1u;  // a slot's length counts its NUL
    if (static_cast<size_t>(end - at) < n || std::memcmp(at, s, n) != 0) return false;
    at += n;
  }
  return at == end;
}

// Whether `name` is a DOS name as it stands: no platform writes it otherwise.
bool ownDosForm(const char* name) {
  bool exact;
  measureName(name, &exact);
  return exact;
}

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
  path->placed = 0;
  return path;
}

void PathBuf::destroy(PathBuf* path) {
  if (!path) return;
  StringList::destroy(path->names);
  std::free(path);
}

int PathBuf::parse(char* text) {
  if (!text) return 0;
  const char* end = text + dosUpperInPlace(text);
  int newDrive = drive;
  const char* p = text;
  if (text[0] && text[1] == ':') {
    if (text[0] < 'A' || text[0] > 'Z' || text[2] != '\\') return 0;
    newDrive = text[0] - 64;
    p = text + 3;
  }
  // Split and check the whole text first, so that a failed parse leaves the
  // path as it was.
  const char* starts[kMaxNames];
  uint8_t lengths[kMaxNames];
  int count = 0;
  for (;;) {
    while (*p == '\\') ++p;
    if (p == end) break;
    const char* stop = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)));
    if (!stop) stop = end;
    size_t n = static_cast<size_t>(stop - p);
    if (n > kParsedName || count == kMaxNames) return 0;
    starts[count] = p;
    lengths[count++] = static_cast<uint8_t>(n);
    p = stop;
  }
  drive = static_cast<int16_t>(newDrive);
  placed = 0;  // a path read from text names no place seen
  // The result is the same as emptying every slot and storing each name in
  // turn. But a reload after a move differs from what the path held in its
  // last name at most, so the leading names that are already stored (same
  // length, same bytes) stay as they are and only the rest is stored anew.
  int kept = 0;
  uint16_t at = 0;
  while (kept < count && names->lengths[kept] == lengths[kept] + 1 &&
         std::memcmp(names->text + at, starts[kept], lengths[kept]) == 0 && names->text[at + lengths[kept]] == 0) {
    at = static_cast<uint16_t>(at + names->spaceOf(static_cast<uint16_t>(kept)));
    ++kept;
  }
  names->clearFrom(static_cast<uint16_t>(kept));
  depth = static_cast<int16_t>(kept);
  for (int k = kept; k < count; ++k) {
    char name[kParsedName + 1];
    std::memcpy(name, starts[k], lengths[k]);
    name[lengths[k]] = 0;
    if (!names->set(static_cast<uint16_t>(k), name, static_cast<uint16_t>(lengths[k] + 1))) return 0;
    ++depth;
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
  if (!parse(text)) return 0;
  placed = platform().placeToken();
  return 1;
}

int PathBuf::change(bool create) {
  placed = 0;  // the platform may name the directories reached otherwise
  if (drive && !selectDrive(drive)) return 0;
  if (platform().changeDirectory("\\") != dosOk) return 0;
  // The names lie one after the other: step along them instead of looking
  // each one up from the first.
  uint16_t at = 0;
  for (int i = 0; i < depth; ++i) {
    const char* s = names->text + at;
    at = static_cast<uint16_t>(at + names->spaceOf(static_cast<uint16_t>(i)));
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
    placed = 0;  // moved without the process
    return 1;
  }
  if (depth >= kMaxNames || std::strpbrk(text, "\\/:")) return 0;
  dosUpperInPlace(text);
  if (!names->set(static_cast<uint16_t>(depth), text, static_cast<uint16_t>(n + 1))) return 0;
  ++depth;
  placed = 0;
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
  if (!copyName(text, copy)) return 0;
  // Where the process already stands in the path, one step down or up is
  // the same move as the walk from the root, in one call instead of one per
  // name: what a walk does for every directory it enters and leaves. Seen
  // there after the path's last move, and nothing moved the process since,
  // it still stands there.
  const bool here = (placed && placed == platform().placeToken()) || standsIn(this);
  const int16_t before = depth;
  if (!apply(copy)) return 0;
  const bool step = here && depth != before;
  bool changed = step ? platform().changeDirectory(copy) == dosOk : change(false);
  // One level up from where the path stood is the parent, named as the path
  // names it. A step down reaches the directory as the platform names it,
  // which the path must then do too, name for name: a name that is its own
  // DOS form (upper-case 8.3, as every name a walk takes from a listing) is
  // the platform's name of it; any other is compared.
  if (step && changed && (depth < before || ownDosForm(copy) || standsIn(this))) {
    // Reloading would store the same names again.
    if (!drive) drive = static_cast<int16_t>(platform().currentDrive());
    placed = platform().placeToken();
    return 1;
  }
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
