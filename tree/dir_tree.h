// DirTree: the directory tree of one drive (or of a subtree that the drive
// table treats as a drive) in memory.
//
// The tree is a flat array of 28-byte DirNode records in pre-order, held in a
// BlockArray: a node's children follow it directly, each followed by its
// descendants; node 0 is the root. Each node carries only its depth and two
// sibling flags; every relation (parent, first child, siblings, path) is found
// by short scans over neighbouring records. The tree also carries the layout
// for the horizontal drawing (display line of every node, the columns of every
// depth, the vertical bars crossing each line) that the renderer and the
// browser read.
//
// Node indices are 32-bit signed (int32_t), line numbers 32-bit unsigned; -1
// means no node. A tree holds up to BlockArray::kMaxRecords (4,194,304)
// nodes. Operations given an index outside the array return -1 (or the empty
// text).
//
// Limits: nameWidth and column cover depths 0-34 and `branches` depths 0-31.
// Nothing creates a deeper node (insertChild refuses, a tree file holding one
// fails to read); a hand-made array that is deeper anyway is clipped: deeper
// depths count as zero width and draw no bars, and no array is overrun. A
// path that does not fit its buffer is refused (the empty text), never cut.
//
// Static result buffers, overwritten by the next call of the same operation:
// `pathOf` (260 bytes), `renderLine` (256 bytes), `infoFileName`.
//
// The implementation is split by concern: dir_tree.cc (model, layout,
// paths), tree_navigation.cc (parents, siblings, columns of a depth, and
// the index that answers them without scans), tree_edit.cc (search and
// edits), tree_render.cc (text
// lines), tree_build.cc (scan from the disk), tree_file.cc (the tree file),
// tree_file_jump.cc (the jump over a tree file that is not loaded).
#pragma once

#include <cstdint>

#include "foundation/block_array.h"

struct DirWalker;
struct DirTree;
struct PathBuf;
struct DirStamp;
struct SearchPattern;

// One directory's record: which path it is and what its stamp and children
// were when the tree last listed it, both as 64-bit hash values.
struct StampRecord {
  uint64_t pathKey;
  uint64_t check;  // 0: never trusted
};
static_assert(sizeof(StampRecord) == 16);

#pragma pack(push, 1)
struct DirNode {      // 28 bytes
  uint32_t branches;  // bit d: a vertical bar at depth d on this node's line
  uint32_t line;      // display line, from 0
  uint16_t flags;     // depth in bits 0-5, firstChild bit 6, lastChild bit 7
  char name[14];      // at most 12 characters, NUL-terminated
  // The host's own name where it differs from `name`: offset + 1 into the
  // tree's hostText; 0 when the host name is `name` itself.
  uint32_t host;

  int depth() const { return flags & 0x3F; }
  bool firstChild() const { return flags & 0x40; }
  bool lastChild() const { return flags & 0x80; }
  void setDepth(int d) { flags = static_cast<uint16_t>((flags & ~0x3F) | (d & 0x3F)); }
  void setFirstChild(bool on) { flags = static_cast<uint16_t>(on ? flags | 0x40 : flags & ~0x40); }
  void setLastChild(bool on) { flags = static_cast<uint16_t>(on ? flags | 0x80 : flags & ~0x80); }
};
#pragma pack(pop)
static_assert(sizeof(DirNode) == 28);

// Scan progress: the events a scan reports through the tree's ProgressFn.
enum ScanEvent : int16_t {
  scanStarted = 1,     // a scan begins (walker: none)
  scanDirectory = 2,   // the walker stands on a directory (a refresh: none; see scanDirectoryName)
  scanFinished = 3,    // the scan is over, complete or not (walker: none)
  scanKeyPressed = 4,  // a key was pressed: a nonzero result aborts the scan
};
using ProgressFn = int16_t (*)(DirTree* tree, int16_t event, DirWalker* walker);
// Reports `event` through the tree's progress function when it has one and
// progressOn is set; else 0.
int16_t notifyProgress(DirTree* tree, ScanEvent event, DirWalker* walker);
// The name of the directory a scanDirectory event stands on: the walker's
// current entry, or for a refresh, which walks without one, the tree's
// progressName; nullptr when there is none.
const char* scanDirectoryName(const DirTree* tree, DirWalker* walker);
// The same directory's host name (DirWalker::currentHostName, for a
// refresh the tree's progressHostName): its DOS name where the host has no
// other; nullptr when there is none.
const char* scanDirectoryHostName(const DirTree* tree, DirWalker* walker);

