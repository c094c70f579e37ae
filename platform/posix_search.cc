// Directory searches of the POSIX platform (findFirst, findNext and the
// searches over the current directory).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix_names.h"
#include "platform/posix_platform_impl.h"

namespace posix_platform {

Search* PosixPlatform::searchOf(FindData* data) {
  uint32_t magic, generation;
  uint16_t slot;
  std::memcpy(&magic, data->reserved, 4);
  std::memcpy(&slot, data->reserved + 4, 2);
  std::memcpy(&generation, data->reserved + 6, 4);
  if (magic != kSearchMagic || slot >= kSearches) return nullptr;
  Search* s = &searches_[slot];
  return s->active && s->generation == generation ? s : nullptr;
}

int PosixPlatform::findFirst(const char* text, uint8_t attributes, FindData* data, FindDetail detail) {
  std::memset(data, 0, sizeof *data);
  DosPath path;
  // A bare pattern searches the current directory, which a walk has on the
  // trail: then the names need no copying and no comparing.
  const bool here = attributes != attrVolumeLabel && text && *text && !std::strpbrk(text, "\\/:") &&
                    std::strcmp(text, ".") != 0 && std::strcmp(text, "..") != 0;
  char pattern[11];
  if (here) {
    path.drive = current_;
    // Every name, as a walk lists each directory it enters: no need to
    // take the pattern apart.
    if (std::strcmp(text, "*.*") == 0)
      std::memset(pattern, '?', sizeof pattern);
    else if (!fcbPattern(canonicalPart(text), pattern))
      return dosFileNotFound;
  } else if (int r = parse(text, &path)) {
    return r;
  }
  const int d = path.drive;
  if (attributes == attrVolumeLabel) {
    return retrying([&]() -> int {
      if (!rootReady(d)) return fail(d, ENOENT, HostOp::lookup, areaDirectory);
      const std::string& label = map_.label[d];
      if (label.empty()) return dosFileNotFound;
      std::string name = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
      std::memcpy(data->name, name.c_str(), name.size() + 1);
      data->attribute = attrVolumeLabel;
      return dosOk;
    });
  }
  if (!here) {
    if (path.names.empty()) return dosFileNotFound;
    if (!fcbPattern(path.names.back(), pattern)) return dosFileNotFound;
  }
  const size_t level = here ? cwd_[d].dos.size() : path.names.size() - 1;  // of the directory searched
  return retrying([&]() -> int {
    std::string resolved;
    const std::string* hostPath = &resolved;
    const Cwd& cwd = cwd_[d];
    Trail& tr = trail_[d];
    if (here && cwd.trailVersion == tr.version && tr.epoch == cache_.epoch() &&
        (level == 0 || tr.trusted(level - 1, monotonicNanos()))) {
      if (tr.levels[level].end == tr.path.size())
        hostPath = &tr.path;  // the trail ends here, as it does along a walk
      else
        resolved.assign(tr.path, 0, tr.levels[level].end);
    } else {
      if (here && path.names.empty()) {
        path.names = cwd.dos;
        path.names.emplace_back(text);
      }
      int r = resolveDirs(path, level, &resolved, nullptr);
      if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
      if (r) return dosPathNotFound;
    }
    const std::string& host = *hostPath;
    // A search for every directory below the root starts with "." (the
    // walk's of a directory): one that finds no subdirectory after it need
    // not know the files it passes over.
    const bool subdirectoriesOnly = detail == FindDetail::directories && level > 0 && (attributes & attrDirectory) &&
                                    std::memcmp(pattern, "???????????", 11) == 0;
    std::shared_ptr<DirListing> l = dirListing(d, level, host, DirCache::Check::now, subdirectoriesOnly);
    if (!l) return fail(d, errno, HostOp::lookup, areaDirectory);
    int dirFd = -1;
    if (statsSome(detail, *l) && tr.epoch == cache_.epoch() && level < tr.levels.size() &&
        tr.levels[level].end == host.size()) {
      // Sizes and dates come from the directory the names led to, as the
      // listing does.
      int fd = tr.levels[level].fd;
      if (fd >= 0 || openTrail(d, level, &fd) == dosOk) dirFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    return beginSearch(std::move(l), host, level > 0, pattern, attributes, detail, dirFd, data);
  });
}

// Whether a search with `detail` over `l` stats any entry.
bool statsSome(FindDetail detail, const DirListing& l) {
  if (detail == FindDetail::full) return true;
  if (detail != FindDetail::files) return false;
  for (const HostEntry& e : l.entries)
    if (e.type != DT_DIR && e.type != typeGone) return true;
  return false;
}

int PosixPlatform::beginSearch(std::shared_ptr<DirListing> l, const std::string& host, bool dots, const char* pattern,
                               uint8_t attributes, FindDetail detail, int dirFd, FindData* data) {
  Search* s = nullptr;
  for (Search& candidate : searches_)
    if (!candidate.active) {
      s = &candidate;
      break;
    }
  if (!s) {  // abandoned searches: reuse the one unused longest
    s = &searches_[0];
    for (Search& candidate : searches_)
      if (candidate.lastUse < s->lastUse) s = &candidate;
    release(s);
  }
  s->active = true;
  s->generation = ++generations_;
  s->lastUse = ++searchUses_;
  // The listing's status was taken before its entries were read: a change
  // made meanwhile leaves a later time on the disk than this stamp.
  struct stat st {};
  st.st_dev = l->dev;
  st.st_ino = l->ino;
  st.st_mtim = l->mtime;
  st.st_ctim = l->ctime;
  s->stamp = dirStampOf(st);
  if (!l->settled) s->stamp.modified = DirStamp::kUnsettled;
  s->listing = std::move(l);
  s->next = 0;
  s->current = SIZE_MAX;
  s->dots = dots ? 2 : 0;
  std::memcpy(s->pattern, pattern, 11);
  s->matchesAll = std::memcmp(pattern, "???????????", 11) == 0;
  s->attributes = attributes;
  s->detail = detail;
  s->directoriesOnly = false;
  s->dir = host;
  s->dirFd = dirFd;
  uint16_t slot = static_cast<uint16_t>(s - searches_.data());
  std::memcpy(data->reserved, &kSearchMagic, 4);
  std::memcpy(data->reserved + 4, &slot, 2);
  std::memcpy(data->reserved + 6, &s->generation, 4);
  return step(s, data);
}

int PosixPlatform::findNext(FindData* data) {
  Search* s = searchOf(data);
  if (!s) return dosNoMoreFiles;
  s->lastUse = ++searchUses_;
  return step(s, data);
}

int PosixPlatform::findDetail(FindData* data) {
  Search* s = searchOf(data);
  if (!s || !s->listing || s->current >= s->listing->entries.size()) return dosNoMoreFiles;
  if (s->dirFd < 0) s->dirFd = open(s->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s->dirFd < 0) return dosNoMoreFiles;
  FindData detail = *data;
  detail.time = detail.date = 0;
  detail.size = 0;
  if (!statEntry(s->dirFd, s->listing->hostName(s->current), identity_, cleared_, &detail)) return dosNoMoreFiles;
  *data = detail;
  return dosOk;
}

int PosixPlatform::findStamp(const FindData* data, DirStamp* out) {
  Search* s = searchOf(const_cast<FindData*>(data));
  if (!s) return dosNoMoreFiles;
  *out = s->stamp;
  return dosOk;
}

const char* PosixPlatform::findHostName(const FindData* data) {
  Search* s = searchOf(const_cast<FindData*>(data));
  if (!s || !s->listing || s->current >= s->listing->entries.size()) return data->name;
  return s->listing->hostText(s->current);
}

int PosixPlatform::step(Search* s, FindData* data) {
  const bool full = s->detail == FindDetail::full;
  const bool files = full || s->detail == FindDetail::files;
  // The directory is opened for the first entry that needs a stat.
  auto opened = [s]() {
    if (s->dirFd >= 0) return true;
    ShortPath shortPath;
    if (shortenPath(s->dir, &shortPath))
      s->dirFd = openat(shortPath.fd, shortPath.rest, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return s->dirFd >= 0;
  };
  auto ended = [this, s]() {
    release(s);
    return dosNoMoreFiles;
  };
  char fcb[11];
  // Once an entry was returned, a directories-only search passes over the rest.
  const bool directoriesOnly = s->directoriesOnly;
  s->directoriesOnly = s->detail == FindDetail::directories;
  while (s->dots > 0) {
    const bool self = s->dots == 2;
    const char* name = self ? "." : "..";
    --s->dots;
    if (!(s->attributes & attrDirectory)) continue;
    if (!s->matchesAll) {
      fcbForm(name, fcb);
      if (!fcbMatch(s->pattern, fcb)) continue;
    }
    s->current = SIZE_MAX;
    data->attribute = attrDirectory;
    data->time = data->date = 0;
    data->size = 0;
    std::memcpy(data->name, name, self ? 2 : 3);
    // Both carry the directory's own stamp, as DOS writes them when it makes
    // the directory.
    if (full) {
      if (!opened()) return ended();
      directoryStamp(s->dirFd, ".", &data->date, &data->time);
    }
    return dosOk;
  }
  const DirListing& l = *s->listing;
  const uint8_t allowed = s->attributes & (attrHidden | attrSystem | attrDirectory);
  const size_t count = l.entries.size();
  while (s->next < count) {
    if (directoriesOnly)
      while (s->next < count && l.entries[s->next].type != DT_DIR) ++s->next;  // files and entries gone
    if (s->next == count) break;
    const HostEntry& e = l.entries[s->next++];
    if (e.type == typeGone) continue;
    std::string_view hostName = l.hostName(&e - l.entries.data());
    uint8_t attr = attributesOf(e.type, hostName);
    if (attr & (attrHidden | attrSystem | attrDirectory) & ~allowed) continue;
    if (!s->matchesAll) {
      fcbForm(e.dos, fcb);
      if (!fcbMatch(s->pattern, fcb)) continue;
    }
    data->attribute = attr;
    data->time = data->date = 0;
    data->size = 0;
    std::memcpy(data->name, e.dos, 13);
    if (files && (full || !(attr & attrDirectory))) {
      if (!opened()) return ended();
      if (!statEntry(s->dirFd, hostName, identity_, cleared_, data)) continue;  // gone since listed
    }
    s->current = s->next - 1;
    return dosOk;
  }
  release(s);
  return dosNoMoreFiles;
}

bool PosixPlatform::anyFileExists(uint8_t attributes) {
  const int d = current_;
  const uint8_t allowed = attributes & (attrHidden | attrSystem);
  return retrying([&]() -> int {
           DosPath here;
           here.drive = d;
           here.names = cwd_[d].dos;
           std::string host;
           int r = resolveDirs(here, here.names.size(), &host, nullptr);
           if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory) == kRetry ? kRetry : 0;
           if (r) return 0;
           std::shared_ptr<DirListing> l = dirListing(d, here.names.size(), host, DirCache::Check::now);
           if (!l) return fail(d, errno, HostOp::lookup, areaDirectory) == kRetry ? kRetry : 0;
           for (size_t i = 0; i < l->entries.size(); ++i) {
             uint8_t attr = attributesOf(l->entries[i].type, l->hostName(i));
             if (l->entries[i].type != typeGone && !(attr & attrDirectory) &&
                 !(attr & (attrHidden | attrSystem) & ~allowed))
               return 1;
           }
           return 0;
         }) == 1;
}

int PosixPlatform::deleteAllFiles(uint8_t attributes) {
  const int d = current_;
  const uint8_t allowed = attributes & (attrHidden | attrSystem);
  DosPath here;
  here.drive = d;
  here.names = cwd_[d].dos;
  const size_t level = here.names.size();
  std::string host;
  std::shared_ptr<DirListing> l;
  OwnedFd dir;
  // The listing and the deletions go by the directory opened one name at a
  // time, so that a link that took the name of an ancestor meanwhile leads
  // nowhere: its target keeps its files. The listing comes first: read
  // again, it brings along the descriptor of the directory it was read
  // from, which the deletions then go by.
  if (retrying([&]() -> int {
        int r = resolveDirs(here, level, &host, nullptr);
        if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
        if (r) return r;
        l = dirListing(d, level, host, DirCache::Check::now);
        if (!l) return fail(d, errno, HostOp::lookup, areaDirectory);
        int fd = -1;
        r = openTrail(d, level, &fd);
        if (r == kHostFailure) return failHost(d, HostOp::lookup, areaDirectory);
        if (r) return r;
        if (dir.fd >= 0) close(dir.fd);  // from an attempt before
        dir.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        return dir.fd >= 0 ? dosOk : fail(d, errno, HostOp::lookup, areaDirectory);
      }) != dosOk)
    return 0xFF;
  const uint64_t before = cache_.epoch();
  bool deleted = false;
  for (size_t i = 0; i < l->entries.size(); ++i) {
    uint8_t attr = attributesOf(l->entries[i].type, l->hostName(i));
    if (l->entries[i].type == typeGone || (attr & attrDirectory) || (attr & (attrHidden | attrSystem) & ~allowed))
      continue;
    std::string name(l->hostName(i));
    struct stat st;
    if (fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    if (readOnlyHere(st)) continue;
    int r = retrying([&]() -> int {
      return unlinkat(dir.fd, name.c_str(), 0) == 0 ? dosOk : fail(d, errno, HostOp::remove, areaDirectory);
    });
    if (r == dosOk) {
      deleted = true;
      noteRemoved(host, static_cast<long>(i), l.get());
    }
  }
  // The trail takes the listing as the deletions left it: the next step
  // (the check that nothing is left) needs no walk from the root.
  if (deleted) keepEdited(d, level, host, before);
  return deleted ? 0 : 0xFF;
}

}  // namespace posix_platform
