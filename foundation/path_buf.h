// PathBuf: a directory path as a drive number and up to 32 upper-case names,
// and the system's one way of moving through directories on disk. A move
// always starts at the root of the drive and goes one name at a time; after
// every move the path reloads itself from the directory the platform reports.
// Where the process already stands in the path (seen so under the platform's
// place token, Platform::placeToken, which nothing has changed since), `enter`
// takes one step instead, and a step whose result the path knows (up to the
// parent, or down into a name that is its own DOS form) needs no reload: the
// path then holds what a reload would give it.
//
// The composed text form always ends with "\" (C:\ for a root, C:\DOS\UTIL\ at
// depth 2). `compose` returns a 256-byte buffer owned by this module that the
// next composition (of any path) overwrites. A path whose text would exceed
// 255 characters (possible only within the last few characters of the
// platform's 259, or for a path built with apply alone) is cut after the last
// whole name that fits: the text still ends with "\" but then names an
// ancestor, so such a text must not be used to reach files; moving uses the
// names themselves (change, enter) and is never cut.
//
// The operations that touch the disk (readCurrent, change, enter,
// enterCreating) change the process's current drive and directory: that is
// their purpose.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/string_list.h"

struct PathBuf {
  StringList* names;  // 32 slots, each a name with its NUL
  int16_t depth;      // names in use; 0 = the root
  int16_t drive;      // 1 = A ... 26 = Z; 0 = not set (the current drive)
  // The platform's place token (Platform::placeToken) when the process was
  // last seen to stand in this path; 0 = not known. While the token stays,
  // a move needs no look at the current directory to know where it starts.
  uint64_t placed;

  static PathBuf* create();  // depth 0, drive 0; nullptr when out of memory
  static void destroy(PathBuf* path);

  // Sets the path from an absolute text (upper-cased in place): "C:\DOS",
  // "C:\", or without a drive "\DOS" (the drive then stays). Fails (0) on a
  // drive prefix without "\", a name over 13 characters or more than 32
  // names, leaving the path as it was. 1 on success.
  int parse(char* text);
  // `text` made absolute with the platform's full-path operation, then parsed.
  int parseFull(const char* text);
  // The composed text; see above.
  const char* compose() const;
  // Makes `drive` (0 = current) the current drive and loads its current
  // directory. A drive that cannot be selected fails and leaves the path.
  int readCurrent(int drive);
  // Makes the path the process's current directory, from the root one name at
  // a time; with `create` missing directories are made.
  int change(bool create);
  // Applies one relative name (".", "..", or a name, upper-cased in place, a
  // trailing "\" removed) without touching the disk. Fails for a text over 14
  // characters, a name holding "\", "/" or ":", a 33rd name, and ".." at the
  // root; ".." also works at depth 32. An empty name changes nothing (1).
  int apply(char* name);
  // Moves the process and the path into subdirectory `name` or to ".."; the
  // path names the directory the platform reports in both outcomes.
  int enter(const char* name);
  // Like enter for one name, making the directory when it does not exist;
  // also reloaded from the platform in both outcomes.
  int enterCreating(const char* name);
  // The i-th name (0 = outermost); "" outside 0 ... depth-1.
  const char* name(int i) const;
};

// A PathBuf owned by its holder: PathBufPtr path = makePathBuf(); empty when
// out of memory.
struct PathBufDeleter {
  void operator()(PathBuf* path) const { PathBuf::destroy(path); }
};
using PathBufPtr = std::unique_ptr<PathBuf, PathBufDeleter>;
inline PathBufPtr makePathBuf() { return PathBufPtr(PathBuf::create()); }
