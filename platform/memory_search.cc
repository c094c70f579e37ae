// Searches of the in-memory platform: each one a table entry named by the
// find data's reserved bytes, its hits taken when it begins.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/memory_platform.h"
#include "platform/memory_state.h"

namespace memory_platform {

// Returned by value so that a call can stand inside an fcbMatch expression: the temporary array
// lives until that comparison is done.
Fcb fcbName(const char* name) {
  Fcb f;
  fcbForm(name, f.data());
  return f;
}

// False means that the text is no valid pattern, which findFirst reports differently from a
// pattern without matches. The two dot names are taken out first because they are matched as
// names, not split at the dot.
bool patternOf(std::string_view part, Fcb* out) {
  if (part == "." || part == "..") {
    *out = fcbName(std::string(part).c_str());
    return true;
  }
  return fcbPattern(part, out->data());
}

}  // namespace memory_platform

using namespace memory_platform;

// The record holds four 4-byte parts: the magic, the slot, the slot's generation and the position
// of the next hit. They are copied with memcpy, as the reserved bytes need not be aligned. On
// nullptr the two outputs may be unset, so callers test the result first. The pointer lasts only
// until searches grows.
Search* MemoryPlatform::State::searchOf(const FindData* data, uint32_t* slot, uint32_t* position) {
  if (std::memcmp(data->reserved, kSearchMagic, 4) != 0) return nullptr;
  uint32_t gen;
  std::memcpy(slot, data->reserved + 4, 4);
  std::memcpy(&gen, data->reserved + 8, 4);
  std::memcpy(position, data->reserved + 12, 4);
  // The record belongs to the caller and may hold anything, so the slot is checked before it is
  // used as an index.
  if (*slot >= searches.size()) return nullptr;
  Search& s = searches[*slot];
  // A slot is reused, and the generation tells its users apart: a copy of a record made at
  // generation 0 is refused once release has raised the slot to 1, even if a new search is live
  // there.
  if (!s.live || s.generation != gen) return nullptr;
  return &s;
}

// The slot must be that of a live search, as searchOf returned it; a second release would put it
// on the free list twice.
void MemoryPlatform::State::release(FindData* data, uint32_t slot) {
  Search& s = searches[slot];
  s.live = false;
  // Assigning an empty vector gives the memory back, where clear() would keep it for as long as
  // the slot exists.
  s.hits = std::vector<Hit>();
  ++s.generation;
  freeSearches.push_back(slot);
  --liveSearches;
  // With the magic gone, closing or continuing this record again does nothing.
  std::memset(data->reserved, 0, sizeof data->reserved);
}

// Shows hit `position`, which must exist, and stores position + 1. After the first hit the record
// therefore holds 1, and findDetail and findHostName subtract 1 to get back to the hit shown.
void MemoryPlatform::State::fill(FindData* data, uint32_t slot, uint32_t position) {
  Search& s = searches[slot];
  const Hit& h = s.hits[position];
  std::memcpy(data->reserved, kSearchMagic, 4);
  std::memcpy(data->reserved + 4, &slot, 4);
  std::memcpy(data->reserved + 8, &s.generation, 4);
  uint32_t next = position + 1;
  std::memcpy(data->reserved + 12, &next, 4);
  data->attribute = h.attr;
  // Zeros stand for details not fetched yet; findDetail supplies them.
  const bool bare = s.typesOnly || (s.filesOnly && (h.attr & attrDirectory));
  data->time = bare ? 0 : h.time;
  data->date = bare ? 0 : h.date;
  data->size = bare ? 0 : h.size;
  // The name has at most 12 characters in a zeroed array, so its NUL is copied with it.
  std::memcpy(data->name, h.name, sizeof data->name);
}

// --- Searches -----------------------------------------------------------------

int MemoryPlatform::findFirst(const char* pattern, uint8_t attributes, FindData* data, FindDetail detail) {
  uint32_t oldSlot, oldPos;
  // An old search in the same record is ended before the memset, which would wipe its slot number
  // and leave it open for good.
  if (s_->searchOf(data, &oldSlot, &oldPos)) s_->release(data, oldSlot);
  // When the call fails later, the zeroed record names no search, and findNext answers
  // dosNoMoreFiles.
  std::memset(data, 0, sizeof *data);
  std::string_view text = pattern ? pattern : "";
  std::string_view rest;
  Drive* d = s_->driveOf(text, &rest);
  if (!d) return dosPathNotFound;
  if (int e = s_->touch(*d, false, areaDirectory)) return e;
  // Example: "\DOS\*.COM" is cut at 4 into "\DOS\" and "*.COM". The separator stays with the
  // directory, so that "\*.*" gives "\" for the root and not an empty part, which means the
  // current directory.
  size_t cut = rest.find_last_of("\\/");
  std::string_view dirPart = cut == std::string_view::npos ? std::string_view() : rest.substr(0, cut + 1);
  std::string_view namePart = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
  Node* dir = d->cwd;
  std::string unused;
  if (!dirPart.empty() && s_->walk(*d, dirPart, false, &dir, &unused) != 0) return dosPathNotFound;
  if (dir->denied) return dosAccessDenied;
  s_->log("list", s_->pathOf(*d, dir));
  Fcb pat;
  // Checked after the journal entry, so a search with an invalid pattern still counts as a
  // listing.
  if (!patternOf(namePart, &pat)) return dosFileNotFound;
  return s_->beginSearch(d, dir, pat, attributes, detail, data);
}

