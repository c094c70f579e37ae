// The finder's wildcard rule: which file names the normal listing shows.
//
// "*" stands for any run of characters (also none), "?" for exactly one;
// every other byte matches only itself, so case matters (the walker passes an
// upper-cased mask and DOS names are upper case) and the dot is an ordinary
// character: "*.*" needs a dot in the name. Unlike matchWildcard, a "*" right
// after a "*" is an ordinary character here, so a mask holding "**" matches no
// DOS file name.
#pragma once

// 1 when the whole `name` matches the whole `pattern`, else 0. Neither text
// is changed. No recursion; the work is at most the product of the lengths.
int matchFileMask(const char* name, const char* pattern);
