// Change stamps: what a scan saw of each directory, so that a refresh reads
// again only the directories that changed. The stamp file's bytes are
// described in doc/tree-file.md.
//
// A record holds, per directory, a hash of its path and a check value: a
// hash of its stamp (Platform::changeStamp) together with the names (and
// host names) of its children as the tree held them when the stamp was
// taken. A refresh takes every stamp first, all at once, each inside its
// parent by the host names the tree holds, and then opens and reads only
// the directories that changed. It trusts
// a directory's children in the tree only when the check of its stamp now
// and of its children in the tree now equals the record, so a record never
// vouches for children that a hand-edited or older tree file, an edit of
// the tree or a stamp file of another tree gave it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_limits.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "tree/dir_tree.h"
#include "tree/stamp_records.h"

namespace stamp_records {

namespace {

constexpr char kStampHeader[] = "% KIV Directory Stamps 1\n";
constexpr size_t kStampHeaderLength = sizeof kStampHeader - 1;

constexpr uint64_t kPrime = 0x100000001B3ull;

uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

// FNV-1a over the name's bytes and one end mark no byte equals.
uint64_t feed(uint64_t h, const char* name) {
  for (const char* c = name; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * kPrime;
  return (h ^ 0x100) * kPrime;
}

uint64_t nonZero(uint64_t x) { return x ? x : 1; }

}  // namespace

uint64_t rootKey(const char* base) {
  uint64_t h = kOffset;
  for (const char* c = base; c && *c; ++c) h = (h ^ static_cast<unsigned char>(dosUpper(*c))) * kPrime;
  return nonZero(mix(h));
}

uint64_t childKey(uint64_t parent, const char* name) {
  return nonZero(mix(feed(parent ^ 0x9E3779B97F4A7C15ull, name)));
}

// What else decides a scan's children: the sort mode and the skip patterns.
uint64_t settingsOf(const DirTree* tree) {
  uint64_t h = (kOffset ^ tree->sortMode) * kPrime;
  return mix(feed(h, tree->skipPatterns ? tree->skipPatterns : ""));
}

namespace {

// What a stamp puts into its record's check (the children come after it);
// 0 for an unsettled stamp, which vouches for nothing.
uint64_t stampPart(const DirStamp& s, uint64_t settings) {
  if (s.modified == DirStamp::kUnsettled) return 0;
  uint64_t x = mix(static_cast<uint64_t>(s.modified) ^ settings);
  x = mix(s.inode ^ x);
  return mix(s.device ^ x);
}

uint64_t checkFrom(uint64_t children, uint64_t stampPart, bool settled) {
  return settled ? nonZero(mix(children ^ stampPart)) : 0;
}

}  // namespace

uint64_t checkOf(uint64_t children, const DirStamp& s, uint64_t settings) {
  return checkFrom(children, stampPart(s, settings), s.modified != DirStamp::kUnsettled);
}

bool joinPath(const char* directory, const char* name, char* out) {
  size_t d = std::strlen(directory), n = std::strlen(name);
  bool slash = d && directory[d - 1] != '\\' && directory[d - 1] != ':';
  if (d + slash + n > kMaxPath) return false;
  std::memcpy(out, directory, d);
  if (slash) out[d++] = '\\';
  std::memcpy(out + d, name, n + 1);
  return true;
}

// Reads the stamp file into a table; false (empty table) when there is none
// or it is damaged.
bool readStampFile(const char* path, StampTable* table) {
  int handle = platform().openFile(path, FileMode::read);
  if (handle < 0) return false;
  Grow<StampRecord> records;
  char header[kStampHeaderLength];
  bool ok = platform().readFile(handle, header, sizeof header) == static_cast<long>(sizeof header) &&
            std::memcmp(header, kStampHeader, sizeof header) == 0;
  unsigned char chunk[65536];
  size_t kept = 0;
  while (ok) {
    long got = platform().readFile(handle, chunk + kept, sizeof chunk - kept);
    if (got < 0) ok = false;
    if (got <= 0) break;
    size_t have = kept + static_cast<size_t>(got), k = 0;
    for (; k + 16 <= have && ok; k += 16) {
      StampRecord r{};
      for (int b = 7; b >= 0; --b) r.pathKey = r.pathKey << 8 | chunk[k + b];
      for (int b = 7; b >= 0; --b) r.check = r.check << 8 | chunk[k + 8 + b];
      ok = records.count < BlockArray::kMaxRecords && records.push(r);
    }
    kept = have - k;
    std::memmove(chunk, chunk + k, kept);
  }
  platform().closeFile(handle);
  if (!ok || kept) return false;
  if (!table->make(records.count)) return false;
  for (uint32_t i = 0; i < records.count; ++i) table->add(records.data[i]);
  return true;
}

// A directory's children as a record sees them: each name with its host
// name, so that a record never vouches for a host name the tree got
// elsewhere (a refresh finds the children by their host names).
uint64_t feedChild(uint64_t h, const DirTree* tree, const DirNode* x) {
  h = feed(h, x->name);
  return x->host ? feed(h ^ 0x5A, tree->hostText + x->host - 1) : h;
}

bool stampPath(const char* treeFileDirectory, const DirTree* tree, char letter, char* out) {
  const char* treeName = const_cast<DirTree*>(tree)->infoFileName(letter);
  const char* name = DirTree::stampFileName(treeName);
  return *name && joinPath(treeFileDirectory ? treeFileDirectory : "", name, out);
}

}  // namespace stamp_records

using namespace stamp_records;

namespace {

// The records of a tree from its nodes and the stamp each was seen with:
// `stamps` holds one DirStamp per node in array order, and the records go
// to `out`, which may be `stamps` itself. A node's stamp is read when the
// walk over the array reaches the node, and its record (smaller) written
// once its subtree is done, into room whose stamps were all read: record i
// ends at 16 (i + 1) bytes, and node j >= i is reached, its stamp at 24 j
// read.
void recordsInto(const DirTree* tree, const unsigned char* stamps, unsigned char* out, uint64_t settings) {
  static_assert(sizeof(StampRecord) <= sizeof(DirStamp));
  const int32_t n = tree->count();
  struct Open {
    int32_t index;
    int depth;
    uint64_t key, children, stamp;
    bool settled;
  } stack[70];
  int top = -1;
  auto put = [&](int32_t i, const StampRecord& r) { std::memcpy(out + sizeof r * i, &r, sizeof r); };
  auto close = [&](const Open& o) { put(o.index, {o.key, checkFrom(o.children, o.stamp, o.settled)}); };
  for (int32_t j = 0; j < n; ++j) {
    const DirNode* x = tree->node(j);
    while (top >= 0 && stack[top].depth >= x->depth()) close(stack[top--]);
    DirStamp s;
    std::memcpy(&s, stamps + sizeof s * j, sizeof s);
    uint64_t key = top < 0 ? rootKey(tree->basePath) : childKey(stack[top].key, x->name);
    if (top >= 0) stack[top].children = feedChild(stack[top].children, tree, x);
    if (top + 1 < static_cast<int>(sizeof stack / sizeof *stack)) {
      stack[++top] = {j, x->depth(), key, kOffset, stampPart(s, settings), s.modified != DirStamp::kUnsettled};
    } else {
      put(j, {key, 0});
    }
  }
  while (top >= 0) close(stack[top--]);
}

}  // namespace

const char* DirTree::stampFileName(const char* treeFileName) {
  static char name[16];
  name[0] = 0;
  size_t n = treeFileName ? std::strlen(treeFileName) : 0;
  if (n < 5 || n > 12 || std::strcmp(treeFileName + n - 4, ".KIV") != 0) return name;
  if (n == 12 && std::strncmp(treeFileName, "DIRTREE", 7) == 0) {
    std::snprintf(name, sizeof name, "DIRSTMP%c.KIV", treeFileName[7]);
    return name;
  }
  // A unique name: its hexadecimal digits 0-F become the letters G-V, which
  // no tree file's name and no temporary file's name holds.
  for (size_t k = 0; k + 4 < n; ++k) {
    const char c = treeFileName[k];
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) return name[0] = 0, name;
    name[k] = static_cast<char>('G' + v);
  }
  std::strcpy(name + n - 4, ".KIV");
  return name;
}

