// Entering a directory of the stored tree: the one step that turns a node
// into the current directory, for the jump and for the browser's Enter.
//
// A tree file can be older than the disk: a directory may have been deleted
// since, its drive may be unplugged, or the user may not be allowed into it.
// A node becomes current only when its own directory is reached and can be
// entered by the shell it is handed to (Platform::currentDirectoryEnterable);
// otherwise the current drive and the current directories stay as they
// were. A node whose directory is gone for certain (the directory above it
// could be listed and holds no directory of that name) is removed from the
// tree with everything below it; when the disk could not be asked (drive not
// ready, no permission) nothing is removed, so an unplugged stick keeps its
// tree.
#pragma once

#include <cstdint>

#include "tree/dir_tree.h"

struct AppState;

enum class EnterResult : uint8_t {
  entered,      // the node's directory is current
  gone,         // it, or a directory above it, no longer exists: removed from the tree
  unreachable,  // not entered (not ready, no permission, ...); the tree is unchanged
  tooLong,      // its path has more than 259 characters; the tree is unchanged
};

// Tries to make node `node` of app->tree (its path with the base path in
// front) the current directory. After `gone`, `*removedAt` is the index at
// which the removed subtree began (the node itself or an ancestor; the
// nodes after it moved down to it) and `*select` the node to select instead
// (DirTree::removeSubtree's result); the layout is updated. Either pointer
// may be nullptr. Disk errors go to the installed critical-error prompt
// within one disk section.
// Requires: `node` is a node of app->tree.
EnterResult enterNode(AppState* app, int32_t node, int32_t* removedAt, int32_t* select);

// The entering step of enterNode for a full path text: true when `target`
// is the current directory afterwards and the shell it is handed to can
// enter it; otherwise the current drive and the current directories of both
// drives are put back. Called inside a disk section.
bool enterPath(const char* target);

// Enters a node that the jump over a tree file found (DirTree::jumpInFile):
// only when every node on its way that has a host name of its own still
// names that host directory under its DOS name, as enterNode checks first,
// and its path can be entered (enterPath). False otherwise, with nothing
// changed: the loaded tree then decides (it may follow a host name to the
// alias it has now, or remove a directory that is gone). Called inside a
// disk section.
bool enterFound(const DirTree::FileFound& found);
