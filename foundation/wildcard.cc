#include "foundation/wildcard.h"

int matchWildcard(const char* name, const char* pattern) {
  if (!*pattern) return !*name;
  if (*pattern != '*') {
    if (!*name) return 0;
    while ((*pattern == '?' && *name) || (*pattern && *pattern == *name)) {
      ++pattern;
      ++name;
      if (!*pattern) return !*name;
    }
    if (*pattern != '*') return 0;
  }
  while (*pattern == '*') ++pattern;
  if (!*pattern) return 1;
  const char x = *pattern;
  for (; *name; ++name) {
    if ((*name == x || x == '?') && matchWildcard(name + 1, pattern + 1)) return 1;
  }
  return 0;
}
