// One node line of the tree file (doc/tree-file.md): kind, depth, DOS name
// and the host-name field, as the reader takes them. Shared by the tree
// file's load and by the jump that searches the file without loading it.
#pragma once

#include <cstddef>

#include "tree/dir_tree.h"

namespace node_line {

// The kind byte (first of a node line) for the node's sibling flags.
enum : unsigned char { kindMiddle = 0xC3, kindFirst = 0xC2, kindLast = 0xC0, kindOnly = 0xC4 };

// One node line without its line end; false for a line that is not one.
// Longer names are cut to 12 characters; depths above 34 are refused.
// `*width` receives the name's length.
bool parse(const unsigned char* line, size_t n, DirNode* out, size_t* width);

// The host name of a node line whose name has `width` characters, decoded
// into `out` (room for DirTree::kHostName + 1 bytes); false when the line
// has none, or one no host name can be.
bool hostName(const unsigned char* text, size_t length, size_t width, char* out);

}  // namespace node_line
