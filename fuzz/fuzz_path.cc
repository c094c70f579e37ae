// The path helpers: PathBuf::parse, apply and compose on any text, and the
// platforms' full-path function, which the in-memory and the POSIX platform
// must compute alike (it is pure text work on both). Input: a path text, then
// NUL-separated names for apply, the last part a text for fullPath.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/path_buf.h"
#include "fuzz/fuzz_input.h"
#include "platform/memory_platform.h"
#include "platform/posix_drive_map.h"
#include "platform/posix_platform.h"

namespace {

struct Platforms {
  MemoryPlatform memory;
  std::unique_ptr<Platform> posix;
  Platforms() {
    memory.addDrive('C');
    memory.addDrive('D');
    // Directories that do not exist: fullPath never touches the disk.
    DriveMap map = parseDriveMap("C=/nonexistent-kiv-fuzz/c;D=/nonexistent-kiv-fuzz/d", nullptr, "/", nullptr);
    posix = makePosixPlatformFrom(map);
    setPlatform(&memory);
  }
};

// The names alone: a text without a drive keeps the path's drive.
std::string names(const PathBuf* p) {
  std::string out;
  for (int i = 0; i < p->depth; ++i) out += std::string("\\") + p->name(i);
  return out;
}

void checkComposed(const PathBuf* p, const std::string& from) {
  std::string text = p->compose();
  fuzzCheck(text.size() >= 3 && text.size() <= 255 && text[1] == ':' && text.back() == '\\', "composed form", from,
            text);
  fuzzCheck(p->depth >= 0 && p->depth <= 32, "depth within 0-32", from);
  for (int i = 0; i < p->depth; ++i) fuzzCheck(*p->name(i) != 0, "no empty name below the depth", from, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Platforms platforms;
  if (size > 4096) return 0;
  std::vector<std::string> parts = splitInput(data, size, 40);

  PathBuf* fresh = PathBuf::create();
  PathBuf* reused = PathBuf::create();
  std::string a = parts[0], b = parts[0];
  char before[] = "C:\\KEEP\\THESE\\NAMES";
  reused->parse(before);
  int gotFresh = fresh->parse(a.data());
  std::string reusedBefore = names(reused);
  int gotReused = reused->parse(b.data());
  fuzzCheck(gotFresh == gotReused, "parse result depends on what the path held", parts[0]);
  if (gotFresh) {
    fuzzCheck(names(fresh) == names(reused), "parse keeps stale names", names(fresh), names(reused));
  } else {
    fuzzCheck(names(reused) == reusedBefore, "a failed parse changes the path", parts[0], names(reused));
  }
  checkComposed(fresh, parts[0]);
  for (size_t i = 1; i + 1 < parts.size(); ++i) {
    std::string name = parts[i];
    int depth = fresh->depth;
    int ok = fresh->apply(name.data());
    if (!ok) fuzzCheck(fresh->depth == depth, "a failed apply changes the depth", parts[i]);
    checkComposed(fresh, parts[i]);
  }
  PathBuf::destroy(fresh);
  PathBuf::destroy(reused);

  const std::string& text = parts.back();
  char m[260], p[260];
  bool okMemory = platforms.memory.fullPath(text.c_str(), m);
  bool okPosix = platforms.posix->fullPath(text.c_str(), p);
  fuzzCheck(okMemory == okPosix, "fullPath: the platforms disagree", text, okMemory ? m : p);
  if (okMemory) {
    fuzzCheck(std::strcmp(m, p) == 0, "fullPath: different results", m, p);
    size_t n = std::strlen(m);
    fuzzCheck(n >= 3 && n <= 259 && m[1] == ':' && m[2] == '\\', "a full path is absolute", text, m);
    fuzzCheck(n == 3 || m[n - 1] != '\\', "no trailing backslash but at the root", text, m);
    fuzzCheck(std::strstr(m, "\\\\") == nullptr, "no empty name", text, m);
    char again[260];
    fuzzCheck(platforms.memory.fullPath(m, again) && std::strcmp(again, m) == 0, "fullPath is idempotent", m, again);
  }
  return 0;
}
