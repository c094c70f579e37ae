#include "platform/memory_names.h"

#include <cstring>

#include "platform/platform.h"

namespace memory_names {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isNameChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the zero that ends its string, so a NUL byte would pass as a name character
  // without the first test.
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool toDosName(std::string_view part, std::string* out) {
  std::string base, ext;
  if (part.size() > 1 && part.back() == '.' && part != "..") part.remove_suffix(1);  // "EDIT.COM." too
  size_t dot = part.find('.');
  std::string_view b = part.substr(0, dot);
  std::string_view e = dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  // A second dot is still inside e here: "A.B.C" leaves "B.C", which fits in 3 and then fails in
  // the loop below on its dot.
  if (b.empty() || b.size() > 8 || e.size() > 3) return false;
  if (dot != std::string_view::npos && e.empty()) return false;  // "A..": one dot is dropped, not two
  for (char c : b) {
    base += upper(c);
    if (!isNameChar(static_cast<unsigned char>(base.back()))) return false;
  }
  for (char c : e) {
    ext += upper(c);
    if (!isNameChar(static_cast<unsigned char>(ext.back()))) return false;
  }
  *out = ext.empty() ? base : base + "." + ext;
  return true;
}

Fcb fcbName(const char* name) {
  Fcb f;
  f.fill(' ');
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
    std::memcpy(f.data(), name, std::strlen(name));
    return f;
  }
  size_t i = 0, n = 0;
  for (; name[i] && name[i] != '.' && n < 8; ++i) f[n++] = name[i];
  while (name[i] && name[i] != '.') ++i;
  if (name[i] == '.') ++i;
  for (n = 8; name[i] && n < 11; ++i) f[n++] = name[i];
  return f;
}

bool fcbPattern(std::string_view part, Fcb* out) {
  Fcb& f = *out;
  f.fill(' ');
  if (part == "." || part == "..") {
    std::memcpy(f.data(), part.data(), part.size());
    return true;
  }
  if (part.size() > 1 && part.back() == '.') part.remove_suffix(1);  // as names drop it
  size_t dot = part.find('.');
  std::string_view fields[2] = {part.substr(0, dot),
                                dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1)};
  if (fields[0].empty() || fields[1].find('.') != std::string_view::npos) return false;
  const size_t width[2] = {8, 3};
  for (int k = 0; k < 2; ++k) {
    size_t from = k ? 8 : 0, n = 0;
    for (char c : fields[k]) {
      if (c == '*') {
        while (n < width[k]) f[from + n++] = '?';
        break;
      }
      char u = upper(c);
      // "*" is handled before this width test, so "ABCDEFGH*" is accepted with nothing left to
      // fill, while a ninth ordinary character fails.
      if (n == width[k] || (u != '?' && !isNameChar(static_cast<unsigned char>(u)))) return false;
      f[from + n++] = u;
    }
  }
  return true;
}

bool fcbMatch(const Fcb& pattern, const Fcb& name) {
  for (size_t i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool attributesAllow(uint8_t entry, uint8_t mask) {
  // An entry both hidden and system, searched with only hidden in the mask, keeps its system bit
  // here and is held back.
  return (entry & (attrHidden | attrSystem | attrDirectory) & ~mask) == 0;
}

}  // namespace memory_names
