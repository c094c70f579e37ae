// The tree file: one text line per node in array order after a few comment
// lines. The exact bytes are described in doc/tree-file.md.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "foundation/critical_error.h"
#include "foundation/drive_list.h"
#include "foundation/path_buf.h"
#include "foundation/wildcard.h"
#include "platform/dos_limits.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "tree/dir_tree.h"
#include "tree/node_fields.h"
#include "tree/node_line.h"
#include "walk/dir_walker.h"

namespace {

constexpr unsigned char kEndOfFile = 0x1A;

constexpr char kHeader[] = "% KIV Directory Tree 1.03\n%\n";
constexpr char kVolume[] = "% Volume-Id: ";

// CRC-16/X-25: reflected polynomial 0x8408, start 0xFFFF, result complemented.
struct Crc16 {
  uint16_t value = 0xFFFF;
  void feed(const void* data, size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t k = 0; k < n; ++k) {
      value ^= p[k];
      for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? static_cast<uint16_t>(value >> 1 ^ 0x8408) : value >> 1;
    }
  }
  void feed16(uint16_t v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    feed(b, 2);
  }
  void feed32(uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    feed(b, 4);
  }
  // Complemented and with its two bytes exchanged, as the file name shows it.
  unsigned swapped() const {
    uint16_t v = static_cast<uint16_t>(~value);
    return static_cast<unsigned>((v & 0xFF) << 8 | v >> 8);
  }
};

// The file's path: the directory (a "\" added unless it ends with "\" or
// ":") and the name. False when it has no name or exceeds 259 characters.
bool treeFilePath(const char* directory, const char* name, char* out) {
  if (!name || !*name) return false;
  size_t d = directory ? std::strlen(directory) : 0;
  bool slash = d && directory[d - 1] != '\\' && directory[d - 1] != ':';
  size_t total = d + (slash ? 1 : 0) + std::strlen(name);
  if (total > kMaxPath) return false;
  if (d) std::memcpy(out, directory, d);
  if (slash) out[d++] = '\\';
  std::strcpy(out + d, name);
  return true;
}

// Buffered writes to one open file; remembers whether any write fell short.
struct Writer {
  explicit Writer(int h) : handle(h) {}
  int handle;
  bool ok = true;
  size_t used = 0;
  char buffer[8192];

  void flush() {
    if (used && ok && platform().writeFile(handle, buffer, used) != static_cast<long>(used)) ok = false;
    used = 0;
  }
  void put(const char* s, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      if (used == sizeof buffer) flush();
      buffer[used++] = s[k];
    }
  }
  void put(const char* s) { put(s, std::strlen(s)); }
};

// A name for the temporary file beside the tree file: "~" and seven hex
// digits, ".KIV". It matches "*.KIV", so the unique-name check values never
// see it, and it can never be a tree file's own name (those are "DIRTREE?"
// or hex digits only). The digits mix a clock reading with addresses that
// address-space randomisation makes differ between processes, so two
// processes saving at the same time write different files.
void temporaryName(char* out) {
  static unsigned sequence;
  int local = 0;
  uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  x ^= reinterpret_cast<uintptr_t>(&local) * 0x9E3779B97F4A7C15ull;
  x ^= reinterpret_cast<uintptr_t>(&sequence) << 17;
  x += ++sequence;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  std::snprintf(out, 13, "~%07X.KIV", static_cast<unsigned>(x & 0xFFFFFFF));
}

// A save's temporary file, from before it is made until it has replaced
// the old file or been deleted: a signal that ends the process meanwhile
// removes it.
class TemporaryGuard {
 public:
  explicit TemporaryGuard(const char* path) { platform().guardTemporary(path); }
  ~TemporaryGuard() { platform().guardTemporary(nullptr); }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;
};

