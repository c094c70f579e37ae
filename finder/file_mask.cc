#include "finder/file_mask.h"

// One pass: only the latest "*" is ever retried, one name character further
// each time. Retrying an earlier star cannot help, because whatever that
// star could still take the latest one can take as well; so the answers are
// those of trying every split at every star, at a cost of at most the name
// length times the mask length instead of one that grows with the name
// length raised to the number of stars.
//
// The character after a "*" is always matched as one character, even when
// it is a "*" itself: `single` marks that it must not start a star.
int matchFileMask(const char* name, const char* pattern) {
  const char* afterStar = nullptr;  // the character after the latest star
  const char* retry = nullptr;      // where that star's retry starts in the name
  bool single = false;
  for (;;) {
    if (!single && *pattern == '*') {
      if (pattern[1] == '\0') return 1;  // a final star takes any rest
      afterStar = ++pattern;
      retry = name;
      single = true;
      continue;
    }
    if (*pattern == '\0') {
      if (*name == '\0') return 1;
    } else if (*name != '\0' && (*pattern == '?' || *pattern == *name)) {
      ++pattern;
      ++name;
      single = false;
      continue;
    }
    if (!afterStar || *retry == '\0') return 0;
    name = ++retry;  // the star takes one more character
    pattern = afterStar;
    single = true;
  }
}
