// The jump over a tree file that is not loaded (DirTree::jumpInFile): one
// pass over the file's bytes that gives what the loaded tree's findPath and
// search would give.
//
// Every line is checked as load checks it (kind, depth, the node count) and
// for the proper pre-order, but few lines are read closely. A node can match
// the name pattern only when its line holds a run of the pattern's plain
// characters that every match holds (letters in either case, since host
// names match case-folded), or an escape ("\" in a host name may hide a
// blank). A node's path can begin with the pattern only below a node whose
// line holds the pattern's last name (or an escape) and whose own path
// begins with it; that subtree is read closely while a search still wants a
// prefix match in it. Those runs are found by a scan of each chunk for their
// first and last bytes, 16 at a time; the lines in between cost a newline
// mask and a few table look-ups. The path of a line read closely is built
// from the latest line of every depth above it (its ancestors in a proper
// tree): those lines stay in the chunk, and are decoded before it is read
// over.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/critical_error.h"
#include "foundation/path_buf.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "tree/byte_scan.h"
#include "tree/dir_tree.h"
#include "tree/node_fields.h"
#include "tree/node_line.h"
#include "tree/tree_search.h"

using byte_scan::lineFeeds;
using byte_scan::Needle;
#if defined(__x86_64__)
using byte_scan::avx2Usable;
#endif

namespace {

constexpr size_t kChunk = 112 * 1024;       // bytes read at a time (with kPad less than the allocator maps)
constexpr size_t kPad = 64;                 // room for the vector loads past the data
constexpr size_t kNone = byte_scan::kNone;  // no such place in the chunk
constexpr size_t kStale = SIZE_MAX - 1;     // not looked for in this chunk yet
constexpr size_t kLineMax = node_fields::kLineMax;
constexpr int kDepths = DirTree::kDepths;
constexpr unsigned char kEndOfFile = 0x1A;
constexpr int kWideAfter = 4;  // chunks after which the needles may use AVX2

// A node line's sibling flags next to its depth (bits 0-5).
constexpr uint8_t isFirst = 0x40, isLast = 0x80, kOther = 0xFF;
// Per first two bytes of a line (the first in the low byte): depth and
// flags of a node line whose name may be empty, else kOther (a comment, a
// damaged line, one that ends after its depth byte or has none).
constexpr std::array<uint8_t, 65536> kLineHeads = [] {
  std::array<uint8_t, 65536> t{};
  for (int k = 0; k < 65536; ++k) {
    int kind = k & 0xFF, second = k >> 8, depth = (second + 16) % 64;
    uint8_t flags = kind == node_line::kindMiddle  ? 0
                    : kind == node_line::kindFirst ? isFirst
                    : kind == node_line::kindLast  ? isLast
                    : kind == node_line::kindOnly  ? isFirst | isLast
                                                   : kOther;
    bool ends = second == '\n' || second == '\r';
    t[k] = flags == kOther || ends || depth >= kDepths ? kOther : static_cast<uint8_t>(flags | depth);
  }
  return t;
}();

// A line's length as the reader takes it: its first kLineMax bytes, without
// a final carriage return.
size_t takenLength(const unsigned char* text, size_t raw) {
  size_t n = raw < kLineMax ? raw : kLineMax;
  if (n && text[n - 1] == '\r') --n;
  return n;
}

// The pathOf text of a node whose path without the base path is `path`
// (beginning with the root's name and "\", `rootLength` characters): with a
// base path that stands in for them. The empty text when it does not fit.
void pathWithBase(const char* basePath, const char* path, int rootLength, char* out) {
  const char* rest = path + rootLength;
  size_t base = basePath ? std::strlen(basePath) : static_cast<size_t>(rootLength);
  size_t total = base + std::strlen(rest);
  if (total >= static_cast<size_t>(DirTree::kPathBuffer)) {
    out[0] = 0;
    return;
  }
  std::memcpy(out, basePath ? basePath : path, base);
  std::memcpy(out + base, rest, std::strlen(rest) + 1);
}

bool startsWith(const char* path, int end, const SearchPattern& p) {
  return end >= 0 && std::strncmp(path, p.text, p.length) == 0;
}

// The latest node line of one depth.
struct Ancestor {
  DirNode node{};
  size_t nameLength = 0;
  bool host = false;  // it has a host name of its own
  char hostName[DirTree::kHostName + 1] = {};
};

struct FileScan {
  const char* basePath = nullptr;
  uint32_t limit = 0;
  unsigned char* buffer = nullptr;  // kChunk + kPad bytes
  size_t total = 0;                 // bytes of the chunk in use

