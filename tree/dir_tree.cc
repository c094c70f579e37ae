/*
 * Holds the model side of a directory tree: creating and freeing it, the root node, host names,
 * the drawing layout, skip patterns and path text. Nodes sit in one flat array, and relations
 * between them come from order and depth, so layout walks the array once from front to back.
 * Columns are worked out from the name widths, so those must be current before layoutColumns runs.
 * Host names share one text buffer that nodes address by offset. To build a path, pathOf climbs
 * from a node to the root and hands the reversed chain to composePath.
 */
#include "tree/dir_tree.h"
#include "tree/tree_navigation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/platform.h"
#include "walk/dir_walker.h"

// Limits of hand-made or damaged node arrays (only a tree file can produce
// them): per-depth arrays are read and written only for depths below kDepths
// (deeper nodes count as zero width and get no column of their own), and
// `branches` only holds depths 0-31 (deeper bars are not drawn). Composed
// paths that do not fit their buffer are refused: the result is the empty
// text, never a cut path that would name another directory.

int compareLines(const void* a, const void* b, const BlockArray*) {
  // The line numbers are unsigned 32-bit values, so they are compared and not subtracted: a
  // difference could wrap and give the wrong sign.
  uint32_t la = static_cast<const DirNode*>(a)->line;
  uint32_t lb = static_cast<const DirNode*>(b)->line;
  return la < lb ? -1 : la > lb ? 1 : 0;
}

DirTree* DirTree::create() {
  // Zeroed memory makes every owned pointer null, so destroy can free a tree whose optional parts
  // were never allocated.
  auto* tree = static_cast<DirTree*>(std::calloc(1, sizeof(DirTree)));
  if (!tree) return nullptr;
  tree->nodes = BlockArray::create(sizeof(DirNode));
  if (!tree->nodes) {
    std::free(tree);
    return nullptr;
  }
  tree->nodes->compare = compareLines;
  tree->connectorWidth = 3;
  tree->lineGraphics = 1;
  tree->cachedLine = -1;
  return tree;
}

void DirTree::destroy(DirTree* tree) {
  if (!tree) return;
  BlockArray::destroy(tree->nodes);
  destroyNavigation(tree->navigation);
  std::free(tree->tail);
  std::free(tree->stamps);
  std::free(tree->basePath);
  std::free(tree->skipPatterns);
  std::free(tree->hostText);
  std::free(tree);
}

// The name is cut to 12 characters; the zeroed record supplies the terminator, and a null name
// gives an empty root. nameWidth[0] only grows here, so widths of an earlier tree stay unless
// clearNameWidths runs as well.
bool DirTree::resetToRoot(const char* name) {
  if (!nodes) return false;
  nodes->clear();
  clearHostNames();
  cachedLine = -1;
  DirNode root{};
  size_t n = name ? strnlen(name, 12) : 0;
  if (n) std::memcpy(root.name, name, n);
  root.setDepth(0);
  root.setFirstChild(true);
  root.setLastChild(true);
  if (!nodes->put(0, &root)) return false;
  if (nameWidth[0] < n) nameWidth[0] = static_cast<uint16_t>(n);
  lineCount = 1;
  return true;
}

bool DirTree::setHostName(int32_t i, const char* host) {
  DirNode* x = node(i);
  if (!x) return false;
  ++changeCount;
  if (!host || std::strncmp(host, x->name, sizeof x->name) == 0) {
    x->host = 0;
    return true;
  }
  // Looking at no more than 256 bytes is enough to tell a name that is too long from one of
  // exactly 255.
  size_t n = strnlen(host, kHostName + 1);
  if (n == 0 || n > kHostName || std::memchr(host, '/', n)) return false;
  if (x->host && std::strcmp(hostText + x->host - 1, host) == 0) return true;
  if (!reserveHostText(n + 1)) return false;
  std::memcpy(hostText + hostUsed, host, n);
  hostText[hostUsed + n] = 0;
  // The first name stored lies at offset 0 and gets the value 1, since 0 means no separate host
  // name. "Documents" in an empty buffer gives host 1 and moves hostUsed to 10.
  x->host = hostUsed + 1;
  hostUsed += static_cast<uint32_t>(n + 1);
  return true;
}