// Compares the `line` fields of two nodes (unsigned): -1, 0, 1.
int compareLines(const void* a, const void* b, const BlockArray* array);
// Case-insensitive only where characters differ; see tree_edit.cc. -1, 0, 1.
int compareNamesNoCase(const char* a, const char* b);

struct DirTree {
  static constexpr int kDepths = 35;         // nameWidth and column cover depths 0-34
  static constexpr int kPathBuffer = 260;    // pathOf's buffer
  static constexpr int kRenderBuffer = 256;  // renderLine's buffer
  // What the user is told about a tree whose scan stopped early (CP437; "|"
  // separates the two lines of a message box, a blank on the console).
  static constexpr const char* kIncompleteText =
      "Verzeichnisbaum unvollst\x84ndig:|zu viele Verzeichnisse oder zu wenig Speicher";
  static constexpr const char* kIncompleteTextEnglish =
      "Directory tree incomplete:|too many directories or too little memory";

  BlockArray* nodes;            // DirNode, compare = compareLines
  uint16_t sortMode : 3;        // 0 directory order, 1 by name
  uint16_t connectorWidth : 4;  // always 3
  uint16_t progressOn : 1;
  uint16_t modified : 1;        // differs from the tree file
  uint16_t lineGraphics : 1;    // CP437 box drawing instead of ASCII
  uint16_t sharedFileName : 1;  // DIRTREEx.KIV instead of the unique name
  // The last scan stopped before the end of the disk: the node array was full
  // or memory ran out. The tree is valid as far as it goes (every open
  // sibling list closed); callers tell the user (kIncompleteText).
  uint16_t incomplete : 1;
  // Set by a run that shows no lines (a jump): layoutLines then does
  // nothing, so reads, scans and edits skip a pass over every node that
  // only drawing needs; line, branches and lineCount are not kept.
  uint16_t noLines : 1;
  // `stamps` differ from the stamp file beside the tree file.
  uint16_t stampsChanged : 1;
  ProgressFn progress;
  // A refresh's directory by its host name during its scanDirectory event
  // (progressName below by its DOS name), else nullptr.
  const char* progressHostName;
  const char* progressName;     // a refresh's directory during its scanDirectory event, else nullptr
  uint16_t nameWidth[kDepths];  // longest name per depth since the last scan or read
  uint16_t column[kDepths];     // text column where names of a depth start
  char* basePath;               // owned; nullptr or e.g. C:\ or C:\WORK\ .
  char* skipPatterns;           // owned; directories scans keep out (DirWalker::skipPatterns)
  uint32_t lineCount;
  int32_t cachedLine;  // renderer memory: a line whose first node is known; -1 none
  uint32_t cachedIndex;
  char driveLetter;  // slot letter; 0 before the first scan or read
  // A record per directory (stampCount) as the last scan or refresh of this
  // run saw it; nullptr when there was none (tree_stamps.cc). Owned.
  StampRecord* stamps;
  uint32_t stampCount;
  // Host names of the nodes whose host name differs from their DOS name,
  // each NUL-terminated (DirNode::host points here). Text of nodes renamed
  // or removed stays until the next scan or read.
  char* hostText;  // owned, malloc'd
  uint32_t hostUsed;
  uint32_t hostCapacity;
  // Grows with every relayout, rename and change of host names, so that a
  // layout made from the tree (the browser's host view) knows when to redo
  // itself.
  uint32_t changeCount;

  // --- Model (dir_tree.cc) ---
  static DirTree* create();  // nullptr on lack of memory
  static void destroy(DirTree* tree);

  // Number of nodes, 0 to nodes->capacity() (at most 4,194,304).
  int32_t count() const { return nodes ? static_cast<int32_t>(nodes->count) : 0; }
  // Node i, or nullptr outside the array.
  // Inline: every scan over the nodes (a search passes a million) asks for each.
  DirNode* node(int32_t i) const {
    if (!nodes || i < 0 || static_cast<uint32_t>(i) >= nodes->count) return nullptr;
    return static_cast<DirNode*>(nodes->element(static_cast<uint32_t>(i)));
  }

  bool resetToRoot(const char* name);