// Seconds since 1 Jan 1980 of a DOS date and time (local time, as stamped).
int64_t dosSeconds(uint16_t date, uint16_t time) {
  int y = 1980 + (date >> 9), m = (date >> 5) & 15, d = date & 31;
  // Days from the civil date (proleptic Gregorian), counted from 1 Mar 0000.
  y -= m <= 2;
  int era = y / 400, yoe = y - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t days = static_cast<int64_t>(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
}

// Temporaries that a save killed on its way left behind: names of
// temporaryName's pattern in the directory, stamped more than kStaleSeconds
// before `now`, the stamp of the file just written there (the disk's own
// clock, so a host clock that differs does not matter). A save running at the
// same time in another process is younger and stays. Read-only ones stay, as
// DOS cannot delete them.
constexpr int64_t kStaleSeconds = 5 * 60;

void removeStaleTemporaries(const char* directory, int64_t now) {
  char pattern[kMaxPath + 1], path[kMaxPath + 1];
  if (!treeFilePath(directory, "~???????.KIV", pattern)) return;
  char stale[16][13];
  int n = 0;
  FindData data{};
  for (int r = platform().findFirst(pattern, attrHidden | attrSystem, &data); r == dosOk && n < 16;
       r = platform().findNext(&data)) {
    if (!isSaveTemporaryName(data.name) || (data.attribute & (attrReadOnly | attrDirectory))) continue;
    if (now - dosSeconds(data.date, data.time) > kStaleSeconds) std::memcpy(stale[n++], data.name, 13);
  }
  platform().findClose(&data);
  for (int k = 0; k < n; ++k)
    if (treeFilePath(directory, stale[k], path)) platform().deleteFile(path);
}

// Reads the file of `handle` to its end (or a Ctrl-Z) and hands every line
// that is not a comment to take(text, length), without its line end; false
// when take refuses a line or on a read error. Lines are handed on where
// they lie in the chunk; only one that runs across the end of a chunk is
// gathered. The name comes from the first 79 characters of a line (it ends
// long before), the fields (node_fields.h) from its first kLineMax; the rest
// of a longer line is dropped, never taken as a line of its own.
template <class Take>
bool readNodeLines(int handle, Take&& take) {
  unsigned char chunk[65536];
  unsigned char line[node_fields::kLineMax + 1];
  size_t kept = 0;  // characters of a line gathered from earlier chunks
  auto takeLine = [&](const unsigned char* text, size_t length) {
    if (length && text[length - 1] == '\r') --length;
    if (length && text[0] == '%') return true;
    return take(text, length);
  };
  auto gather = [&](const unsigned char* text, size_t n) {
    if (n > node_fields::kLineMax - kept) n = node_fields::kLineMax - kept;
    std::memcpy(line + kept, text, n);
    kept += n;
  };
  bool ok = true, ended = false;
  while (ok && !ended) {
    long got = platform().readFile(handle, chunk, sizeof chunk);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    const unsigned char* end = chunk + got;
    if (auto* stop = static_cast<const unsigned char*>(std::memchr(chunk, kEndOfFile, static_cast<size_t>(got)))) {
      end = stop;  // DOS text files may end with Ctrl-Z
      ended = true;
    }
    const unsigned char* p = chunk;
    while (ok && p < end) {
      auto* lineEnd = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!lineEnd) {
        gather(p, static_cast<size_t>(end - p));
        break;
      }
      size_t n = static_cast<size_t>(lineEnd - p);
      if (kept == 0) {
        ok = takeLine(p, n < node_fields::kLineMax ? n : node_fields::kLineMax);
      } else {
        gather(p, n);
        ok = takeLine(line, kept);
        kept = 0;
      }
      p = lineEnd + 1;
    }
  }
  if (ok && kept) ok = takeLine(line, kept);  // a last line without its line end
  return ok;
}