bool DirTree::learnHostName(int32_t i) {
  if (i <= 0 || !node(i)) return false;
  // The path is copied because pathOf returns its static buffer, which its next call overwrites.
  char path[kPathBuffer];
  std::snprintf(path, sizeof path, "%s", pathOf(i));
  size_t n = std::strlen(path);
  if (n < 2) return false;
  path[n - 1] = 0;  // the directory itself, not its contents
  FindData data;
  if (platform().findFirst(path, attrDirectory | attrHidden | attrSystem, &data, FindDetail::typesOnly) != dosOk)
    return false;
  bool kept = (data.attribute & attrDirectory) && setHostName(i, platform().findHostName(&data));
  platform().findClose(&data);
  return kept;
}

bool DirTree::reserveHostText(size_t more) {
  if (hostUsed + more <= hostCapacity) return true;
  size_t capacity = hostCapacity ? hostCapacity : 4096;
  while (hostUsed + more > capacity) capacity *= 2;
  // Offsets into the text are 32-bit. Doubling from 4096 reaches 2^31 at most, as the next step,
  // 2^32, is refused here.
  if (capacity > 0xFFFFFFF0u) return false;
  // Growing may move the text, so pointers from hostNameOf do not outlast it; the offsets in the
  // nodes do.
  auto* grown = static_cast<char*>(std::realloc(hostText, capacity));
  if (!grown) return false;
  hostText = grown;
  hostCapacity = static_cast<uint32_t>(capacity);
  return true;
}

void DirTree::clearHostNames() {
  ++changeCount;
  if (nodes)
    for (uint32_t k = 0; k < nodes->count; ++k) static_cast<DirNode*>(nodes->element(k))->host = 0;
  hostUsed = 0;
}

void DirTree::clearNameWidths() { std::memset(nameWidth, 0, sizeof nameWidth); }

// With connector width 3 and name widths 1 and 8 for depths 0 and 1, the columns are 3, then 3 + 1
// + 3 = 7, then 7 + 8 + 3 = 18.
void DirTree::layoutColumns() {
  ++changeCount;
  column[0] = connectorWidth;
  for (int d = 0; d + 1 < kDepths; ++d)
    column[d + 1] = static_cast<uint16_t>(column[d] + nameWidth[d] + connectorWidth);
}

void DirTree::layoutLines() {
  cachedLine = -1;  // every line may now start at another node
  ++changeCount;
  if (!nodes || noLines) return;
  buildNavigation(this);
  // Both values carry over from node to node, so the nodes must be laid out in array order.
  uint32_t open = 0;
  uint32_t line = 0;
  uint32_t n = nodes->count;
  for (uint32_t i = 0; i < n; ++i) layOutNode(static_cast<DirNode*>(nodes->element(i)), &open, &line);
  // An empty array has no line at all (a read that found no node lines).
  lineCount = n ? line + 1 : 0;
  markLaidOut(this);
}

void DirTree::relayout() {
  layoutColumns();
  layoutLines();
}

void DirTree::relayoutLines() { layoutLines(); }

// " node_modules/ ;.git" first gives "node_modules" with length 12 and leaves the text at ".git".
// An empty pattern still returns true, so callers must check the length.
bool DirTree::nextSkipPattern(const char** text, const char** begin, size_t* length) {
  const char* p = *text;
  if (!p || !*p) return false;
  const size_t n = std::strcspn(p, ";:");
  auto loose = [](char c) { return c == ' ' || c == '\t'; };
  const char* b = p;
  const char* e = p + n;
  while (b < e && loose(*b)) ++b;
  while (e > b && (loose(e[-1]) || e[-1] == '/')) --e;
  *begin = b;
  *length = static_cast<size_t>(e - b);
  p += n;
  if (*p) ++p;
  *text = p;
  return true;
}