  // --- Host names (dir_tree.cc) ---
  // Node i's host name: "Documents" for DOCUME~1, "Makefile" for MAKEFILE;
  // its DOS name where the host has no other. nullptr outside the array.
  const char* hostNameOf(int32_t i) const {
    const DirNode* x = node(i);
    if (!x) return nullptr;
    return x->host && x->host <= hostUsed ? hostText + x->host - 1 : x->name;
  }
  // Gives node i the host name `host` (any bytes but "/" and NUL, up to
  // kHostName bytes); nullptr, or the DOS name itself, drops it. False,
  // with the node unchanged, outside the array, for a name the host cannot
  // have and without memory.
  bool setHostName(int32_t i, const char* host);
  // Gives node i (not the root) the host name its directory has on the disk
  // now (Platform::findHostName), for nodes made from a path rather than
  // from a scan. False when the directory is not found or the name not kept.
  bool learnHostName(int32_t i);
  // Room for `more` bytes after hostUsed in hostText; false without memory.
  bool reserveHostText(size_t more);
  // Forgets every host name (the nodes keep theirs only as DOS names).
  void clearHostNames();
  static constexpr int kHostName = 255;  // bytes of a host name, as NAME_MAX
  void clearNameWidths();
  void layoutColumns();
  void layoutLines();
  void relayout();       // layoutColumns, then layoutLines
  void relayoutLines();  // layoutLines alone
  // nullptr releases the base path; otherwise ":" second and >= 3 characters.
  bool setBasePath(const char* text);
  // The name patterns (separated by ";" or ":") of directories that scans
  // and rescans keep out, with everything below them; kept upper-cased (the
  // ASCII and the Latin-1 letters, foldUtf8Letters) and
  // joined by ";", each without the blanks and tabs around it and without
  // trailing "/" ("node_modules/" as .gitignore writes a directory), empty
  // ones dropped. nullptr or "" keeps nothing out. False without memory for
  // the copy (nothing is kept out then).
  bool setSkipPatterns(const char* text);
  // The next pattern of such a text at `*text`, as typed but without the
  // blanks and tabs around it and a trailing "/": its first character and
  // length (0 for an empty one); `*text` moves past it and its separator.
  // False at the end of the text.
  static bool nextSkipPattern(const char** text, const char** begin, size_t* length);

  // --- Navigation (tree_navigation.cc) ---
  // Each answers what a scan over the neighbouring nodes gives (see there),
  // for any array, damaged ones included.
  int32_t parentOf(int32_t i) const;
  int32_t firstChildOf(int32_t i) const;
  int32_t nextAtDepth(int32_t i) const;
  int32_t previousAtDepth(int32_t i) const;
  int32_t firstSiblingOf(int32_t i) const;
  int32_t lastSiblingOf(int32_t i) const;
  // The navigation index: for every node the nearest node of its depth
  // before and after it and its first sibling, made by layoutLines (not in
  // a run without lines), so that a cursor step, parentOf and pathOf cost a
  // few look-ups instead of a scan over the nodes in between (a million on
  // a big drive). It is used only while it still describes the array: the
  // node count and BlockArray::changes it was made for, and no edit since.
  // The edits drop it; so must code that writes depths or sibling flags
  // through node() (dropNavigation). Without memory for it (12 bytes per
  // node) the operations scan.
  void dropNavigation();
  bool navigationUsable() const;
  // Makes the index for the nodes as they are (layoutLines does, with the
  // lines): one pass over them.
  void indexNavigation();
  // The index is usable and found the nodes a proper tree: node 0 alone at
  // depth 0, each other node at most one deeper than the node before it,
  // the sibling flags on the first and last of each list and nowhere else.
  // (Whatever loads, scans and edits make is proper; a damaged tree file
  // need not be.)
  bool properTree() const;
  // The index is usable and the lines and branches were laid out for the
  // nodes as they are.
  bool linesLaidOut() const;
  struct Navigation;
  Navigation* navigation;  // owned

  // `indices` run from the root down and end with -1; `out` has room for
  // `size` bytes. Every composed path ends with "\". The empty text when an
  // index lies outside the array or the path needs more than `size` bytes.
  void composePath(const int32_t* indices, char* out, int size, bool withBase) const;
  // Static buffer of 260 bytes; empty text outside the array or when the path
  // is longer than 259 characters.
  const char* pathOf(int32_t i) const;

