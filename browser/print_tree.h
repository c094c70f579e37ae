// The print command (F6, Browser::printTree in print_tree.cc): asks for the
// character set ("IBM-PC", "ASCII") and the output file ("prn", the printer,
// or a file in the current directory of its drive), then writes the tree
// with printTreeLines inside a disk section; a file that cannot be opened
// gets "Ausgabefehler".
#pragma once

struct DirTree;

// Writes every tree line of `tree` to the open file `handle` as renderLine
// draws it, trailing blanks cut, each ending in LF, and an empty line last;
// CP437 box characters when `boxCharacters`, else ASCII. The tree's
// lineGraphics is as it was afterwards.
void printTreeLines(DirTree* tree, int handle, bool boxCharacters);
