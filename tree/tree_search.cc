// The search of a DirTree by name or path pattern (DirTree::search) and the
// pieces it is made of (tree_search.h). It touches neither the disk nor the
// layout.
#include <cstring>

#include "foundation/path_buf.h"
#include "foundation/wildcard.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/host_text.h"
#include "tree/dir_tree.h"
#include "tree/tree_navigation.h"
#include "tree/tree_search.h"

namespace {

// strnlen of a node's name, inline: the search takes one per node.
size_t nameLength(const char* name) {
  size_t n = 0;
  while (n < sizeof DirNode::name - 1 && name[n]) ++n;
  return n;
}

}  // namespace

namespace {

// The name pattern: the last component (after the last "\" or ":", or from the
// last "*" on), at most 28 characters, followed by "*".
void makeNamePattern(const char* pattern, char* out) {
  const char* start = pattern;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '\\' || *p == ':')
      start = p + 1;
    else if (*p == '*')
      start = p;
  }
  size_t n = strnlen(start, SearchPattern::kNamePattern);
  std::memcpy(out, start, n);
  out[n] = '*';
  out[n + 1] = 0;
}

// The path pattern: DOS -> *DOS*, DOS\UTIL -> *DOS*\*UTIL*, \DOS -> ?:\DOS*,
// C:\DOS -> C:\DOS*, C:DOS -> C:*DOS*. `out` needs 3 * strlen(pattern) + 5.
void makePathPattern(const char* pattern, char* out) {
  const char* p = pattern;
  char* o = out;
  bool drive = false;
  if (p[0] && p[1] == ':') {
    *o++ = *p++;
    *o++ = *p++;
    drive = true;
  }
  if (*p == '\\') {
    if (!drive) {
      *o++ = '?';
      *o++ = ':';
    }
    *o++ = *p++;
    while (*p && *p != '\\' && *p != '*') *o++ = *p++;
  } else {
    *o++ = '*';
  }
  for (; *p; ++p) {
    if (*p == '\\') {
      *o++ = '*';
      *o++ = '\\';
      *o++ = '*';
    } else {
      *o++ = *p;
    }
  }
  *o++ = '*';
  *o = 0;
}

}  // namespace

bool SearchPattern::prepare(char* pattern) {
  // A "/" between names stands for "\\": no name holds one.
  for (char* c = pattern; *c; ++c)
    if (*c == '/') *c = '\\';
  dosUpperInPlace(pattern);
  text = pattern;
  length = std::strlen(pattern);
  // A pattern in UTF-8 has its Latin-1 letters folded as host names have
  // theirs (foldHostName), so that "é" matches "É" beside an "ř" too.
  if (beyondCp437(pattern, length))
    for (size_t i = 0; i + 1 < length; ++i)
      if (static_cast<unsigned char>(pattern[i]) == 0xC3) {
        pattern[i + 1] = foldAfterC3(pattern[i + 1]);
        ++i;
      }
  if (length >= static_cast<size_t>(DirTree::kPathBuffer)) return false;
  makeNamePattern(pattern, namePattern);
  makePathPattern(pattern, pathPattern);
  return true;
}

int PathChain::add(int d, const char* part, size_t length, bool slash) {
  // A damaged array may skip depths; the missing ancestors then add nothing.
  for (int k = deepest + 2; k <= d; ++k) pathEnd[k] = pathEnd[deepest + 1];
  int base = pathEnd[d];
  int end = -1;
  if (base >= 0 && base + static_cast<int>(length) + (slash ? 1 : 0) < DirTree::kPathBuffer) {
    // A name comes in its fixed-size field: copied whole, which needs no
    // call (the buffer has room past its end for that).
    if (slash)
      std::memcpy(path + base, part, sizeof DirNode::name);
    else
      std::memcpy(path + base, part, length);
    end = base + static_cast<int>(length);
    if (slash) path[end++] = '\\';
    path[end] = 0;
  }
  pathEnd[d + 1] = end;  // d < 64: the depth field has 6 bits
  deepest = d;
  return end;
}

size_t foldHostName(const char* name, char* out, size_t room) {
  size_t n = 0;
  for (const char* c = name; *c && n < room; ++c) {
    if (*c == ' ' || *c == '\t') continue;
    out[n++] = dosUpper(*c);
    if (static_cast<unsigned char>(*c) == 0xC3 && c[1] && n < room) out[n++] = foldAfterC3(*++c);
  }
  return n;
}