  // --- Search and edits (tree_edit.cc); none of them touches the disk. ---
  // The pattern is upper-cased in place. -1 for a start outside the array
  // and for patterns of 260 characters or more (no path is that long).
  // With `exact`, whether the node found matches the pattern exactly.
  int32_t search(char* pattern, int32_t start, bool withBase, bool* exact = nullptr);
  // What search(pattern, 0, withBase) gives, found without composing the
  // paths before `candidate` when the candidate matches exactly and no node
  // before it can: every node up to it of a depth at most one more than the
  // node before it (only node 0 at depth 0), no name or host name among them
  // holding a "\\" or a byte of the upper half, and none of the candidate's
  // depth sharing a name with it (DOS or folded host name). Any other case
  // walks from node 0. (A rescanned directory is found again so at the end
  // of a million nodes.)
  // In a proper tree (properTree) the search's first exact match is found
  // from the root down, at the cost of the children on the pattern's way.
  int32_t searchAt(char* pattern, int32_t candidate, bool withBase);
  int32_t firstExactMatch(const SearchPattern& p, const SearchPattern* utf8, bool withBase) const;
  // The base path is stripped ignoring case; -1 for a tree without nodes; 0
  // (the root) without memory or for a path the platform cannot make full.
  int32_t findPath(const char* path, bool insertMissing, bool stripBase);
  // The first child of `parent` whose name is `name` exactly (findPath's
  // step down one level), or -1.
  int32_t childNamed(int32_t parent, const char* name) const;
  // findPath's names: `path` without the base path (with stripBase), made
  // full by the platform, split into `names`. False when it cannot be made
  // full.
  bool namesBelowBase(const char* path, bool stripBase, PathBuf* names) const;
  // The name buffer is cut to 12 characters and upper-cased in place. -1 also
  // for a child deeper than 34 and for a full array.
  int32_t insertChild(int32_t parent, char* name);
  // insertChild(parent, name) for each of the `count` names (each of
  // DirNode::name's size, cut and upper-cased in place) in order, as one
  // move of the nodes after them: the same nodes, flags and order, in time
  // linear in the tree (and n log n in the names) instead of in the tree
  // times the names. False, with nothing done, without memory for the work
  // lists and in a sorted tree whose children are not in name order: the
  // caller then inserts one by one. `inserted` gets how many nodes were
  // added; `refused` is set when a name found no room (a full array or no
  // memory).
  bool insertChildren(int32_t parent, char (*names)[sizeof DirNode::name], uint32_t count, uint32_t* inserted,
                      bool* refused);
  // Sets the nodes after node i's subtree aside, so that the array ends
  // with that subtree: nodes inserted below it (a rescan's walk, in pre-
  // order) are then appended instead of moving every node after them, and
  // the navigation index stays. The array's limit is lowered by as many
  // nodes, so inserts are refused where they would be with the nodes in
  // place. The navigation index is made for the subtree's array (but in a
  // run without lines). putTailBack appends them again (the caller then
  // relayouts);
  // until then only edits inside the subtree may run. False, with nothing
  // changed, for an index outside the array, without memory and while a
  // tail is aside already.
  bool setTailAside(int32_t i);
  // What removeSubtree(i), then j = insertChild(parentOf(i), name of i)
  // and then inserting each of the `m` nodes of `below` (their names and
  // depths; a node of depth(i) + 1 goes below j, a deeper one below the
  // nearest node before it one depth up) give, with the lines laid out
  // (tree_replace.cc); node j keeps node i's host name. For the rescan of
  // one directory's subtree: the nodes after the old subtree move once,
  // and only the lines that change are laid out again. j, or -1 with
  // nothing changed when the edit cannot be done so: the tree is not
  // proper or not laid out (properTree, linesLaidOut), a run without
  // lines, node i is the root or has a name insertChild would change, a
  // sibling has its name but for the case of A-Z, `below` holds a name
  // insertChild would change or refuse as the same as a sibling's (or, in
  // a sorted tree, one that does not come after the sibling before it), a
  // node too deep, more nodes than the array holds, no memory.
  int32_t replaceSubtree(int32_t i, const DirNode* below, uint32_t m);
  // In a proper tree: the index after node i's subtree (count() after the
  // last).
  uint32_t subtreeEnd(int32_t i) const;
  void putTailBack();
  DirNode* tail;  // owned while aside
  uint32_t tailCount;
  uint32_t tailStart;  // where it was taken from
  bool rename(int32_t i, char* name);
  // 0 (and no change) for the root and for an index outside the array.
  int32_t removeSubtree(int32_t i);

  // --- Rendering (tree_render.cc) ---
  const char* connector(int kind) const;
  // Exactly `width` (<= 255) characters in a static buffer. The one-line
  // memory (cachedLine) is dropped by layoutLines and every edit, and is used
  // only while it still names the first node of its line.
  const char* renderLine(uint32_t line, int width);