  // Reading and the proper pre-order.
  uint32_t count = 0;
  bool failed = false, bad = false;
  int previousDepth = -1;
  uint64_t lastAt = ~uint64_t{0};  // see inOrder
  Ancestor ancestors[kDepths];
  // The latest line of a depth in the chunk, not decoded yet; slot 63 takes
  // the writes for depth -1. The entry of the latest node's depth may lag
  // behind in a run of siblings (see lines): `lastLine` is that node's line.
  const unsigned char* raw[64] = {};
  const unsigned char* lastLine = nullptr;
  uint32_t runHead = 0x10000;  // the first two bytes of a line that continues the latest node's run

  // findPath of the current directory, one level per name.
  PathBufPtr names;
  bool following = false;
  int matched = 0, currentDepth = 0;
  int32_t current = 0, cwdNode = -1;

  // The three searches: from the root, from cwd's node, from the node after.
  SearchPattern wanted, utf8;
  char utf8Text[3 * DirTree::kPathBuffer];
  bool usable = false, haveUtf8 = false;
  SearchMatch searches[3];
  DirTree::FileFound candidates[3][3];  // by search: exact, prefix, wildcard
  PathChain chain;
  HostChain hosts;
  int rootLength = 0;
  bool rootDone = false;

  // Which lines are read closely (see the top of the file).
  Needle nameRun, lastRun;  // of the name pattern; of the pattern's last name
  // Without a plain run in the name pattern, one of the path pattern: a
  // node matches only below (or at) a node whose line holds it.
  Needle pathRun;
  bool wildLive = false;  // the latest node of wildDepth holds pathRun
  int wildDepth = -1;
  bool prefixes = false;    // some path can begin with the pattern
  bool below = false;       // ... and the path of a node below the root
  bool anchorLive = false;  // the latest node of anchorDepth has a path that begins with it
  int anchorDepth = -1;
  size_t nextName = 0, nextLast = 0, nextPath = 0, nextEscape = 0;
  size_t threshold = 0;  // a line ending after it is read closely
  int slowDepth = -1;    // so is a line of this depth or less

  bool cwdPossible() const { return cwdNode >= 0 || following; }
  bool open(int k) const { return k == 0 || cwdPossible(); }
  bool mayTakeExact() const {
    for (int k = 0; k < 3; ++k)
      if (open(k) && searches[k].exact < 0) return true;
    return false;
  }
  bool mayTakeWildcard() const {
    for (int k = 0; k < 3; ++k)
      if (open(k) && searches[k].exact < 0 && searches[k].prefix < 0 && searches[k].wildcard < 0) return true;
    return false;
  }
  // Whether node i may match without holding a needle: below a path that
  // begins with the pattern, for a name pattern without plain characters
  // below a line holding pathRun (anywhere without one), anywhere for a last
  // name without plain characters.
  bool closeAt(int32_t i) const {
    if (!usable) return false;
    if (below && lastRun.length == 0 && mayTakeExact()) return true;
    for (int k = 0; k < 3; ++k) {
      const SearchMatch& s = searches[k];
      if (s.start > i || s.exact >= 0 || s.prefix >= 0) continue;
      if (anchorLive || (nameRun.length == 0 && (pathRun.length == 0 || wildLive) && s.wildcard < 0)) return true;
    }
    return false;
  }

  void decode(int d, const unsigned char* text, size_t length) {
    Ancestor& a = ancestors[d];
    node_line::parse(text, length, &a.node, &a.nameLength);  // the line was accepted before
    a.host = node_line::hostName(text, length, a.nameLength, a.hostName) && std::strcmp(a.hostName, a.node.name) != 0;
    raw[d] = nullptr;
  }
  void decodeRaw(int d) {
    const unsigned char* text = raw[d];
    auto* end =
        static_cast<const unsigned char*>(std::memchr(text, '\n', static_cast<size_t>(buffer + kChunk + kPad - text)));
    decode(d, text, takenLength(text, end ? static_cast<size_t>(end - text) : 0));
  }
  // Before the chunk is read over: every latest line decoded.
  void keepAncestors() {
    raw[previousDepth & 63] = lastLine;
    lastLine = nullptr;
    for (int d = 0; d < kDepths; ++d)
      if (raw[d]) decodeRaw(d);
  }