bool DirTree::setSkipPatterns(const char* text) {
  std::free(skipPatterns);
  skipPatterns = nullptr;
  if (!text || !*text) return true;
  // The source length is enough: patterns only get shorter by trimming, and each ";" written
  // stands for a separator in the source.
  auto* kept = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  if (!kept) return false;
  size_t used = 0, n;
  const char* begin;
  for (const char* p = text; nextSkipPattern(&p, &begin, &n);) {
    if (!n) continue;
    if (used) kept[used++] = ';';
    std::memcpy(kept + used, begin, n);
    used += n;
  }
  kept[used] = 0;
  foldUtf8Letters(kept, kept, used + 1);  // upper case, in place
  if (used)
    skipPatterns = kept;
  else
    std::free(kept);
  return true;
}

bool DirTree::setBasePath(const char* text) {
  if (!text) {
    std::free(basePath);
    basePath = nullptr;
    return true;
  }
  size_t n = std::strlen(text);
  // A refused text leaves the old base path in place, whereas a failed allocation below leaves
  // none.
  if (n < 3 || text[1] != ':') return false;
  std::free(basePath);
  basePath = static_cast<char*>(std::malloc(n + 1));
  if (!basePath) return false;
  std::memcpy(basePath, text, n + 1);
  return true;
}

void DirTree::composePath(const int32_t* indices, char* out, int size, bool withBase) const {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!indices) return;
  int used = 0;
  for (; *indices != -1; ++indices) {
    const DirNode* x = node(*indices);
    if (!x) {  // an index outside the array: no path at all
      out[0] = 0;
      return;
    }
    const char* part = x->name;
    size_t n = strnlen(x->name, sizeof x->name - 1);
    bool slash = true;
    if (*indices == 0 && withBase && basePath) {
      part = basePath;
      n = std::strlen(basePath);
      slash = false;
    }
    // The ">=" keeps a byte for the terminator. Adding "SRC" to the 8 characters of "C:\WORK\"
    // makes 12 with its backslash, so size 12 is refused and 13 fits.
    if (used + static_cast<int>(n) + (slash ? 1 : 0) >= size) {  // does not fit: refused
      out[0] = 0;
      return;
    }
    std::memcpy(out + used, part, n);
    used += static_cast<int>(n);
    if (slash) out[used++] = '\\';
  }
  out[used] = 0;
}

const char* DirTree::pathOf(int32_t i) const {
  static char buffer[kPathBuffer];
  buffer[0] = 0;
  if (!node(i)) return buffer;
  // Every element adds at least one character, so a chain longer than the
  // buffer cannot fit; a damaged array can make chains of any length.
  int32_t chain[kPathBuffer + 1];
  int n = 0;
  for (int32_t j = i; j >= 0; j = parentOf(j)) {
    if (n == kPathBuffer) return buffer;
    chain[n++] = j;
  }
  // The chain runs from the node up to the root, while composePath wants the root first; the extra
  // slot takes the closing -1.
  int32_t indices[kPathBuffer + 1];
  for (int k = 0; k < n; ++k) indices[k] = chain[n - 1 - k];
  indices[n] = -1;
  composePath(indices, buffer, kPathBuffer, true);
  return buffer;
}

int16_t notifyProgress(DirTree* tree, ScanEvent event, DirWalker* walker) {
  if (!tree->progressOn || !tree->progress) return 0;
  return tree->progress(tree, event, walker);
}

// A walker without a current entry gives nullptr; the tree's progressName is used only when no
// walker is passed.
const char* scanDirectoryName(const DirTree* tree, DirWalker* walker) {
  if (walker) return walker->current() ? walker->current()->name : nullptr;
  return tree ? tree->progressName : nullptr;
}

const char* scanDirectoryHostName(const DirTree* tree, DirWalker* walker) {
  if (walker) return walker->current() ? walker->currentHostName() : nullptr;
  return tree ? tree->progressHostName : nullptr;
}
