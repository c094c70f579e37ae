// What the DOS view of an entry takes from the host's status of it: the
// read-only bit, DOS dates and times, attributes from the entry's type and
// name, and the detail a search returns.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace posix_platform {

// The effective user and group whose permissions decide what the DOS view
// calls read-only. Each platform takes them when it is made, not once per
// process: a process may change its user after an earlier platform asked
// (a child that drops root), and must then be judged as its new user.
struct Identity {
  uid_t uid = 0;
  gid_t gid = 0;
  int groupCount = 0;  // the supplementary groups (at most 256 are looked at)
  gid_t groups[256] = {};
  static Identity ofProcess();
};

// Whether user `who` may write the entry of this status, by its owner,
// group (also a supplementary one) and permission bits (root: any write bit
// at all).
uint8_t uidWritable(const struct stat& st, const Identity& who);
// A host time as a DOS date and time (1 Jan 1980 00:00:00 before 1980).
void packTime(time_t t, uint16_t* date, uint16_t* time);
// The stamp of directory `name` in `dirFd` ("." for that directory itself):
// its birth time where the file system keeps one, else 1 Jan 1980 00:00:00.
// Never its modification time, which moves whenever an entry inside comes,
// goes or is renamed, while a DOS directory entry keeps its stamp then (the
// unique tree-file name is computed from these stamps).
void directoryStamp(int dirFd, const char* name, uint16_t* date, uint16_t* time);

// The DOS attributes of an entry from its type (d_type) and host name: a
// directory, an archive (files and links) or a system file (devices, fifos,
// sockets); hidden when the name begins with a dot.
uint8_t attributesOf(uint8_t type, std::string_view hostName);

// The read-only bit of an entry from its own status (lstat). A symbolic link
// is never read-only: deleting or renaming it touches the link alone, so its
// target's permissions must not keep it.
bool readOnly(const struct stat& own, const Identity& who);

// Files whose read-only bit the process cleared where it may not change their
// permissions (another user's file, in a directory the process may write):
// by device and inode, for the rest of the run. DOS clears the bit of any
// file, and deleting such a file needs only the directory's permission, as
// rm shows; their DOS view then has no read-only bit, so they can be deleted.
struct ClearedReadOnly {
  std::set<std::pair<dev_t, ino_t>> files;
  bool has(const struct stat& st) const { return !files.empty() && files.count({st.st_dev, st.st_ino}) != 0; }
};

// Fills time, date, size and (with `readOnlyBit`) the read-only bit from the
// entry's status; the size of a link is its target's.
void addDetail(const struct stat& own, const struct stat* target, bool readOnlyBit, FindData* data);

// Time, date, size and read-only bit of a listed entry, by its name in the
// open directory; false when it is gone since it was listed.
bool statEntry(int dirFd, std::string_view hostName, const Identity& who, const ClearedReadOnly& cleared,
               FindData* data);

}  // namespace posix_platform
