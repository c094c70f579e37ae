// Wildcard matching of a whole name against a whole pattern.
//
// "*" matches any run of characters (the empty run too), "?" exactly one
// character, every other byte only itself. Bytes compare exactly, so case
// matters (callers pass upper-case names and patterns), and the dot is an
// ordinary character: "*.*" matches only names holding a dot, while "*"
// matches every name. This differs from the platform's own file-search
// wildcards.
#pragma once

// 1 when `name` matches `pattern`, else 0. Both NUL-terminated, unchanged.
// No allocation and no recursion; the time grows with the name length times
// the pattern length at most, also for long path patterns.
int matchWildcard(const char* name, const char* pattern);
