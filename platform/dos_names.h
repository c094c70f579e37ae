// The pure DOS rules that both platforms share: which texts are 8.3 names,
// their FCB form, search patterns and how they match, which entries a
// search's attributes let through, full paths, and the upper-case and
// case-insensitive helpers of the ASCII letters that DOS names use. Pure
// functions, no state. (The host aliases of names that are no 8.3 names are
// the POSIX platform's alone: posix_names.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The upper case of an ASCII letter; every other byte as it is (DOS names
// keep code-page characters unchanged).
constexpr char dosUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// Whether the first `n` characters of `text` are those of `prefix`, letters
// in either case; stops early at the end of `prefix` (so the default `n`
// compares the whole prefix).
bool startsWithNoCase(const char* text, const char* prefix, size_t n = SIZE_MAX);
// Whether `a` and `b` are the same text, letters in either case.
bool equalNoCase(const char* a, const char* b);
// Upper-cases `text` in place (dosUpper of every byte); its length.
size_t dosUpperInPlace(char* text);

// A character DOS allows in names (upper case only). Inline: a listing
// checks every byte of every host name it reads.
namespace dos_names_detail {
struct NameChars {
  bool allowed[256] = {};
  constexpr NameChars() {
    for (int c = 'A'; c <= 'Z'; ++c) allowed[c] = true;
    for (int c = '0'; c <= '9'; ++c) allowed[c] = true;
    for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p) allowed[static_cast<unsigned char>(*p)] = true;
  }
};
inline constexpr NameChars kNameChars;
}  // namespace dos_names_detail
inline bool isDosNameChar(unsigned char c) { return dos_names_detail::kNameChars.allowed[c]; }

// The length of the NUL-terminated name `name`, and in `exact` whether it is
// a DOS name as it stands (upper-case 8.3, its own DOS form), in one pass
// over its bytes: a listing measures every host name it reads, and a step
// into a name that is its own DOS form reaches the directory so named.
inline size_t measureName(const char* name, bool* exact) {
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  size_t i = 0;
  while (isDosNameChar(p[i])) ++i;
  bool ok = i >= 1 && i <= 8;
  if (p[i] == '.') {
    const size_t ext = ++i;
    while (isDosNameChar(p[i])) ++i;
    ok = ok && i - ext >= 1 && i - ext <= 3;
  }
  if (p[i] != 0) {
    ok = false;
    while (p[i] != 0) ++i;
  }
  *exact = ok;
  return i;
}

// `name` as a DOS name (upper-cased, NUL-terminated into `out`, 13 bytes) when
// it is a valid 8.3 name: base 1-8 and an optional extension 1-3 of DOS name
// characters, letters in either case. With `trailingDot` a final "." with no
// extension is accepted ("FOO." is FOO, as DOS reads it); host names are
// checked without it. "." and ".." are never names.
bool toDosName(std::string_view name, char* out, bool trailingDot = false);

// The 11-byte FCB form of a DOS name ("A.B" -> "A       B  "; "." and ".."
// padded likewise).
void fcbForm(const char* dosName, char* out);
// The FCB form of a search pattern with "*" and "?" ("*" fills its part with
// "?"); a final "." is dropped first, as in names. False when the pattern is
// not a valid name pattern (empty, a part too long, a character DOS forbids).
bool fcbPattern(std::string_view pattern, char* out);
// DOS wildcard match of two FCB forms: "?" in the pattern matches any byte,
// padding included.
bool fcbMatch(const char* pattern, const char* name);
// Hidden, system and directory entries pass only when the search asks for
// each of their bits; read-only and archive never hide an entry.
bool attributesAllow(uint8_t entry, uint8_t mask);

// The full DOS path of `rest` (what follows the drive of a path text) on
// drive `letter` whose current directory has the names `cwd`: upper case,
// "." and ".." resolved, "\" or "/" between names, "X:\" for the root. False
// when ".." leaves the root or the result is longer than kMaxPath; `out`
// holds kMaxPath + 1 bytes.
bool composeFullPath(char letter, const std::vector<std::string>& cwd, std::string_view rest, char* out);

// Whether `name` has the form of the temporary file a tree-file save writes
// beside the tree file: "~", seven upper-case hex digits, ".KIV". Saves
// remove old files of that form, so the POSIX platform never gives an alias
// that form.
bool isSaveTemporaryName(const char* name);