  // The DOS path and the host path of the node of depth d, from the latest
  // node of every depth above it; their ends (-1: too long).
  int dosPath(int d) {
    chain.deepest = -1;
    int end = -1;
    for (int k = 0; k <= d; ++k) {
      if (raw[k]) decodeRaw(k);
      const Ancestor& a = ancestors[k];
      end = chain.add(k, a.node.name, a.nameLength, true);
      if (k == 0 && !rootDone) rootLength = end;
    }
    return end;
  }
  int hostPath(int d) {
    hosts.deepest = -1;
    int end = -1;
    for (int k = 0; k <= d; ++k) {
      const Ancestor& a = ancestors[k];
      end = hosts.add(k, a.host ? a.hostName : a.node.name, k > 0 && a.host, true);
    }
    return end;
  }

  void snapshot(DirTree::FileFound& f, int32_t i, int d) {
    f.node = i;
    pathWithBase(basePath, chain.path, rootLength, f.path);
    int shift = (basePath ? static_cast<int>(std::strlen(basePath)) : rootLength) - rootLength;
    f.hostSteps = 0;
    size_t used = 0;
    for (int k = 1; k <= d; ++k) {
      const Ancestor& a = ancestors[k];
      if (!a.host) continue;
      size_t n = std::strlen(a.hostName);
      f.stepEnd[f.hostSteps] = static_cast<uint16_t>(chain.pathEnd[k + 1] - 1 + shift);
      f.hostAt[f.hostSteps] = static_cast<uint16_t>(used);
      std::memcpy(f.hostNames + used, a.hostName, n + 1);
      used += n + 1;
      ++f.hostSteps;
    }
  }

  // The root's line: which needles can tell the lines that may match.
  void prepareRules() {
    rootDone = true;
    if (!usable) return;
    nameRun.longestRun(haveUtf8 ? utf8.namePattern : wanted.namePattern,
                       std::strlen(haveUtf8 ? utf8.namePattern : wanted.namePattern), "*?");
    // A run of the path pattern holds no "\\": it lies within one name of
    // a matching path (DOS or host), on the line of that node.
    if (nameRun.length == 0) pathRun.longestRun(wanted.pathPattern, std::strlen(wanted.pathPattern), "*?\\");
    // A path begins with the pattern only when the pattern begins with the
    // root's path or is a beginning of it.
    int hostEnd = hostPath(0);
    auto agrees = [](const char* root, int rootEnd, const SearchPattern& p) {
      size_t n = static_cast<size_t>(rootEnd) < p.length ? static_cast<size_t>(rootEnd) : p.length;
      return rootEnd >= 0 && std::strncmp(root, p.text, n) == 0;
    };
    prefixes = agrees(chain.path, rootLength, wanted) || agrees(hosts.path, hostEnd, wanted) ||
               (haveUtf8 && agrees(hosts.path, hostEnd, utf8));
    below = prefixes && wanted.length > static_cast<size_t>(rootLength);
    if (!below) return;
    // Below the root the first node whose path is as long as the pattern
    // holds its last name (or the one before a final "\"), unless its own
    // name holds a "\", which only an escape writes.
    size_t end = wanted.length;
    if (wanted.text[end - 1] == '\\') --end;
    size_t begin = end;
    while (begin > 0 && wanted.text[begin - 1] != '\\') --begin;
    lastRun.longestRun(wanted.text + begin, end - begin, "");
  }