bool utf8FormOf(const char* cp437, char* out) { return foldedUtf8Of(cp437, out, 3 * DirTree::kPathBuffer); }

int HostChain::add(int d, const char* part, bool fold, bool slash) {
  for (int k = deepest + 2; k <= d; ++k) pathEnd[k] = pathEnd[deepest + 1];
  size_t n = 0;
  if (fold) {
    n = foldHostName(part, name, sizeof name - 1);
  } else {
    for (const char* c = part; *c && n < sizeof name - 1; ++c) name[n++] = *c;
  }
  name[n] = 0;
  int base = pathEnd[d];
  int end = -1;
  if (base >= 0 && base + static_cast<int>(n) + 1 < kSize) {
    std::memcpy(path + base, name, n);
    end = base + static_cast<int>(n);
    if (slash) path[end++] = '\\';
    path[end] = 0;
  }
  pathEnd[d + 1] = end;
  deepest = d;
  return end;
}

int SearchMatch::classify(const SearchPattern& p, const char* name, const char* path, int end, bool wildcardWanted) {
  if (end < 0) return 0;
  int bits = 0;
  if ((p.length == 0 || path[0] == p.text[0]) && std::strncmp(path, p.text, p.length) == 0)
    bits |= static_cast<size_t>(end) == p.length ? hitExact | hitPrefix : hitPrefix;
  // A prefix match wins over any wildcard match, so only a node that is
  // none needs the wildcard rule.
  if (wildcardWanted && !bits && matchWildcard(name, p.namePattern) && matchWildcard(path, p.pathPattern))
    bits |= hitWildcard;
  return bits;
}

// Where the walk of search() may begin for a start after node 0, having
// composed the paths it needs: the nodes before the start are only walked
// (their paths feed the paths of later nodes), and the paths the walk has
// composed when it reaches the start are those of the start's ancestors,
// the last node met at each depth above it. With the navigation index those
// are found directly: the parents up from the start, each the last node of
// its depth before the start (no node of that depth lies between them),
// one depth apart from the root down; the walk then begins at the start.
// Any other array (or no index) is walked from node 0.
namespace {

template <typename Compose>
int32_t searchPrelude(const DirTree* tree, int32_t start, Compose& compose) {
  if (start <= 0 || !tree->navigationUsable()) return 0;
  const DirNode* s = tree->node(start);
  int depth = s ? s->depth() : 0;
  if (depth < 1 || depth >= DirTree::kDepths) return 0;
  int32_t chain[DirTree::kDepths];
  int32_t at = start;
  for (int d = depth - 1; d >= 0; --d) {
    int32_t up = tree->parentOf(at);
    if (up < 0 || up >= at || tree->node(up)->depth() != d) return 0;
    int32_t after = tree->nextAtDepth(up);
    if (after >= 0 && after <= start) return 0;
    chain[d] = at = up;
  }
  if (chain[0] != 0) return 0;
  for (int d = 0; d < depth; ++d) compose(chain[d], tree->node(chain[d]));
  return start;
}

}  // namespace

// Patterns longer than any path (259 characters) give -1. The path of every
// node is composed incrementally from its parent's, which gives the same
// text as composePath over its ancestors at the cost of one name per node.
// A node with a host name of its own (Documents for DOCUME~1) is matched by
// its path of host names as well, in the same priorities (HostChain).
int32_t DirTree::search(char* pattern, int32_t start, bool withBase, bool* exact) {
  if (exact) *exact = false;
  if (!pattern) return -1;
  SearchPattern p;
  bool usable = p.prepare(pattern);
  int32_t n = count();
  if (start < 0 || start >= n || !usable) return -1;
  PathChain chain;
  HostChain hosts;
  bool anyHost = hostUsed > 0;  // without host names the host paths are the DOS paths
  // Typed names reach the program in the DOS character set where they can
  // (an é is CP437 0x82), while host names keep the host's bytes (UTF-8):
  // host names are also matched by the pattern's UTF-8 form.
  SearchPattern utf8;  // points into `text`
  char text[3 * DirTree::kPathBuffer];
  bool haveUtf8 = false;
  if (anyHost) haveUtf8 = utf8FormOf(p.text, text) && utf8.prepare(text);
  SearchMatch match;
  match.start = start;
  int hostEnd = -1;
  auto compose = [&](int32_t i, const DirNode* x) {
    bool root = i == 0 && withBase && basePath;
    int end = root ? chain.add(x->depth(), basePath, std::strlen(basePath), false)
                   : chain.add(x->depth(), x->name, nameLength(x->name), true);
    if (anyHost)
      hostEnd = root ? hosts.add(x->depth(), basePath, false, false)
                     : hosts.add(x->depth(), hostNameOf(i), i > 0 && x->host, true);
    return end;
  };
  for (int32_t i = searchPrelude(this, start, compose); i < n && !match.done(); ++i) {
    const DirNode* x = node(i);
    int end = compose(i, x);
    if (!match.wants(i)) continue;
    int bits = SearchMatch::classify(p, x->name, chain.path, end, match.wantsWildcard(i));
    if (x->host && i > 0)
      bits |= SearchMatch::classify(p, hosts.name, hosts.path, hostEnd, match.wantsWildcard(i) && !bits);
    if (x->host && i > 0 && haveUtf8)
      bits |= SearchMatch::classify(utf8, hosts.name, hosts.path, hostEnd, match.wantsWildcard(i) && !bits);
    match.take(i, bits);
  }
  if (exact) *exact = match.exact >= 0;
  return match.result();
}

