// The tree-file reader and the tree operations on whatever it accepts: any
// bytes as DIRTREEC.KIV on an in-memory drive. A tree that loads is
// navigated, rendered, searched and edited at nodes the input picks, then
// saved and read again, which must give the same nodes. Input: the file, and
// after a NUL the bytes that pick the edits.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/memory_platform.h"
#include "tree/dir_tree.h"

namespace {

// Gives one text line per node: a digit from bits 6 and 7 of the flags, the depth counted up from
// '0', then the name. Flags 0x40 at depth 2 with the name SRC give "12SRC". Nothing else of a node
// enters the comparison after the reload.
std::string outline(const DirTree* tree) {
  std::string out;
  for (int i = 0; i < tree->count(); ++i) {
    const DirNode* x = tree->node(i);
    out += static_cast<char>('0' + (x->flags >> 6 & 3));
    out += static_cast<char>('0' + x->depth());
    out += x->name;
    out += '\n';
  }
  return out;
}

// An index of -1 counts as a valid answer, meaning no node.
bool inTree(const DirTree* tree, int32_t i) { return i == -1 || (i >= 0 && i < tree->count()); }

// Asks for bounds only: a wrong but existing node passes here.
void navigate(DirTree* tree) {
  int n = tree->count();
  for (int32_t i = 0; i < n; ++i) {
    fuzzCheck(inTree(tree, tree->parentOf(i)), "parentOf");
    fuzzCheck(inTree(tree, tree->firstChildOf(i)), "firstChildOf");
    fuzzCheck(inTree(tree, tree->nextAtDepth(i)), "nextAtDepth");
    fuzzCheck(inTree(tree, tree->previousAtDepth(i)), "previousAtDepth");
    fuzzCheck(inTree(tree, tree->firstSiblingOf(i)), "firstSiblingOf");
    fuzzCheck(inTree(tree, tree->lastSiblingOf(i)), "lastSiblingOf");
    fuzzCheck(std::strlen(tree->pathOf(i)) <= 259, "pathOf");
  }
  // The loop runs up to and including lineCount, so the line just past the last must also come
  // back at full width.
  for (uint32_t line = 0; line <= tree->lineCount; ++line) {
    fuzzCheck(std::strlen(tree->renderLine(line, 80)) == 80, "renderLine width 80");
    fuzzCheck(std::strlen(tree->renderLine(line, 255)) == 255, "renderLine width 255");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  std::string file, picks;
  // Only the first NUL separates; later zero bytes stay in picks and choose edits like any other
  // byte.
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (nul) {
    file.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(nul - data));
    picks.assign(reinterpret_cast<const char*>(nul + 1), size - static_cast<size_t>(nul + 1 - data));
  } else {
    file.assign(reinterpret_cast<const char*>(data), size);
  }

  MemoryPlatform memory;
  memory.addDrive('C', "FUZZ");
  memory.addFile("C:\\DIRTREEC.KIV", static_cast<uint32_t>(file.size()), attrArchive, 0x1A3F, 0x4A60, file);
  Platform* previous = setPlatform(&memory);
  DirTree* tree = DirTree::create();
  tree->sharedFileName = 1;
  tree->setBasePath("C:\\");
  if (tree->load('C', "C:\\")) {
    fuzzCheck(tree->count() > 0, "a tree that loads has nodes");
    navigate(tree);
    char pattern[64];
    for (const char* p : {"*", "A", "\\", "C:\\A*", "..", "*\\*"}) {
      std::strcpy(pattern, p);
      fuzzCheck(inTree(tree, tree->search(pattern, 0, true)), "search");
    }
    // Each edit takes two bytes, the operation and the node. An odd last byte is ignored, and at
    // most 32 edits run.
    for (size_t k = 0; k + 1 < picks.size() && k < 64; k += 2) {
      int n = tree->count();
      // The remainder by n + 1 also yields n itself, one past the last node: with 4 nodes, byte 9
      // gives 4. It also avoids a division by zero once every node is removed.
      int32_t at = static_cast<unsigned char>(picks[k + 1]) % (n + 1);
      char name[16] = "NEW";
      // Where char is signed, bytes from 0x80 can leave a negative remainder, which goes to the
      // default case: 0xFF is -1.
      switch (picks[k] % 5) {
        case 0:
          fuzzCheck(inTree(tree, tree->insertChild(at, name)), "insertChild");
          break;
        case 1:
          std::strcpy(name, "RENAMED.X");
          tree->rename(at, name);
          break;
        case 2:
          fuzzCheck(inTree(tree, tree->removeSubtree(at)), "removeSubtree");
          break;
        case 3: {
          std::string path = tree->pathOf(at);
          // Bit 3 of the operation byte sets the flag: 3 and 8 both land here, with false and
          // true.
          if (!path.empty()) fuzzCheck(inTree(tree, tree->findPath(path.c_str(), picks[k] & 8, true)), "findPath");
          break;
        }
        default:
          // The index may be one past the end, where node() can give null.
          std::strcpy(pattern, tree->node(at) ? tree->node(at)->name : "X");
          fuzzCheck(inTree(tree, tree->search(pattern, at, picks[k] & 8)), "search from a node");
      }
      tree->relayout();
    }
    navigate(tree);

    std::string before = outline(tree);
    // Set by hand, since the picks may have changed nothing.
    tree->modified = 1;
    fuzzCheck(tree->save('C', "C:\\"), "save");
    DirTree* again = DirTree::create();
    again->sharedFileName = 1;
    fuzzCheck(again->load('C', "C:\\"), "the saved file loads");
    fuzzCheck(outline(again) == before, "save and load give the same nodes", before, outline(again));
    DirTree::destroy(again);
  } else {
    fuzzCheck(tree->count() == 0, "a failed load leaves no nodes");
  }
  DirTree::destroy(tree);
  // The platform object is a local, so the previous one must be back in place before it goes out
  // of scope.
  setPlatform(previous);
  return 0;
}