// Takes the whole listing at once, so later changes to the directory do not disturb the search.
// The callers have touched the drive, checked `denied` and cleared the record. A slot is taken
// only when there is a hit.
int MemoryPlatform::State::beginSearch(Drive* d, Node* dir, const Fcb& pat, uint8_t attributes, FindDetail detail,
                                       FindData* data) {
  State* s_ = this;

  std::vector<Hit> hits;
  bool typesOnly = detail == FindDetail::typesOnly || detail == FindDetail::directories;
  auto add = [&](const std::string& name, const Node& n, uint8_t attr) {
    Hit h{};
    // Cut to 12 characters, as the 13th byte is for the NUL.
    std::memcpy(h.name, name.c_str(), std::min<size_t>(name.size(), 12));
    h.attr = attr;
    h.time = n.time;
    h.date = n.date;
    h.size = n.isDir() ? 0 : n.size;
    // ".", ".." and the label borrow the node of the directory or the root, whose host name is not
    // theirs.
    if (&n != dir && &n != &d->root) h.host = n.host;
    hits.push_back(h);
  };
  // The label is found only when the mask is exactly this bit; together with other bits the search
  // is an ordinary one.
  if (attributes == attrVolumeLabel) {
    if (dir == &d->root && d->hasLabel) {
      // A dot after the eighth character makes the label fill both fields of the FCB form:
      // LONGLABEL12 becomes LONGLABE.L12.
      std::string l = d->label.size() > 8 ? d->label.substr(0, 8) + "." + d->label.substr(8) : d->label;
      if (fcbMatch(pat.data(), fcbName(l.c_str()).data())) add(l, d->root, attrVolumeLabel);
    }
  } else {
    // A root has no parent and so no dot entries. Both take their attribute and date from the
    // directory itself, ".." too.
    if (dir->parent && (attributes & attrDirectory)) {
      if (fcbMatch(pat.data(), fcbName(".").data())) add(".", *dir, dir->attr);
      if (fcbMatch(pat.data(), fcbName("..").data())) add("..", *dir, dir->attr);
    }
    for (const auto& c : dir->children) {
      if (!attributesAllow(c->attr, attributes)) continue;
      if (fcbMatch(pat.data(), fcbName(c->name.c_str()).data())) add(c->name, *c, c->attr);
    }
  }
  // No slot is in use yet, so an empty result needs no closing.
  if (hits.empty()) return dosNoMoreFiles;
  uint32_t slot;
  if (!s_->freeSearches.empty()) {
    slot = s_->freeSearches.back();
    s_->freeSearches.pop_back();
  } else {
    slot = static_cast<uint32_t>(s_->searches.size());
    s_->searches.emplace_back();
  }
  // The reference is taken only after emplace_back, which may move the elements.
  Search& s = s_->searches[slot];
  s.live = true;
  s.typesOnly = typesOnly;
  s.filesOnly = detail == FindDetail::files;
  s.directoriesOnly = detail == FindDetail::directories;
  s.dir = s_->pathOf(*d, dir);
  s.hits = std::move(hits);
  s.stamp = s_->stampOf(*d, dir);
  ++s_->liveSearches;
  s_->fill(data, slot, 0);
  return 0;
}

// The end of the list releases the search, so a loop that runs to the end needs no findClose. This
// also ends copies of the record, as the generation changes.
int MemoryPlatform::findNext(FindData* data) {
  uint32_t slot, position;
  Search* s = s_->searchOf(data, &slot, &position);
  if (!s) return dosNoMoreFiles;
  while (s->directoriesOnly && position < s->hits.size() && !(s->hits[position].attr & attrDirectory)) ++position;
  if (position >= s->hits.size()) {
    s_->release(data, slot);
    return dosNoMoreFiles;
  }
  s_->fill(data, slot, position);
  return 0;
}

int MemoryPlatform::findDetail(FindData* data) {
  uint32_t slot, next;
  Search* s = s_->searchOf(data, &slot, &next);
  // 0 is ruled out before 1 is subtracted, since the unsigned result would wrap.
  if (!s || next == 0 || next > s->hits.size()) return dosNoMoreFiles;
  const Hit& h = s->hits[next - 1];
  std::string path = s->dir;
  // A root's path already ends in a separator, and a second one would spoil the journal entry.
  if (path.empty() || path.back() != '\\') path += '\\';
  s_->log("detail", path + h.name);
  data->time = h.time;
  data->date = h.date;
  data->size = h.size;
  return 0;
}

// Falls back on the DOS name when the search is over or the host's name is the same. Otherwise the
// pointer leads into the search's hits and is good only until the search ends.
const char* MemoryPlatform::findHostName(const FindData* data) {
  uint32_t slot, next;
  Search* s = s_->searchOf(const_cast<FindData*>(data), &slot, &next);
  if (!s || next == 0 || next > s->hits.size() || s->hits[next - 1].host.empty()) return data->name;
  return s->hits[next - 1].host.c_str();
}