  // --- Disk (tree_build.cc, tree_file.cc) ---
  bool build(char driveLetter, const char* basePath);
  // The tree file's name (DIRTREEC.KIV, or the unique name); static buffer.
  // The unique name is the empty text when the base directory cannot be
  // listed. See doc/tree-file.md for names and bytes.
  const char* infoFileName(char driveLetter);
  // Writes a temporary file beside the tree file and puts it in its place.
  // True when the tree was not modified or has no nodes (nothing written) or
  // the new file is in place; false, with the old file and `modified` kept,
  // when anything failed (path, create, any write, close, replace).
  bool save(char driveLetter, const char* treeFileDirectory);
  // False with the tree unchanged when the file cannot be opened; false with
  // an empty node array for a damaged file, a read error or a file without
  // node lines (callers then scan the drive).
  bool load(char driveLetter, const char* treeFileDirectory);

  // What a jump needs from one tree file, found in one pass over the file
  // without loading it (the node array stays as it is): the node count, the
  // node findPath(cwd, false, true) gives when the whole path is in the tree,
  // and search(pattern, s, false) for s = 0, that node and the node after it,
  // each with its pathOf text and the host names on its way. All as on the
  // loaded tree, when the file's nodes form a proper tree (`regular`).
  struct FileFound {
    int32_t node;            // -1: no match
    char path[kPathBuffer];  // pathOf(node); "" when it does not fit
    // The nodes on the way from the root (excluded) down to `node` that have
    // a host name of their own, as enterNode follows them: for each, where
    // its path ends in `path` (its final "\" left out) and its host name,
    // NUL-terminated at hostNames + hostAt[k].
    int hostSteps;
    uint16_t stepEnd[kDepths];
    uint16_t hostAt[kDepths];
    char hostNames[kDepths * (kHostName + 1)];
  };
  struct FileJump {
    int32_t count;
    bool regular;     // the nodes form a proper pre-order (navigation agrees); else only count is known
    int32_t cwdNode;  // -1 when cwd was not given or is not whole in the tree
    FileFound fromStart, fromCwd, afterCwd;
  };
  // False exactly when load would fail (no such file, a damaged one, more
  // nodes than the array holds, none at all) or memory runs out. Uses
  // basePath and sharedFileName as load does; `pattern` is upper-cased in
  // place; without one (nullptr) nothing is searched (every node -1).
  // Reads the file once in chunks and looks closely only at the lines that
  // can matter: those holding a piece of the pattern that every match must
  // hold, the current directory's way and the subtree of a path prefix.
  bool jumpInFile(char driveLetter, const char* treeFileDirectory, char* pattern, const char* cwd, FileJump* out);
  // Opens the tree file for reading: its handle, or -1. Callers hold a
  // DiskSection around the whole read.
  int openForReading(char driveLetter, const char* treeFileDirectory);
  // --- Change stamps (tree_stamps.cc) ---
  // Brings the tree up to date with the disk as a full scan (build) would,
  // reading again only the directories whose stamp (Platform::changeStamp)
  // differs from the one recorded when the tree last listed them, and
  // walking new directories whole; every other directory costs one stamp.
  // The records come from the last scan or refresh of this run, else from
  // the stamp file beside the tree file; without any, every directory is
  // read (and stamped). In a sorted tree the order is the scan's; in an
  // unsorted one a directory read again keeps its known children in their
  // order and gets new ones after them. A tree that would not fit the node
  // array is scanned (build), which keeps what fits. False, with the tree
  // unchanged, when memory runs out or the user aborts (a key and event 4).
  bool refresh(char driveLetter, const char* basePath, const char* treeFileDirectory);
  // Whether a refresh has records to compare with: in memory, or a stamp
  // file beside the tree file.
  bool hasStamps(char driveLetter, const char* treeFileDirectory);
  // The stamp file's name for tree file `treeFileName` (see
  // doc/tree-file.md); static buffer; "" for a name that has none.
  static const char* stampFileName(const char* treeFileName);
  // Makes `stamps` from the nodes and the stamp each directory was seen
  // with (one per node, in array order); false without memory (no stamps).
  bool takeStamps(const DirStamp* seen);
  // The same, taking over `seen` (malloc'd, count() stamps or more): the
  // records are made in its room, so a large tree needs no second array.
  // `seen` nullptr: no stamps.
  bool takeStampsOver(DirStamp* seen);
};
