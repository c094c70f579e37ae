// The print command (F6, Browser::printTree in print_tree.cc): asks for the
// character set ("IBM-PC", "ASCII") and the output file ("prn", the printer,
// or a file in the current directory of its drive), then writes the tree
// with printTreeLines inside a disk section; a file that cannot be opened
// gets "Ausgabefehler".
//
// In the host view the lines are the host view's (tree/host_layout.h), as
// UTF-8 text: the host names, the root as the drive's host path, and box
// characters in their Unicode forms (a CP437 byte has no place in a UTF-8
// file); ASCII connectors as in the DOS view.
#pragma once

struct DirTree;
struct HostLayout;

// Writes every tree line of `tree` to the open file `handle` as renderLine
// draws it, trailing blanks cut, each ending in LF, and an empty line last;
// CP437 box characters when `boxCharacters`, else ASCII. The tree's
// lineGraphics is as it was afterwards.
void printTreeLines(DirTree* tree, int handle, bool boxCharacters);
// The same for the host view: the lines of `layout` (up to date for `tree`)
// in UTF-8, as the host view shows them but whole: bytes a name holds that
// are not printable UTF-8 as the text "\xHH". False, with nothing written,
// when the memory for a line runs out.
bool printHostTreeLines(DirTree* tree, HostLayout* layout, int handle, bool boxCharacters);