// The names are compared exactly, case included, and a null host counts as "". Files of that name
// are passed over.
int MemoryPlatform::State::childDirectory(int parent, const char* host, Drive** d, Node** out) {
  Node* dir = dirHandle(parent, d);
  if (!dir) return dosPathNotFound;
  if (int e = touch(**d, false, areaDirectory)) return e;
  if (dir->denied) return dosAccessDenied;
  for (const auto& c : dir->children)
    if ((c->host.empty() ? c->name : c->host) == (host ? host : "") && c->isDir()) return *out = c.get(), dosOk;
  return dosPathNotFound;
}

int MemoryPlatform::openDirectory(const char* path, DirStamp* stamp, int* handle) {
  *handle = -1;
  Drive* d = nullptr;
  Node* dir = nullptr;
  // On failure the handle is already -1 and the stamp is left untouched.
  if (int e = s_->locateDirectory(path, &d, &dir)) return e;
  *stamp = s_->stampOf(*d, dir);
  *handle = s_->newDirHandle(d, dir);
  return dosOk;
}

int MemoryPlatform::openChild(int parent, const char* hostName, DirStamp* stamp, int* handle) {
  *handle = -1;
  Drive* d = nullptr;
  Node* c = nullptr;
  if (int e = s_->childDirectory(parent, hostName, &d, &c)) return e;
  // The stamp is optional here, while openDirectory always writes one.
  if (stamp) *stamp = s_->stampOf(*d, c);
  *handle = s_->newDirHandle(d, c);
  return dosOk;
}

// Reads the stamp without taking a handle, so there is nothing to close.
int MemoryPlatform::childStamp(int parent, const char* hostName, DirStamp* out) {
  Drive* d = nullptr;
  Node* c = nullptr;
  if (int e = s_->childDirectory(parent, hostName, &d, &c)) return e;
  *out = s_->stampOf(*d, c);
  return dosOk;
}

// Works like findFirst, but the directory comes from the handle, so no path is walked.
int MemoryPlatform::findFirstIn(int handle, uint8_t attributes, FindData* data, FindDetail detail) {
  uint32_t oldSlot, oldPos;
  if (s_->searchOf(data, &oldSlot, &oldPos)) s_->release(data, oldSlot);
  std::memset(data, 0, sizeof *data);
  Drive* d = nullptr;
  Node* dir = s_->dirHandle(handle, &d);
  if (!dir) return dosPathNotFound;
  if (int e = s_->touch(*d, false, areaDirectory)) return e;
  if (dir->denied) return dosAccessDenied;
  s_->log("list", s_->pathOf(*d, dir));
  Fcb pat;
  // The result can be ignored because this pattern is valid.
  patternOf("*.*", &pat);
  return s_->beginSearch(d, dir, pat, attributes, detail, data);
}

// Only the node is cleared, so other handles keep their numbers and newDirHandle can give this one
// out again. A handle out of range or already closed is ignored.
void MemoryPlatform::closeDirectory(int handle) {
  if (handle >= 0 && static_cast<size_t>(handle) < s_->dirHandles.size()) s_->dirHandles[handle].second = nullptr;
}

// This is the stamp from the start of the search, not the directory's present one.
int MemoryPlatform::findStamp(const FindData* data, DirStamp* out) {
  uint32_t slot, next;
  Search* s = s_->searchOf(data, &slot, &next);
  if (!s) return dosNoMoreFiles;
  *out = s->stamp;
  return dosOk;
}

void MemoryPlatform::findClose(FindData* data) {
  uint32_t slot, position;
  if (s_->searchOf(data, &slot, &position)) s_->release(data, slot);
}

bool MemoryPlatform::anyFileExists(uint8_t attributes) {
  Drive* d = s_->drive(s_->current);
  // A fault gives the same answer as a directory without files.
  if (!d || s_->touch(*d, false, areaDirectory)) return false;
  s_->log("list", s_->pathOf(*d, d->cwd));
  for (const auto& c : d->cwd->children) {
    if (!c->isDir() && attributesAllow(c->attr, attributes)) return true;
  }
  return false;
}

int MemoryPlatform::deleteAllFiles(uint8_t attributes) {
  Drive* d = s_->drive(s_->current);
  if (!d || s_->touch(*d, true, areaDirectory)) return 0xFF;
  Node* dir = d->cwd;
  // The files are collected first, as destroying one takes it out of the list being walked.
  std::vector<Node*> doomed;
  for (const auto& c : dir->children) {
    if (c->isDir() || !attributesAllow(c->attr, attributes)) continue;
    if ((c->attr & attrReadOnly) || c->resist) continue;
    doomed.push_back(c.get());
  }
  for (Node* n : doomed) {
    // Logged before destroy, which ends the life of the name.
    s_->log("delete", s_->childPath(*d, dir, n->name));
    s_->destroy(n);
  }
  // The pointers are stale by now; only whether there were any is asked.
  return doomed.empty() ? 0xFF : 0;
}
