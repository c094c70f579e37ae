#include "finder/file_mask.h"

int matchFileMask(const char* name, const char* pattern) {
  // Single characters and "?" are taken without recursion; only a "*" that is
  // followed by more pattern tries the positions of the name.
  for (;;) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') {
      char p = pattern[1];
      if (p == '\0') return 1;
      for (const char* n = name; *n; ++n) {
        if ((*n == p || p == '?') && matchFileMask(n + 1, pattern + 2)) return 1;
      }
      return 0;
    }
    if (*name == '\0') return 0;
    if (*pattern != '?' && *pattern != *name) return 0;
    ++name;
    ++pattern;
  }
}
