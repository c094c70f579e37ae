// EmptyDirs: the directories one walk found empty, for a later walk over the
// same subtree that need not look at them again.
//
// A walk that lists files (DirWalker::noteEmpty) adds every directory whose
// listing held nothing but "." and ".."; a later walk (DirWalker::passEmpty)
// passes such a directory over without entering it. Directories are known by
// a 64-bit key of their DOS path (DirWalker computes it), so the set costs
// 16 bytes or so per directory whatever the length of the paths, and the
// deletion of a directory of 100,000 empty ones needs no look inside them.
//
// What the set says is a hint, never a promise: a directory may have been
// filled since it was noted (and two paths may share a key). Whoever trusts
// it must notice when it was wrong; the subtree deletion does, since an
// empty directory is removed and a directory that is not empty refuses to
// go (walk/delete_tree.h).
//
// Memory is allocated without throwing; a key that finds no room is simply
// not kept (the later walk then looks at that directory as it would without
// the set).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct EmptyDirs {
  static EmptyDirs* create();  // nullptr when out of memory
  static void destroy(EmptyDirs* set);

  // false when there was no room for it (the set stays as it was).
  bool add(uint64_t key);
  bool has(uint64_t key) const;
  size_t count() const { return used; }

  // The key of directory `name` (a DOS name) inside the directory of key
  // `parent`; a path's key begins with keyOfDrive of its drive (1 = A).
  static uint64_t keyOfDrive(int drive);
  static uint64_t keyOf(uint64_t parent, const char* name);

  uint64_t* slots;  // open addressing, 0 = empty (a key of 0 is kept as 1)
  size_t capacity;  // a power of two
  size_t used;
};

struct EmptyDirsDeleter {
  void operator()(EmptyDirs* set) const { EmptyDirs::destroy(set); }
};
using EmptyDirsPtr = std::unique_ptr<EmptyDirs, EmptyDirsDeleter>;
inline EmptyDirsPtr makeEmptyDirs() { return EmptyDirsPtr(EmptyDirs::create()); }