// The stamp file beside the tree file (doc/tree-file.md): its header line,
// then 16 bytes per record, lowest byte first. Written as the tree file is,
// through a temporary file. Stamps are a help, never needed: a failure
// leaves whatever stamp file was there, whose records check themselves.
bool saveStampFile(DirTree* tree, char letter, const char* directory) {
  if (!tree->stamps) return true;
  char path[kMaxPath + 1], temporary[kMaxPath + 1], tempName[16];
  temporaryName(tempName);
  const char* name = DirTree::stampFileName(tree->infoFileName(letter));
  DiskSection section;
  bool ok = *name && treeFilePath(directory, name, path) && treeFilePath(directory, tempName, temporary);
  if (!ok) return false;
  TemporaryGuard guard(temporary);
  int handle = platform().openFile(temporary, FileMode::write);
  if (handle < 0) return false;
  Writer out(handle);
  out.put("% KIV Directory Stamps 1\n");
  for (uint32_t i = 0; i < tree->stampCount; ++i) {
    char bytes[16];
    for (int b = 0; b < 8; ++b) {
      bytes[b] = static_cast<char>(tree->stamps[i].pathKey >> (8 * b));
      bytes[8 + b] = static_cast<char>(tree->stamps[i].check >> (8 * b));
    }
    out.put(bytes, sizeof bytes);
  }
  out.flush();
  ok = out.ok;
  if (platform().closeFile(handle) != 0) ok = false;
  if (ok && platform().replaceFile(temporary, path) != 0) ok = false;
  if (!ok) platform().deleteFile(temporary);
  if (ok) tree->stampsChanged = 0;
  return ok;
}

}  // namespace

const char* DirTree::infoFileName(char letter) {
  static char name[16];
  letter = dosUpper(letter);
  if (sharedFileName) {
    std::snprintf(name, sizeof name, "DIRTREE%c.KIV", letter);
    return name;
  }
  name[0] = 0;
  char root[4] = {0, ':', '\\', 0};
  const char* base = basePath;
  if (!base) {
    root[0] = driveLetter ? dosUpper(driveLetter) : letter;
    base = root;
  }
  int drive = dosUpper(base[0]) - 'A' + 1;
  if (drive < 1 || drive > 26) return name;

  DiskSection section;
  PathBufPtr remembered = makePathBuf();
  DirWalkerPtr walker = remembered ? makeDirWalker() : nullptr;
  bool ok = walker && remembered->readCurrent(drive);
  Crc16 a, b;
  if (ok) {
    walker->listFiles = true;
    walker->reportDirs = true;
    walker->reportDirsAfter = true;
    walker->recurse = false;
    walker->setSort(0);
    ok = walker->start(base);
    while (ok && walker->next()) {
      const DirEntry* e = walker->current();
      char upperName[sizeof e->name];
      size_t n = strnlen(e->name, sizeof e->name - 1);
      for (size_t k = 0; k < n; ++k) upperName[k] = dosUpper(e->name[k]);
      upperName[n] = 0;
      if (matchWildcard(upperName, "*.KIV")) continue;
      a.feed16(e->time);
      a.feed16(e->date);
      a.feed32(e->size);
      b.feed(upperName, n);
    }
    remembered->change(false);
  }
  walker.reset();
  remembered.reset();
  section.leave();
  // A base directory that cannot be listed has no name: it must not share
  // the name of an empty disk.
  if (ok) std::snprintf(name, sizeof name, "%X%X.KIV", a.swapped(), b.swapped());
  return name;
}

