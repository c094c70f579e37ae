#include "platform/posix_names.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

uint64_t hashBytes(std::string_view s, uint64_t seed) {
  uint64_t h = 0xcbf29ce484222325ull ^ seed;
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  // Final mix so that the low digits depend on every byte.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// Open-addressed set of indices into a table of 13-byte names; the table is
// the caller's, so the set stores only indices.
class NameSet {
 public:
  NameSet(const char (*names)[13], size_t capacity) : names_(names) {
    size_t n = 16;
    while (n < capacity * 2) n *= 2;
    slots_.assign(n, -1);
  }
  // The index holding `name`, or -1.
  long find(const char* name) const {
    for (size_t i = start(name);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] < 0) return -1;
      if (std::strcmp(names_[slots_[i]], name) == 0) return slots_[i];
    }
  }
  // Adds index `at` under `names[at]`; returns the index already holding it
  // (nothing added) or -1.
  long insert(long at) {
    const char* name = names_[at];
    for (size_t i = start(name);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] < 0) {
        slots_[i] = at;
        return -1;
      }
      if (std::strcmp(names_[slots_[i]], name) == 0) return slots_[i];
    }
  }
  void replace(long oldIndex, long newIndex) {
    for (long& s : slots_)
      if (s == oldIndex) s = newIndex;
  }

 private:
  size_t start(const char* name) const {
    return hashBytes(std::string_view(name, std::strlen(name)), 0) & (slots_.size() - 1);
  }
  const char (*names_)[13];
  std::vector<long> slots_;
};

}  // namespace

namespace {
struct NameChars {
  bool allowed[256] = {};
  NameChars() {
    for (int c = 'A'; c <= 'Z'; ++c) allowed[c] = true;
    for (int c = '0'; c <= '9'; ++c) allowed[c] = true;
    for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p) allowed[static_cast<unsigned char>(*p)] = true;
  }
};
const NameChars kNameChars;
}  // namespace

bool isDosNameChar(unsigned char c) { return kNameChars.allowed[c]; }

bool toDosName(std::string_view name, char* out, bool trailingDot) {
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
      if (!isDosNameChar(upper(c))) return false;
      out[n++] = static_cast<char>(upper(c));
    }
  }
  out[n] = 0;
  return true;
}

bool isExactDosName(const char* name, size_t length) {
  // The table holds upper-case letters only, so a lower-case one fails here.
  size_t base = 0;
  while (base < length && name[base] != '.') {
    if (!isDosNameChar(static_cast<unsigned char>(name[base]))) return false;
    ++base;
  }
  if (base == 0 || base > 8) return false;
  if (base == length) return true;
  const size_t ext = length - base - 1;
  if (ext == 0 || ext > 3) return false;
  for (size_t i = base + 1; i < length; ++i)
    if (!isDosNameChar(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

void dosAlias(std::string_view host, unsigned k, char* out) {
  std::string_view stem = host;
  while (!stem.empty() && stem.front() == '.') stem.remove_prefix(1);
  size_t dot = stem.rfind('.');
  std::string_view base = dot == std::string_view::npos ? stem : stem.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : stem.substr(dot + 1);
  size_t n = 0;
  for (unsigned char c : base) {
    unsigned char u = upper(c);
    if (n == 4) break;
    if (u != '~' && isDosNameChar(u)) out[n++] = static_cast<char>(u);
  }
  out[n++] = '~';
  uint64_t h = hashBytes(host, k * 0x9E3779B97F4A7C15ull);
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  while (n < 8) {
    out[n++] = kDigits[h % 36];
    h /= 36;
  }
  size_t extStart = n;
  for (unsigned char c : ext) {
    unsigned char u = upper(c);
    if (n - extStart == 3) break;
    if (u != '~' && isDosNameChar(u)) {
      if (n == extStart) out[n++] = '.', ++extStart;
      out[n++] = static_cast<char>(u);
    }
  }
  out[n] = 0;
}

void assignDosNames(const std::string_view* hosts, size_t count, char (*out)[13]) {
  std::vector<uint8_t> plain(count, 0);  // 1 valid, 2 valid and exact
  NameSet forms(out, count);
  for (size_t i = 0; i < count; ++i) {
    if (!toDosName(hosts[i], out[i])) continue;
    plain[i] = hosts[i] == out[i] ? 2 : 1;
    long j = forms.insert(static_cast<long>(i));
    if (j < 0) continue;
    // A case clash: the exact upper-case name keeps the form, nobody else does.
    if (plain[i] == 2) {
      plain[j] = 0;
      forms.replace(j, static_cast<long>(i));
    } else if (plain[j] == 2) {
      plain[i] = 0;
    } else {
      plain[i] = 0;
      plain[j] = 0;
    }
  }
  std::vector<size_t> aliased;
  for (size_t i = 0; i < count; ++i)
    if (!plain[i]) aliased.push_back(i);
  if (aliased.empty()) return;  // the common case on DOS-made trees
  NameSet taken(out, count);
  for (size_t i = 0; i < count; ++i)
    if (plain[i]) taken.insert(static_cast<long>(i));
  std::sort(aliased.begin(), aliased.end(), [&](size_t a, size_t b) { return hosts[a] < hosts[b]; });
  for (size_t i : aliased) {
    for (unsigned k = 0;; ++k) {
      dosAlias(hosts[i], k, out[i]);
      if (taken.insert(static_cast<long>(i)) < 0) break;
    }
  }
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
