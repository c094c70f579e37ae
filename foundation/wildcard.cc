#include "foundation/wildcard.h"

// One pass with a single point of return: only the latest run of stars is
// ever retried, one name character further each time. Retrying an earlier
// run cannot help, because whatever that run could still take the latest run
// can take as well. This gives the same answers as trying every split at
// every star, without the cost of that search, which grows with the name
// length raised to the number of star runs: a path pattern such as
// *A*\*A*\*A*\*A*\*C* against a 200-character path of A's never ended.
int matchWildcard(const char* name, const char* pattern) {
  const char* afterStars = nullptr;  // the pattern after the latest star run
  const char* retry = nullptr;       // where that run's retry starts in the name
  while (*name) {
    if (*pattern == '*') {
      while (*pattern == '*') ++pattern;
      if (!*pattern) return 1;  // a final star takes any rest
      afterStars = pattern;
      retry = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (afterStars) {
      pattern = afterStars;  // the star run takes one more character
      name = ++retry;
    } else {
      return 0;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern ? 0 : 1;
}