  // Which lines are read closely from `from` on.
  void retarget(size_t from) {
    bool exact = usable && mayTakeExact(), wild = usable && nameRun.length && mayTakeWildcard();
    bool last = below && lastRun.length && exact;
    bool path = usable && nameRun.length == 0 && pathRun.length && mayTakeWildcard();
    bool escape = exact && (wild || below || path);
    auto next = [&](bool wantedHere, const Needle* n, size_t* at) {
      if (!wantedHere) {
        *at = kNone;
      } else if (*at == kStale || *at < from) {
        if (n) {
          *at = n->find(buffer, from, total);
        } else {
          auto* p = static_cast<const unsigned char*>(std::memchr(buffer + from, '\\', total - from));
          *at = p ? static_cast<size_t>(p - buffer) : kNone;
        }
      }
    };
    next(wild, &nameRun, &nextName);
    next(last, &lastRun, &nextLast);
    next(path, &pathRun, &nextPath);
    next(escape, nullptr, &nextEscape);
    threshold = std::min(std::min(nextName, nextPath), std::min(nextLast, nextEscape));
    if (closeAt(static_cast<int32_t>(count))) threshold = 0;
    slowDepth = following && matched < (names ? names->depth : 0) ? currentDepth + 1 : -1;
    if (anchorLive && anchorDepth > slowDepth) slowDepth = anchorDepth;
    if (wildLive && wildDepth > slowDepth) slowDepth = wildDepth;
  }

  // A line read closely: node i of depth d, ending at `end`.
  void closely(const unsigned char* text, size_t end, int32_t i, int d, uint8_t kind) {
    decode(d, text, takenLength(text, static_cast<size_t>(buffer + end - text)));
    const Ancestor& a = ancestors[d];
    if (i == 0) bad = !(d == 0 && (kind & isFirst) && (kind & isLast));
    // findPath: `current` is the node of the names matched so far; a node no
    // deeper than it ends its children.
    if (following && i > 0 && matched < names->depth) {
      if (d <= currentDepth) {
        following = false;
      } else if (d == currentDepth + 1 && std::strcmp(a.node.name, names->name(matched)) == 0) {
        current = i;
        currentDepth = d;
        ++matched;
      }
    }
    if (following && matched == names->depth && cwdNode < 0) {
      cwdNode = current;
      searches[1].start = current;
      searches[2].start = current + 1;
    }
    if (usable) {
      bool wants = searches[0].wants(i) || searches[1].wants(i) || searches[2].wants(i);
      bool anchor = i == 0 || (prefixes && !(anchorLive && d > anchorDepth));
      if (wants || anchor) {
        int dosEnd = dosPath(d);
        int hostEnd = (anchor || (a.host && i > 0)) ? hostPath(d) : -1;
        if (i == 0) prepareRules();
        if (anchor && prefixes) {
          anchorLive = startsWith(chain.path, dosEnd, wanted) || startsWith(hosts.path, hostEnd, wanted) ||
                       (haveUtf8 && startsWith(hosts.path, hostEnd, utf8));
          anchorDepth = d;
        } else if (anchor) {
          anchorLive = false;
        }
        if (wants) {
          bool wildcard = searches[0].wantsWildcard(i) || searches[1].wantsWildcard(i) || searches[2].wantsWildcard(i);
          int bits = SearchMatch::classify(wanted, a.node.name, chain.path, dosEnd, wildcard);
          if (a.host && i > 0) {
            bits |= SearchMatch::classify(wanted, hosts.name, hosts.path, hostEnd, wildcard && !bits);
            if (haveUtf8) bits |= SearchMatch::classify(utf8, hosts.name, hosts.path, hostEnd, wildcard && !bits);
          }
          if (bits) {
            for (int k = 0; k < 3; ++k) {
              SearchMatch& m = searches[k];
              int32_t exact = m.exact, prefix = m.prefix, wild = m.wildcard;
              m.take(i, bits);
              if (m.exact == i && exact != i) snapshot(candidates[k][0], i, d);
              if (m.prefix == i && prefix != i) snapshot(candidates[k][1], i, d);
              if (m.wildcard == i && wild != i) snapshot(candidates[k][2], i, d);
            }
          }
        }
      }
    } else if (i == 0) {
      rootDone = true;
    }
    if (usable && pathRun.length && !(wildLive && d > wildDepth)) {
      const size_t start = static_cast<size_t>(text - buffer);
      wildLive = pathRun.find(buffer, start, end) != kNone || std::memchr(text, '\\', end - start);
      wildDepth = d;
    }
    retarget(end + 1);
  }