bool DirTree::hasStamps(char letter, const char* treeFileDirectory) {
  if (stamps) return true;
  char path[kMaxPath + 1];
  if (!stampPath(treeFileDirectory, this, letter, path)) return false;
  FindData data{};
  bool found = platform().findFirst(path, attrHidden | attrSystem, &data) == dosOk;
  platform().findClose(&data);
  return found;
}
bool DirTree::takeStamps(const DirStamp* seen) {
  std::free(stamps);
  stamps = nullptr;
  const size_t n = count() ? static_cast<size_t>(count()) : 1;
  if (seen) stamps = static_cast<StampRecord*>(std::malloc(n * sizeof(StampRecord)));
  if (stamps)
    recordsInto(this, reinterpret_cast<const unsigned char*>(seen), reinterpret_cast<unsigned char*>(stamps),
                settingsOf(this));
  stampCount = stamps ? static_cast<uint32_t>(count()) : 0;
  stampsChanged = 1;
  return stamps != nullptr;
}

bool DirTree::takeStampsOver(DirStamp* seen) {
  if (!seen) return takeStamps(nullptr);
  std::free(stamps);
  auto* room = reinterpret_cast<unsigned char*>(seen);
  recordsInto(this, room, room, settingsOf(this));
  // Smaller in place: the records keep the room they were written in.
  const size_t n = count() ? static_cast<size_t>(count()) : 1;
  void* shrunk = std::realloc(room, n * sizeof(StampRecord));
  stamps = static_cast<StampRecord*>(shrunk ? shrunk : room);
  stampCount = static_cast<uint32_t>(count());
  stampsChanged = 1;
  return true;
}