namespace {

// Node i's name as its host path holds it (HostChain::add): its host name
// folded, or its DOS name; the length.
size_t hostForm(const DirTree* tree, int32_t i, char* out) {
  const DirNode* x = tree->node(i);
  size_t n = 0;
  if (!x->host) {
    n = nameLength(x->name);
    std::memcpy(out, x->name, n);
  } else {
    n = foldHostName(tree->hostNameOf(i), out, DirTree::kHostName);
  }
  return n;
}

// Neither a "\\" (a name holding one could stand for two) nor a byte of the
// upper half (matched in a UTF-8 form too).
bool plainName(const char* name, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (name[k] == '\\' || static_cast<unsigned char>(name[k]) >= 0x80) return false;
  return true;
}

// Without a base path the root's part is its name (and a "\\") in the path
// and its host name in the host path: free of "\\" both, a host path equals
// a path only where the two parts are the same.
bool rootPartsPlain(const DirTree* tree) {
  const DirNode* root = tree->node(0);
  const char* host = tree->hostNameOf(0);
  return !root->host || (plainName(root->name, nameLength(root->name)) && plainName(host, std::strlen(host)));
}

bool sameName(const char* a, size_t an, const char* b, size_t bn) { return an == bn && std::memcmp(a, b, an) == 0; }

// Where a pattern goes on with part `part` of `n` bytes and then, with
// `slash`, a "\\", from `at` on: the offset after it, or -1 (also for
// `at` -1).
int advance(const char* text, size_t length, int at, const char* part, size_t n, bool slash) {
  if (at < 0 || static_cast<size_t>(at) + n + (slash ? 1 : 0) > length) return -1;
  if (std::memcmp(text + at, part, n) != 0) return -1;
  if (slash && text[static_cast<size_t>(at) + n] != '\\') return -1;
  return at + static_cast<int>(n) + (slash ? 1 : 0);
}

}  // namespace

