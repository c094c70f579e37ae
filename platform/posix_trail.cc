#include "platform/posix_trail.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dos_limits.h"
#include "platform/dos_names.h"
#include "platform/posix_names.h"
#include "platform/posix_platform_impl.h"

namespace posix_platform {

void Trail::closeLevel(size_t i) {
  if (levels[i].fd >= 0) close(levels[i].fd);
  levels[i].fd = -1;
  levels[i].devKnown = false;
}

Trail::~Trail() {
  for (size_t i = 0; i < levels.size(); ++i) closeLevel(i);
}

void Trail::reset(const std::string& root, uint64_t cacheEpoch) {
  ++version;
  for (size_t i = 0; i < levels.size(); ++i) closeLevel(i);
  levels.resize(1);
  levels[0] = Level{};
  levels[0].end = static_cast<uint32_t>(root.size());
  path = root;
  epoch = cacheEpoch;
}

void Trail::truncate(size_t j) {
  // Levels 0..j stay, and so does their oldest time (it only errs old);
  // what the memo said of deeper levels goes with them.
  const bool memo = trustVersion == version;
  ++version;
  if (memo) {
    trustVersion = version;
    trustLevels = std::min(trustLevels, j + 1);
  }
  for (size_t i = j + 1; i < levels.size(); ++i) closeLevel(i);
  levels.resize(j + 1);
  path.resize(levels[j].end);
}

void Trail::push(std::string_view dos, std::string_view host) {
  if (path.empty() || path.back() != '/') path += '/';
  path.append(host);  // in place: the trail's buffer is reused
  Level& level = levels.emplace_back();
  level.dos = dos;
  level.host = host;
  level.end = static_cast<uint32_t>(path.size());
}

void Trail::forgetListing(size_t j) {
  levels[j].listing.reset();
  trustLevels = std::min(trustLevels, j);
}

bool Trail::trusted(size_t through, int64_t now) {
  if (through >= levels.size()) return false;
  size_t from = 0;
  int64_t oldest = INT64_MAX;
  if (trustVersion == version && trustEpoch == epoch && now - trustOldest < DirCache::kTrustNanos) {
    from = trustLevels;
    oldest = trustOldest;
  }
  for (size_t i = from; i <= through; ++i) {
    if (!levels[i].listing) return false;
    oldest = std::min(oldest, levels[i].listing->checkedAt);
  }
  if (through + 1 > from) {
    trustLevels = through + 1;
    trustOldest = oldest;
    trustVersion = version;
    trustEpoch = epoch;
  }
  return now - oldest < DirCache::kTrustNanos;
}

std::string canonicalPart(std::string part) {
  char dos[13];
  if (toDosName(part, dos, true)) return dos;
  dosUpperInPlace(part.data());
  return part;
}

int PosixPlatform::parse(const char* text, DosPath* out) const {
  if (!text || !*text) return dosPathNotFound;
  int d = current_;
  if (text[0] && text[1] == ':') {
    char c = dosUpper(text[0]);
    if (c < 'A' || c > 'Z' || !map_.mapped[c - 'A']) return dosPathNotFound;
    d = c - 'A';
    text += 2;
  }
  out->drive = d;
  out->names.clear();
  out->names.reserve(cwd_[d].dos.size() + 4);
  if (*text != '\\' && *text != '/') out->names = cwd_[d].dos;
  const char* p = text;
  if (*p == '\\' || *p == '/') ++p;
  while (*p) {
    const char* start = p;
    while (*p && *p != '\\' && *p != '/') ++p;
    std::string part(start, p);
    if (*p) ++p;
    if (part.empty()) return dosPathNotFound;  // "A\\B": DOS has no empty names
    if (part == ".") continue;
    if (part == "..") {
      if (out->names.empty()) return dosPathNotFound;
      out->names.pop_back();
      continue;
    }
    out->names.push_back(canonicalPart(std::move(part)));
  }
  return dosOk;
}

int PosixPlatform::resolveDirs(const DosPath& path, size_t count, std::string* host,
                               std::vector<std::string>* hostNames, int64_t* vouched) {
  const int d = path.drive;
  Trail& tr = trail_[d];
  const int64_t now = monotonicNanos();
  if (tr.epoch != cache_.epoch() || tr.levels.empty()) tr.reset(map_.root[d], cache_.epoch());
  // Reuse the trail as far as it agrees with the path and its listings are
  // within the trust span.
  auto fresh = [&](const Trail::Level& level) {
    return level.listing && now - level.listing->checkedAt < DirCache::kTrustNanos;
  };
  size_t j = 0;
  while (j < count && j < tr.depth() && tr.levels[j + 1].dos == path.names[j] && fresh(tr.levels[j])) ++j;
  if (j < count && j < tr.depth()) {
    tr.truncate(j);
    if (tr.levels[j].listing && !fresh(tr.levels[j])) tr.forgetListing(j);
  }
  for (size_t i = j; i < count; ++i) {
    char dos[13];
    if (!toDosName(path.names[i], dos, true)) return dosPathNotFound;
    std::shared_ptr<DirListing>& l = tr.levels[i].listing;
    if (!l) l = listing(d, tr.path, DirCache::Check::trust);
    if (!l) return hostErrno_ = errno, kHostFailure;
    long e = l->find(dos);
    if (e < 0) {
      l = listing(d, tr.path, DirCache::Check::now);
      if (!l) return hostErrno_ = errno, kHostFailure;
      e = l->find(dos);
      tr.epoch = cache_.epoch();
    }
    if (e < 0 || l->entries[e].type != DT_DIR) return dosPathNotFound;
    tr.push(path.names[i], l->hostName(e));
  }
  // Listings read on the way replaced only this trail's own levels, which it
  // now holds: it stays current, and the search that follows reads inside
  // its descriptors.
  tr.epoch = cache_.epoch();
  if (vouched) {
    *vouched = 0;
    for (size_t i = 0; i < count; ++i)
      if (i == 0 || tr.levels[i].listing->checkedAt < *vouched) *vouched = tr.levels[i].listing->checkedAt;
  }
  host->assign(tr.path, 0, tr.levels[count].end);
  if (hostNames) {
    hostNames->clear();
    for (size_t i = 1; i <= count; ++i) hostNames->push_back(tr.levels[i].host);
  }
  return dosOk;
}

// The listing of directory `host` at trail level `count` of `path` (just
// resolved by resolveDirs), remembered in the trail for the next walk step.
std::shared_ptr<DirListing> PosixPlatform::dirListing(int d, size_t count, const std::string& host,
                                                      DirCache::Check check, bool subdirectoriesOnly) {
  Trail& tr = trail_[d];
  const uint64_t epoch = cache_.epoch();
  const bool onTrail = tr.epoch == epoch && count < tr.levels.size() && tr.levels[count].end == host.size();
  ListingSource from;
  from.subdirectoriesOnly = subdirectoriesOnly;
  struct ParentOf {
    PosixPlatform* platform;
    int drive;
    size_t level;
  } parentOf = {this, d, count - 1};
  int kept = -1;
  if (onTrail) {
    // Opened inside the parent's open directory, and kept open for the
    // children, as find(1) does: no walk over the whole path per directory.
    // A level below the root is kept only when read inside its parent, so
    // that every descriptor of the trail was opened one name at a time.
    // The parent is opened only when the directory must be read.
    if (count > 0) {
      from.parentFd = tr.levels[count - 1].fd;
      from.name = tr.levels[count].host.c_str();
      from.openParent = [](void* context) {
        auto* at = static_cast<ParentOf*>(context);
        int fd = -1;
        int r = at->platform->openTrail(at->drive, at->level, &fd);
        if (r == dosOk) return fd;
        errno = r == kHostFailure ? at->platform->hostErrno_ : ENOENT;
        return -1;
      };
      from.context = &parentOf;
    }
    // The directory a listing is read from becomes the level's descriptor
    // (one opened before may lead elsewhere now that the name was looked up
    // again), so that what is done by the listing's names is done there.
    from.keepFd = &kept;
    from.readAhead = true;
  }
  std::shared_ptr<DirListing> l = listing(d, host, check, from);
  // A listing read again in place of this level's own (its times could not
  // vouch for it, as right after a change) leaves the levels above as they
  // were: the trail takes it and stays, instead of being opened again from
  // the root for the next step. What came from the old listing goes: the
  // deeper levels, and the descriptor it was read from.
  if (l && onTrail && cache_.epoch() != epoch && cache_.onlyRenewedSince(epoch)) {
    if (count + 1 < tr.levels.size()) tr.truncate(count);
    if (kept < 0) tr.closeDescriptor(count);  // opened again when needed
    tr.epoch = cache_.epoch();
  }
  if (l && onTrail && cache_.epoch() == tr.epoch) {
    tr.levels[count].listing = l;
    if (kept >= 0) {
      tr.closeDescriptor(count);
      tr.levels[count].fd = kept;
    }
  } else {
    if (kept >= 0) close(kept);
    if (l) tr.epoch = ~0ull;  // the cache changed under the trail: rebuild it next time
  }
  return l;
}

int PosixPlatform::openTrail(int d, size_t count, int* fd) {
  Trail& tr = trail_[d];
  if (count >= tr.levels.size()) return dosPathNotFound;
  size_t i = count;
  while (i > 0 && tr.levels[i].fd < 0) --i;
  if (tr.levels[i].fd < 0) {
    // The drive's own directory may be a link; nothing below it is followed.
    tr.levels[0].fd = open(map_.root[d].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    tr.levels[0].devKnown = false;
    if (tr.levels[0].fd < 0) return hostErrno_ = errno, kHostFailure;
  }
  for (++i; i <= count; ++i) {
    // O_PATH: entering needs search permission on the parent alone, as a
    // lookup by name does.
    Trail::Level& level = tr.levels[i];
    level.fd = openat(tr.levels[i - 1].fd, level.host.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    level.devKnown = false;
    if (level.fd < 0) {
      int err = errno;
      if (err == ELOOP || err == ENOTDIR || (err == ENOENT && rootReady(d))) {
        cache_.drop(tr.path.substr(0, tr.levels[i - 1].end));  // its listing told of a directory that is not there
        return dosPathNotFound;
      }
      return hostErrno_ = err, kHostFailure;
    }
  }
  *fd = tr.levels[count].fd;
  return dosOk;
}

int PosixPlatform::resolveTarget(const DosPath& path, Target* t) {
  if (path.names.empty()) {
    t->isRoot = true;
    t->dir = map_.root[path.drive];
    t->host = t->dir;
    t->type = DT_DIR;
    return dosOk;
  }
  const size_t level = path.names.size() - 1;
  int r = resolveDirs(path, level, &t->dir, &t->dirHost);
  if (r) return r;
  if (!toDosName(path.names.back(), t->dos, true)) return dosFileNotFound;
  // The trail holds the listing of the directory a walk stands in, also
  // while the cache keeps none: an entry of it (a walk asks for every
  // subdirectory it meets) then costs no read of the directory again.
  std::shared_ptr<DirListing> l;
  Trail& tr = trail_[path.drive];
  if (trailHolds(path.drive, level, t->dir, cache_.epoch()) && tr.trusted(level, monotonicNanos()))
    l = tr.levels[level].listing;
  else
    l = listing(path.drive, t->dir, DirCache::Check::trust);
  if (!l) return hostErrno_ = errno, kHostFailure;
  t->index = l->find(t->dos);
  if (t->index < 0) {
    l = listing(path.drive, t->dir, DirCache::Check::now);
    if (!l) return hostErrno_ = errno, kHostFailure;
    t->index = l->find(t->dos);
  }
  if (t->index >= 0) {
    t->hostName = l->hostName(t->index);
    t->type = l->entries[t->index].type;
    t->host = join(t->dir, t->hostName);
  }
  return openTrail(path.drive, level, &t->fd);
}

bool PosixPlatform::trailHolds(int d, size_t level, const std::string& dir, uint64_t before) const {
  const Trail& tr = trail_[d];
  return tr.epoch == before && level < tr.levels.size() && tr.levels[level].end == dir.size() &&
         tr.path.compare(0, dir.size(), dir) == 0;
}

void PosixPlatform::keepEdited(int d, size_t level, const std::string& dir, uint64_t before) {
  Trail& tr = trail_[d];
  if (!trailHolds(d, level, dir, before)) return;  // the trail was out of date already, or leads elsewhere
  std::shared_ptr<DirListing> edited = cache_.peek(dir);
  if (!edited) return;  // not kept: the trail's own copy is as current as the cache was
  tr.levels[level].listing = std::move(edited);
  tr.epoch = cache_.epoch();
}

void PosixPlatform::keepTrail(int d, size_t level, const Target& t, uint64_t before) {
  Trail& tr = trail_[d];
  // Not kept in the cache: the trail's own copy still holds the entry.
  if (!trailHolds(d, level, t.dir, before) || !cache_.peek(t.dir)) return;
  if (level + 1 < tr.levels.size() && tr.levels[level + 1].host == t.hostName) {
    // The removed directory's descriptor (and any below it) goes to the
    // closer: the kernel frees the directory when it is closed, which the
    // next removal need not wait for.
    for (size_t i = level + 1; i < tr.levels.size(); ++i) {
      closer_.closeSoon(tr.levels[i].fd);
      tr.levels[i].fd = -1;
    }
    tr.truncate(level);
  }
  keepEdited(d, level, t.dir, before);
}

bool PosixPlatform::changeOnTrail(const char* text) {
  // PathBuf moves from the root one name at a time: "\", then single names.
  // When the trail already holds the step, it costs no lookup and no copy.
  Cwd& cwd = cwd_[current_];
  Trail& tr = trail_[current_];
  if (cwd.trailVersion != tr.version || tr.epoch != cache_.epoch()) return false;
  const size_t depth = cwd.dos.size();
  const int64_t now = monotonicNanos();
  if (text[0] == '\\' && text[1] == 0) {
    if (!tr.trusted(0, now)) return false;
    cwd.dos.clear();
    cwd.host.clear();
    return true;
  }
  if (text[0] == '.' && text[1] == '.' && text[2] == 0) {
    // Back up one level (a walk leaving a directory): the trail holds it.
    if (depth == 0 || !tr.trusted(depth - 1, now)) return false;
    cwd.dos.pop_back();
    cwd.host.pop_back();
    return true;
  }
  if (depth + 1 > kMaxDepth) return false;
  if (!tr.trusted(depth, now)) return false;
  // Most steps repeat the trail's own (canonical) name: nothing to convert.
  const bool same = depth < tr.depth() && std::strcmp(tr.levels[depth + 1].dos.c_str(), text) == 0;
  // A walk's names come from the listing, exact DOS names as they stand.
  char dos[13];
  bool exact = false;
  const size_t length = same ? 0 : measureName(text, &exact);
  if (!same && exact)
    std::memcpy(dos, text, length + 1);
  else if (!same && (std::strpbrk(text, "\\/:") || !toDosName(text, dos, true)))
    return false;
  long e = -1;  // the subdirectory in this directory's listing, once looked up
  if (!same && depth < tr.depth() && tr.levels[depth + 1].dos != dos) {
    // The trail goes on into a sibling (the walk came back up from it): the
    // levels below this directory give way, as resolveDirs would drop them.
    const DirListing& l = *tr.levels[depth].listing;
    e = l.find(dos);
    if (e < 0 || l.entries[e].type != DT_DIR) return false;
    tr.truncate(depth);
    cwd.trailVersion = tr.version;
  }
  if (!same && depth == tr.depth()) {
    // The trail ends here and this directory's listing is known (it was just
    // searched): a subdirectory found in it extends the trail.
    const DirListing& l = *tr.levels[depth].listing;
    if (e < 0) e = l.find(dos);
    if (e < 0 || l.entries[e].type != DT_DIR) return false;  // the slow path decides
    tr.push(dos, l.hostName(e));
  }
  const Trail::Level& next = tr.levels[depth + 1];
  if (!same && next.dos != dos) return false;
  if (dosLength(cwd.dos) + 1 + next.dos.size() > kMaxPath) return false;
  cwd.dos.push_back(next.dos);
  cwd.host.push_back(next.host);
  return true;
}

std::vector<std::string> PosixPlatform::dosNamesBelow(int d, const std::string& rest, DirCache::Check check,
                                                      std::vector<std::string>* hostNames) {
  std::vector<std::string> dos;
  std::string host = map_.root[d];
  size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && rest[at] == '/') ++at;
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    if (end == at) break;
    std::string name = rest.substr(at, end - at);
    at = end;
    std::shared_ptr<DirListing> l = listing(d, host, check);
    if (!l) break;
    long found = -1;
    for (size_t i = 0; i < l->entries.size() && found < 0; ++i)
      if (l->entries[i].type == DT_DIR && l->hostName(i) == name) found = static_cast<long>(i);
    if (found < 0) break;
    dos.push_back(l->entries[found].dos);
    if (dos.size() > kMaxDepth || dosLength(dos) > kMaxPath) {
      dos.pop_back();
      break;
    }
    hostNames->push_back(name);
    host = join(host, name);
  }
  return dos;
}

}  // namespace posix_platform