// Written to a temporary file in the same directory, which then replaces
// the old file, so a failed save (full disk, write error) keeps the old file
// and `modified`. False when anything on the way fails. A tree without nodes
// (left by a failed read) is never written: it would replace a file that may
// only have failed to read this once.
bool DirTree::save(char letter, const char* directory) {
  if (count() == 0 || (!modified && !stampsChanged)) return true;
  if (!modified) {
    saveStampFile(this, letter, directory);
    return true;
  }
  DiskSection section;
  char path[kMaxPath + 1], temporary[kMaxPath + 1], tempName[16];
  temporaryName(tempName);
  if (!treeFilePath(directory, infoFileName(letter), path) || !treeFilePath(directory, tempName, temporary))
    return false;
  std::optional<TemporaryGuard> guard(std::in_place, temporary);
  int handle = platform().openFile(temporary, FileMode::write);
  if (handle < 0) return false;
  Writer out(handle);
  out.put(kHeader);
  const char* label = volumeLabel(dosUpper(letter));
  if (label && *label) {
    out.put(kVolume);
    out.put(label);
    out.put("\n%\n");
  }
  int n = count();
  for (int i = 0; i < n; ++i) {
    const DirNode* x = node(i);
    unsigned char kind = x->firstChild()  ? (x->lastChild() ? node_line::kindOnly : node_line::kindFirst)
                         : x->lastChild() ? node_line::kindLast
                                          : node_line::kindMiddle;
    char head[2] = {static_cast<char>(kind), static_cast<char>('0' + x->depth())};
    out.put(head, 2);
    out.put(x->name, strnlen(x->name, sizeof x->name - 1));
    if (x->host) {
      const char* host = hostNameOf(i);
      char escaped[4 * kHostName + 8];
      out.put(" h=", 3);
      out.put(escaped, node_fields::escape(host, strnlen(host, kHostName), escaped));
    }
    out.put("\n", 1);
  }
  out.flush();
  bool ok = out.ok;
  if (platform().closeFile(handle) != 0) ok = false;
  FindData written{};
  bool stamped = ok && platform().findFirst(temporary, attrHidden | attrSystem, &written) == dosOk;
  if (stamped) platform().findClose(&written);
  if (ok && platform().replaceFile(temporary, path) != 0) ok = false;
  if (!ok) platform().deleteFile(temporary);
  guard.reset();  // the stamp file has a temporary file of its own
  if (ok) modified = 0;
  if (stamped && ok) removeStaleTemporaries(directory, dosSeconds(written.date, written.time));
  if (ok && stampsChanged) saveStampFile(this, letter, directory);
  return ok;
}

// Outcomes beyond the plain format: a Ctrl-Z ends the file as in DOS text
// mode; a line longer than 79 characters is read as its first 79 (the rest
// is dropped, never taken as a line of its own); a name longer than 12
// characters is cut; a depth above 34, a line without a depth character, a
// read error, more nodes than the array holds and a file without any node
// line make the read fail with an empty array, so that callers scan the
// drive instead of working on a tree without root.
int DirTree::openForReading(char letter, const char* directory) {
  char path[kMaxPath + 1];
  return treeFilePath(directory, infoFileName(letter), path) ? platform().openFile(path, FileMode::read) : -1;
}

bool DirTree::load(char letter, const char* directory) {
  if (!nodes) return false;
  DiskSection section;
  int handle = openForReading(letter, directory);
  if (handle < 0) return false;
  nodes->clear();
  clearHostNames();
  clearNameWidths();
  cachedLine = -1;
  std::free(stamps);
  stamps = nullptr;
  stampCount = 0;
  stampsChanged = 0;

  bool any = false;
  bool ok = readNodeLines(handle, [&](const unsigned char* text, size_t length) {
    // Parsed in its place at the end of the array; a line that is no node
    // line fails the whole read, which empties the array.
    if (nodes->count >= nodes->capacity()) return false;
    auto* x = static_cast<DirNode*>(nodes->element(nodes->count));
    size_t width;
    if (!x || !node_line::parse(text, length, x, &width)) return false;
    if (nameWidth[x->depth()] < width) nameWidth[x->depth()] = static_cast<uint16_t>(width);
    any = true;
    // The host name is decoded straight into the tree's text.
    if (length > width + 2 && reserveHostText(kHostName + 1) &&
        node_line::hostName(text, length, width, hostText + hostUsed) &&
        std::strcmp(hostText + hostUsed, x->name) != 0) {
      x->host = hostUsed + 1;
      hostUsed += static_cast<uint32_t>(std::strlen(hostText + hostUsed) + 1);
    }
    return true;
  });
  platform().closeFile(handle);
  if (!ok || !any) {
    nodes->clear();
    lineCount = 0;
    return false;
  }
  layoutColumns();
  layoutLines();
  driveLetter = dosUpper(letter);
  modified = 0;
  return true;
}
