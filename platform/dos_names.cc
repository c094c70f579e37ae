/*
 * Implements the DOS name rules as functions that keep nothing between calls. Names and search
 * patterns are checked part by part, then laid out as eleven blank-padded bytes so that matching
 * is a plain comparison by position. Paths are built separately, from a list of directory names
 * that each part of the text extends or shortens.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_limits.h"
#include "platform/platform.h"

namespace {

unsigned char upper(unsigned char c) { return static_cast<unsigned char>(dosUpper(static_cast<char>(c))); }

}  // namespace

bool startsWithNoCase(const char* text, const char* prefix, size_t n) {
  // When `text` is the shorter one, its NUL differs from the prefix character, so the loop returns
  // before reading past it.
  for (size_t k = 0; k < n && prefix[k]; ++k)
    if (dosUpper(text[k]) != dosUpper(prefix[k])) return false;
  return true;
}

bool equalNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (dosUpper(*a) != dosUpper(*b)) return false;
    // The bytes were found equal just above, so the end of `a` is the end of `b` too.
    if (!*a) return true;
  }
}

// Every byte is rewritten (most are already upper case), which lets the
// compiler do it in wide steps.
size_t dosUpperInPlace(char* text) {
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n; ++i) text[i] = dosUpper(text[i]);
  return n;
}

bool toDosName(std::string_view name, char* out, bool trailingDot) {
  // Only one dot is dropped: "A.." becomes "A." and is refused below for its empty extension. "."
  // and ".." stay whole and fail on their empty base.
  if (trailingDot && name.size() > 1 && name.back() == '.' && name != "..") name.remove_suffix(1);
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  size_t n = 0;
  for (unsigned char c : base) {
    if (!isDosNameChar(upper(c))) return false;
    out[n++] = static_cast<char>(upper(c));
  }
  if (!ext.empty()) {
    out[n++] = '.';
    for (unsigned char c : ext) {
      // This also refuses a second dot: "A.B.C" has the extension "B.C", which is short enough but
      // holds a character not allowed in names. `out` may be partly written by then.
      if (!isDosNameChar(upper(c))) return false;
      out[n++] = static_cast<char>(upper(c));
    }
  }
  out[n] = 0;
  return true;
}

void fcbForm(const char* dosName, char* out) {
  std::memset(out, ' ', 11);
  if (dosName[0] == '.') {  // "." and ".."
    for (int i = 0; i < 2 && dosName[i] == '.'; ++i) out[i] = '.';
    return;
  }
  const char* dot = std::strchr(dosName, '.');
  size_t baseLen = dot ? static_cast<size_t>(dot - dosName) : std::strlen(dosName);
  std::memcpy(out, dosName, std::min<size_t>(baseLen, 8));
  if (dot) std::memcpy(out + 8, dot + 1, std::min<size_t>(std::strlen(dot + 1), 3));
}

bool fcbPattern(std::string_view pattern, char* out) {
  std::memset(out, ' ', 11);
  if (pattern.size() > 1 && pattern.back() == '.') pattern.remove_suffix(1);  // as names drop it
  size_t dot = pattern.find('.');
  std::string_view parts[2] = {pattern.substr(0, dot),
                               dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1)};
  if (parts[0].empty() || parts[1].find('.') != std::string_view::npos) return false;
  const size_t width[2] = {8, 3};
  for (int p = 0; p < 2; ++p) {
    char* field = out + (p ? 8 : 0);
    size_t n = 0;
    for (unsigned char c : parts[p]) {
      if (c == '*') {
        while (n < width[p]) field[n++] = '?';
        // The rest of the part is not looked at, so "A*B" gives the same field as "A*".
        break;
      }
      unsigned char u = upper(c);
      if (n == width[p] || (u != '?' && !isDosNameChar(u))) return false;
      field[n++] = static_cast<char>(u);
    }
  }
  return true;
}

bool fcbMatch(const char* pattern, const char* name) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

bool attributesAllow(uint8_t entry, uint8_t mask) {
  // Keeps the restricted bits that the entry has and the mask lacks; a hidden directory thus needs
  // both bits in the mask.
  return (entry & (attrHidden | attrSystem | attrDirectory) & ~mask) == 0;
}

bool composeFullPath(char letter, const std::vector<std::string>& cwd, std::string_view rest, char* out) {
  std::vector<std::string> names;
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) names = cwd;
  size_t i = 0;
  // The bound includes the size itself, so an empty `rest` or a final separator yields one empty
  // part, which is skipped. After the last part `i` is size + 1 and the loop ends.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && rest[j] != '\\' && rest[j] != '/') ++j;
    std::string_view part = rest.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (names.empty()) return false;
      names.pop_back();
      continue;
    }
    std::string name;
    for (char c : part) name += dosUpper(c);
    names.push_back(name);
  }
  std::string text{dosUpper(letter), ':'};
  if (names.empty()) text += '\\';
  for (const auto& name : names) text += "\\" + name;
  // The length excludes the NUL, which the copy below adds. Nothing is written to `out` on
  // failure.
  if (text.size() > kMaxPath) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

bool isSaveTemporaryName(const char* name) {
  // The length test comes first: it makes name + 8 valid and rules out a NUL among the digits,
  // which strchr would find as a match. "~0012AF3.KIV" passes.
  if (std::strlen(name) != 12 || name[0] != '~' || std::strcmp(name + 8, ".KIV") != 0) return false;
  for (int k = 1; k < 8; ++k)
    if (!std::strchr("0123456789ABCDEF", name[k])) return false;
  return true;
}