  // The pre-order: every sibling list opens with a first child, ends with
  // a last child and is closed before a shallower node follows. `open` has
  // bit k set for every depth above the previous node's and for each depth
  // up to it whose latest node was a last child; a node that goes no deeper
  // needs its own depth's bit clear and every bit above it set. (Depth 0
  // after the root fails too: the root is a last child.)
  static bool inOrder(int d, uint8_t head, int previous, uint64_t* open) {
    const bool up = d == previous + 1;
    const uint64_t below = (uint64_t{1} << d) - 1;
    bool ok = (((head & isFirst) != 0) == up) & (up | ((*open | below) == ~(uint64_t{1} << d)));
    *open = (*open & below) | (static_cast<uint64_t>(head >> 7) << d) | (~uint64_t{0} << (d + 1));
    return ok;
  }

  // A node line, the node after count - 1.
  void nodeLine(size_t start, size_t end, uint8_t head) {
    const int d = head & 0x3F;
    auto i = static_cast<int32_t>(count++);
    bad |= !inOrder(d, head, previousDepth, &lastAt);
    raw[previousDepth & 63] = lastLine;
    previousDepth = d;
    raw[d] = lastLine = buffer + start;
    runHead = 0x10000;
    if (end > threshold || d <= slowDepth) closely(buffer + start, end, i, d, head);
  }

  // A line the quick look cannot take: a comment, a short one, a damaged one.
  [[gnu::noinline]] void otherLine(size_t start, size_t end) {
    const unsigned char* text = buffer + start;
    size_t length = takenLength(text, end - start);
    if (length && text[0] == '%') return;
    DirNode x;
    size_t width;
    if (!node_line::parse(text, length, &x, &width)) {
      failed = true;
      return;
    }
    nodeLine(start, end,
             static_cast<uint8_t>((x.firstChild() ? isFirst : 0) | (x.lastChild() ? isLast : 0) | x.depth()));
  }

  // The whole lines of buffer[0, total); where the first incomplete one
  // begins. The quick look keeps its state in locals and hands it over to
  // the lines read closely. A middle child whose first two bytes are those
  // of the node before it (a sibling after a middle sibling) changes no
  // state of the pre-order check and needs no entry in `raw` until a line
  // of another kind or depth follows: such runs cost a compare per line.
  size_t lines() {
    const unsigned char* const data = buffer;
    const unsigned char* line = data;  // where the next line begins
    uint32_t n = count;
    int previous = previousDepth;
    uint64_t open = lastAt;
    bool broken = bad;
    const unsigned char* last = lastLine;
    uint32_t run = runHead;
    // A line ending after `limit` is read closely: `threshold`, or all of
    // them while the latest node's depth is slowDepth or less.
    const unsigned char* limit = data;
    auto setLimit = [&] { limit = previous <= slowDepth ? data : data + (threshold < total ? threshold : total); };
    auto handOver = [&] {
      count = n;
      previousDepth = previous;
      lastAt = open;
      bad = broken;
      lastLine = last;
      runHead = run;
    };
    auto takeBack = [&] {
      n = count;
      previous = previousDepth;
      open = lastAt;
      broken = bad;
      last = lastLine;
      run = runHead;
      setLimit();
    };
    setLimit();
    for (const unsigned char* block = data; block < data + total && !failed; block += 64) {
      uint64_t feeds = lineFeeds(block);
      if (data + total - block < 64) feeds &= (uint64_t{1} << (data + total - block)) - 1;
      for (; feeds; feeds &= feeds - 1) {
        const unsigned char* end = block + __builtin_ctzll(feeds);
        const uint32_t two = line[0] | line[1] << 8;
        if (two == run) {
          ++n;
          last = line;
          if (end > limit) [[unlikely]] {
            handOver();
            closely(line, static_cast<size_t>(end - data), static_cast<int32_t>(n - 1), previous,
                    static_cast<uint8_t>(previous));
            takeBack();
          }
        } else if (const uint8_t head = kLineHeads[two]; head != kOther) [[likely]] {
          const int d = head & 0x3F;
          ++n;
          broken |= !inOrder(d, head, previous, &open);
          raw[previous & 63] = last;
          previous = d;
          raw[d] = last = line;
          run = (head & (isFirst | isLast)) ? 0x10000 : two;
          setLimit();
          if (end > limit) [[unlikely]] {
            handOver();
            closely(line, static_cast<size_t>(end - data), static_cast<int32_t>(n - 1), d, head);
            takeBack();
          }
        } else {
          handOver();
          otherLine(static_cast<size_t>(line - data), static_cast<size_t>(end - data));
          takeBack();
        }
        line = end + 1;
      }
    }
    handOver();
    return static_cast<size_t>(line - data);
  }

