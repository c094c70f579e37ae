/*
 * Turns host file status into the fields of a DOS search entry. statEntry drives the work: it
 * reads the entry's own status, follows a link only for its target's size, and passes both to
 * addDetail. The read-only bit comes from permission bits weighed against an Identity, unless
 * ClearedReadOnly lists the file. attributesOf works from type and name alone, without a status
 * call.
 */
#include "platform/posix_entry_status.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace posix_platform {

Identity Identity::ofProcess() {
  Identity who;
  who.uid = geteuid();
  who.gid = getegid();
  int n = getgroups(256, who.groups);
  // A failed call returns -1, which counts as no supplementary groups.
  who.groupCount = n > 0 ? n : 0;
  return who;
}

uint8_t uidWritable(const struct stat& st, const Identity& who) {
  const uid_t uid = who.uid;
  const gid_t gid = who.gid;
  // Root may write anything; a file without any write permission still
  // counts as read-only, as its owner meant it.
  if (uid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  // The first matching class decides alone: an owner with mode 0466 may not write, although group
  // and others may.
  if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == gid) return (st.st_mode & S_IWGRP) != 0;
  for (int i = 0; i < who.groupCount; ++i)
    if (who.groups[i] == st.st_gid) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

void packTime(time_t t, uint16_t* date, uint16_t* time) {
  struct tm tm;
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    *date = (1 << 5) | 1;  // 1 Jan 1980
    *time = 0;
    return;
  }
  // The year has seven bits, so later years stay at 2107; 2021 is stored as 41, and second 31 as
  // 15.
  int year = tm.tm_year - 80;
  if (year > 127) year = 127;
  *date = static_cast<uint16_t>((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

void directoryStamp(int dirFd, const char* name, uint16_t* date, uint16_t* time) {
  struct statx sx;
  // statx can succeed without a birth time, so the returned mask must be checked too.
  if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    packTime(sx.stx_btime.tv_sec, date, time);
  else
    packTime(0, date, time);  // before 1980: the fixed 1 Jan 1980
}

uint8_t attributesOf(uint8_t type, std::string_view hostName) {
  uint8_t a = type == DT_DIR                     ? attrDirectory
              : type == DT_REG || type == DT_LNK ? attrArchive
                                                 : attrArchive | attrSystem;
  if (!hostName.empty() && hostName[0] == '.') a |= attrHidden;
  return a;
}

bool readOnly(const struct stat& own, const Identity& who) { return !S_ISLNK(own.st_mode) && !uidWritable(own, who); }

void addDetail(const struct stat& own, const struct stat* target, bool readOnlyBit, FindData* data) {
  packTime(own.st_mtime, &data->date, &data->time);
  const struct stat& s = target ? *target : own;
  if (S_ISREG(s.st_mode)) data->size = s.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(s.st_size);
  // Only adds a bit, so the attribute must already hold its other bits.
  if (readOnlyBit) data->attribute |= attrReadOnly;
}

bool statEntry(int dirFd, std::string_view hostName, const Identity& who, const ClearedReadOnly& cleared,
               FindData* data) {
  // A string_view need not end in a null, which fstatat requires.
  std::string name(hostName);
  struct stat own, target;
  if (fstatat(dirFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  bool link = S_ISLNK(own.st_mode);
  bool haveTarget = link && fstatat(dirFd, name.c_str(), &target, 0) == 0;
  addDetail(own, haveTarget ? &target : nullptr, readOnly(own, who) && !cleared.has(own), data);
  // addDetail leaves the size alone for anything but a regular file.
  if (link && !haveTarget) data->size = 0;
  // Must follow addDetail, whose modification time it replaces.
  if (S_ISDIR(own.st_mode)) directoryStamp(dirFd, name.c_str(), &data->date, &data->time);
  return true;
}

}  // namespace posix_platform