// The first node whose path the search would call an exact match, in a
// proper tree (properTree), where a node's path is its parent's and its own
// part: down from the root, in array order, along the children whose part
// the pattern goes on with, in each of the three forms the search matches
// (the path of DOS names against the pattern; the path of host names
// against it and against its UTF-8 form, which count for a node with a host
// name of its own). -1 when there is none.
int32_t DirTree::firstExactMatch(const SearchPattern& p, const SearchPattern* utf8, bool withBase) const {
  if (count() == 0) return -1;
  const bool anyHost = hostUsed > 0;
  const size_t ulength = utf8 ? utf8->length : 0;
  struct Frame {
    int32_t next;  // the next child to look at, -1 when done
    int at[3];     // how far the parent's path agrees: DOS, host, host against UTF-8
  };
  Frame stack[PathChain::kAllDepths + 1];
  const DirNode* root = node(0);
  int at[3] = {-1, -1, -1};
  if (withBase && basePath) {
    size_t n = std::strlen(basePath);
    at[0] = advance(p.text, p.length, 0, basePath, n, false);
    if (anyHost) at[1] = advance(p.text, p.length, 0, basePath, n, false);
    if (anyHost && utf8) at[2] = advance(utf8->text, ulength, 0, basePath, n, false);
  } else {
    at[0] = advance(p.text, p.length, 0, root->name, nameLength(root->name), true);
    const char* host = hostNameOf(0);
    size_t n = strnlen(host, kHostName);
    if (anyHost) at[1] = advance(p.text, p.length, 0, host, n, true);
    if (anyHost && utf8) at[2] = advance(utf8->text, ulength, 0, host, n, true);
  }
  if (at[0] >= 0 && static_cast<size_t>(at[0]) == p.length) return 0;  // the root counts by its DOS path only
  int top = 0;
  stack[0] = {firstChildOf(0), {at[0], at[1], at[2]}};
  char form[kHostName + 1];
  while (top >= 0) {
    Frame& f = stack[top];
    int32_t c = f.next;
    if (c < 0) {
      --top;
      continue;
    }
    const DirNode* x = node(c);
    f.next = x->lastChild() ? -1 : nextAtDepth(c);
    int here[3] = {advance(p.text, p.length, f.at[0], x->name, nameLength(x->name), true), -1, -1};
    if (anyHost && (f.at[1] >= 0 || f.at[2] >= 0)) {
      size_t n = hostForm(this, c, form);
      here[1] = advance(p.text, p.length, f.at[1], form, n, true);
      if (utf8) here[2] = advance(utf8->text, ulength, f.at[2], form, n, true);
    }
    if (static_cast<size_t>(here[0]) == p.length) return c;
    if (x->host && (static_cast<size_t>(here[1]) == p.length || (utf8 && static_cast<size_t>(here[2]) == ulength)))
      return c;
    int32_t child = firstChildOf(c);
    bool on = here[0] >= 0 || here[1] >= 0 || here[2] >= 0;
    if (on && child >= 0 && top + 1 < static_cast<int>(sizeof stack / sizeof stack[0]))
      stack[++top] = {child, {here[0], here[1], here[2]}};
  }
  return -1;
}

// A node's path is the root's part (the base path, or the root's name as
// both paths hold it; the same bytes before every path, whatever they hold) and then its ancestors' names and its own,
// each with a
// "\\" after it; the host path the same of host names. With names free of
// "\\" and of upper-half bytes and every ancestor the last node one depth up
// before it, a path equal to the candidate's (in either form) has the same
// depth and, as last name, one of the candidate's two: an earlier exact
// match needs an earlier node of the candidate's depth sharing a name form.
int32_t DirTree::searchAt(char* pattern, int32_t candidate, bool withBase) {
  if (pattern && properTree()) {
    // The search returns the first exact match when there is one; found
    // from the root down, it costs the children along the pattern's way.
    SearchPattern p;
    if (!p.prepare(pattern)) return -1;
    SearchPattern utf8;
    char text[3 * kPathBuffer];
    bool haveUtf8 = hostUsed > 0 && utf8FormOf(p.text, text) && utf8.prepare(text);
    int32_t j = firstExactMatch(p, haveUtf8 ? &utf8 : nullptr, withBase);
    return j >= 0 ? j : search(pattern, 0, withBase);
  }
  const DirNode* c = node(candidate);
  bool quick = c && candidate > 0 && navigationUsable() && (withBase && basePath ? true : rootPartsPlain(this));
  int depth = c ? c->depth() : 0;
  char cHost[kHostName + 1], xHost[kHostName + 1];
  size_t cLength = c ? nameLength(c->name) : 0, cHostLength = quick ? hostForm(this, candidate, cHost) : 0;
  quick = quick && plainName(c->name, cLength) && plainName(cHost, cHostLength);
  for (int32_t i = 0, before = -1; quick && i < candidate; ++i) {
    const DirNode* x = node(i);
    int d = x->depth();
    size_t n = nameLength(x->name), h = hostForm(this, i, xHost);
    quick = (i == 0 ? d == 0 : d >= 1 && d <= before + 1) && plainName(x->name, n) && plainName(xHost, h) &&
            (i == 0 || d != depth ||
             !(sameName(x->name, n, c->name, cLength) || sameName(x->name, n, cHost, cHostLength) ||
               sameName(xHost, h, c->name, cLength) || sameName(xHost, h, cHost, cHostLength)));
    before = d;
  }
  if (quick) quick = c->depth() >= 1 && c->depth() <= node(candidate - 1)->depth() + 1;
  bool exact = false;
  if (quick && search(pattern, candidate, withBase, &exact) == candidate && exact) return candidate;
  return search(pattern, 0, withBase);
}