  // Reads the file to its end (or a Ctrl-Z), a chunk at a time; a line that
  // runs across the end of a chunk is moved to the front of the next. Of a
  // line longer than kLineMax the rest is dropped, never taken as a line of
  // its own. False on a read error or a line load refuses.
  bool run(int handle) {
    size_t used = 0;
    bool dropping = false, ended = false;
    for (int chunks = 0; !ended; ++chunks) {
#if defined(__x86_64__)
      if (chunks == kWideAfter) nameRun.wide = lastRun.wide = pathRun.wide = avx2Usable();
#endif
      long got = platform().readFile(handle, buffer + used, kChunk - used);
      if (got < 0) return false;
      total = used + static_cast<size_t>(got);
      if (got == 0) {
        ended = true;
      } else if (auto* stop = static_cast<unsigned char*>(std::memchr(buffer + used, kEndOfFile, total - used))) {
        total = static_cast<size_t>(stop - buffer);  // DOS text files may end with Ctrl-Z
        ended = true;
      }
      if (dropping) {
        auto* feed = static_cast<unsigned char*>(std::memchr(buffer + used, '\n', total - used));
        if (feed) {
          size_t rest = total - static_cast<size_t>(feed - buffer);
          std::memmove(buffer + used, feed, rest);
          total = used + rest;
          dropping = false;
        } else if (!ended) {
          continue;
        } else {
          total = used;
        }
      }
      if (ended && total > 0 && buffer[total - 1] != '\n') buffer[total++] = '\n';  // a last line without its end
      nextName = nextLast = nextPath = nextEscape = kStale;
      if (rootDone) {
        retarget(0);
      } else {
        threshold = 0;
      }
      size_t rest = lines();
      if (failed || count > limit) return false;
      keepAncestors();
      size_t carry = total - rest;
      if (carry > kLineMax) {
        carry = kLineMax;
        dropping = true;
      }
      std::memmove(buffer, buffer + rest, carry);
      used = carry;
    }
    return true;
  }
};

}  // namespace

bool DirTree::jumpInFile(char letter, const char* directory, char* pattern, const char* cwd, FileJump* out) {
  out->count = 0;
  out->regular = true;
  out->cwdNode = -1;
  for (FileFound* f : {&out->fromStart, &out->fromCwd, &out->afterCwd}) {
    f->node = -1;
    f->path[0] = 0;
    f->hostSteps = 0;
  }
  if (!nodes) return false;
  std::unique_ptr<FileScan> scan(new (std::nothrow) FileScan);
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunk + kPad]);
  if (!scan || !buffer) return false;
  FileScan& s = *scan;
  s.buffer = buffer.get();
  s.basePath = basePath;
  s.limit = nodes->capacity();
  if (pattern) {
    s.usable = s.wanted.prepare(pattern);
    // Host names keep the host's bytes (UTF-8) while typed names come in the
    // DOS character set: they are matched by the pattern's UTF-8 form too.
    s.haveUtf8 = s.usable && utf8FormOf(s.wanted.text, s.utf8Text) && s.utf8.prepare(s.utf8Text);
  }
  s.searches[1].start = s.searches[2].start = INT32_MAX;  // until the node of cwd is known
  s.names = cwd ? makePathBuf() : nullptr;
  s.following = s.names && namesBelowBase(cwd, true, s.names.get());

  DiskSection section;
  int handle = openForReading(letter, directory);
  if (handle < 0) return false;
  bool ok = s.run(handle);
  platform().closeFile(handle);
  section.leave();
  if (!ok || s.count == 0) return false;
  out->count = static_cast<int32_t>(s.count);
  out->regular = !s.bad;
  out->cwdNode = s.bad ? -1 : s.cwdNode;
  FileFound* results[3] = {&out->fromStart, &out->fromCwd, &out->afterCwd};
  for (int k = 0; k < 3; ++k) {
    const SearchMatch& m = s.searches[k];
    if (m.result() < 0) continue;
    *results[k] = s.candidates[k][m.exact >= 0 ? 0 : m.prefix >= 0 ? 1 : 2];
  }
  return true;
}
