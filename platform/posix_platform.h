// The POSIX platform: host directories seen as DOS drives. What users see
// (drive map, 8.3 names and aliases, attributes, devices, errors) is described
// in doc/drives.md.
//
// Performance: the platform keeps each drive's current directory virtually
// (the process's own working directory never changes), caches the DOS view of
// the directories it lists (posix_dir_cache.h) and keeps a trail of the path
// last resolved, with the listing and an open descriptor of each level, so a
// walk that moves from the root one name at a time costs no lookup per name
// and opens each directory relative to its parent. The descriptors of a trail
// (at most 33 per drive) stay open until the path changes. A walk's other
// moves stay on the trail too: stepping into a sibling of the directory it
// came back from drops the deeper levels, and a bare pattern ("*.*") searches
// the current directory through the trail's path.
//
// Safety: every descriptor of a trail was opened inside the one above it with
// O_NOFOLLOW (only the drive's own directory may be a link), and what
// changes or reads entries (deleting, renaming, creating, opening,
// attributes, the listings and details of searches) works relative to them
// (unlinkat, renameat, openat, fstatat without following), never by host
// path text; name lookups may use a listing read by path, which at worst
// names an entry the operation then does not find. A directory renamed
// away and replaced by a link meanwhile therefore leaves the link's target
// alone: a descriptor opened before acts on the directory it refers to, one
// opened after fails at the link (path not found). The cached listings may
// still accept a name for a moment (changeDirectory trusts them within the
// trust span); whatever is then done there goes by the descriptors.
#pragma once

#include <memory>

#include "platform/platform.h"

// Builds the drive map from DOSDRIVES and DOSLABELS of the process
// environment (malformed entries are skipped with one line on standard error)
// and sets the current drive and directories from the host working directory.
// The keyboard is put in raw mode only when standard input is a terminal and a
// key is first asked for; it is restored on every way out.
std::unique_ptr<Platform> makePosixPlatform();

struct DriveMap;
// The same from a drive map already built (tests, and callers that read the
// variables themselves).
std::unique_ptr<Platform> makePosixPlatformFrom(const DriveMap& map);
