#include "platform/posix_names.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Candidates of an alias tried by hash before the numbered ones.
constexpr unsigned kHashCandidates = 4;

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
// the caller's, so the set stores only indices, each beside 32 bits of its
// name's hash: a probe reads a name only when those bits agree.
class NameSet {
 public:
  NameSet(const char (*names)[13], size_t capacity) : names_(names) {
    size_t n = 16;
    while (n < capacity * 2) n *= 2;
    slots_.assign(n, kEmpty);
  }
  // Adds index `at` under `names[at]`; returns the index already holding it
  // (nothing added) or -1.
  long insert(long at) {
    const char* name = names_[at];
    const uint64_t h = hashOf(name);
    const uint64_t tag = h & 0xFFFFFFFF00000000ull;
    for (size_t i = (h >> 7) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const uint64_t slot = slots_[i];
      if (slot == kEmpty) {
        slots_[i] = tag | static_cast<uint32_t>(at);
        return -1;
      }
      const long held = static_cast<long>(slot & 0xFFFFFFFFu);
      if ((slot & 0xFFFFFFFF00000000ull) == tag && std::strcmp(names_[held], name) == 0) return held;
    }
  }
  // Puts index `newIndex` in the place of `oldIndex`, which holds the same
  // name.
  void replace(long oldIndex, long newIndex) {
    for (size_t i = startOf(names_[newIndex]); slots_[i] != kEmpty; i = (i + 1) & (slots_.size() - 1))
      if (static_cast<long>(slots_[i] & 0xFFFFFFFFu) == oldIndex) {
        slots_[i] = (slots_[i] & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(newIndex);
        return;
      }
  }

 private:
  static uint64_t hashOf(const char* name) { return hashBytes(std::string_view(name, std::strlen(name)), 0); }
  size_t startOf(const char* name) const { return (hashOf(name) >> 7) & (slots_.size() - 1); }
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  const char (*names_)[13];
  std::vector<uint64_t> slots_;
};

}  // namespace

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

namespace {

const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The parts of a host name's alias: up to 4 prefix characters from its base,
// and up to 3 characters of its last extension; `digits` is how many hash
// digits the name leaves room for (the base filled to 8 characters, and the
// three places of the extension when the name has none).
struct AliasShape {
  char prefix[5];
  char ext[4];
  int prefixLength = 0;
  int extLength = 0;
  int digits() const { return 7 - prefixLength + (extLength ? 0 : 3); }
};

AliasShape shapeOf(std::string_view host) {
  AliasShape a;
  std::string_view stem = host;
  while (!stem.empty() && stem.front() == '.') stem.remove_prefix(1);
  size_t dot = stem.rfind('.');
  std::string_view base = dot == std::string_view::npos ? stem : stem.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : stem.substr(dot + 1);
  for (char c : base) {
    auto u = static_cast<unsigned char>(dosUpper(c));
    if (a.prefixLength == 4) break;
    if (u != '~' && isDosNameChar(u)) a.prefix[a.prefixLength++] = static_cast<char>(u);
  }
  for (char c : ext) {
    auto u = static_cast<unsigned char>(dosUpper(c));
    if (a.extLength == 3) break;
    if (u != '~' && isDosNameChar(u)) a.ext[a.extLength++] = static_cast<char>(u);
  }
  return a;
}

// The alias of `shape` cut to `prefixLength` prefix characters, with the
// number `value` in base 36, lowest digit first, filling every place the
// shape leaves: the base to 8, then an extension of three digits when the
// name has none.
void writeAlias(const AliasShape& shape, int prefixLength, uint64_t value, char* out) {
  size_t n = 0;
  for (int i = 0; i < prefixLength; ++i) out[n++] = shape.prefix[i];
  out[n++] = '~';
  while (n < 8) {
    out[n++] = kDigits[value % 36];
    value /= 36;
  }
  out[n++] = '.';
  if (shape.extLength) {
    for (int i = 0; i < shape.extLength; ++i) out[n++] = shape.ext[i];
  } else {
    for (int i = 0; i < 3; ++i) {
      out[n++] = kDigits[value % 36];
      value /= 36;
    }
  }
  out[n] = 0;
}

uint64_t power36(int digits) {
  uint64_t p = 1;
  for (int i = 0; i < digits; ++i) p *= 36;
  return p;
}

}  // namespace

void dosAlias(std::string_view host, unsigned k, char* out) {
  const AliasShape shape = shapeOf(host);
  writeAlias(shape, shape.prefixLength, hashBytes(host, k * 0x9E3779B97F4A7C15ull), out);
}

namespace {

// Where the aliases of one kind of name continue when their hash candidates
// are taken: for each shortened prefix (with the same extension, or none) the
// next number not tried yet. Numbers are tried in order and only ever move
// on, so every taken alias is stepped over at most once per prefix: the
// whole assignment stays linear however many names share a prefix.
class Overflow {
 public:
  // The next free alias of `shape` after its hash candidates, into `out`,
  // claimed in `taken` under index `at`; tried with the shape's own prefix,
  // then with one character fewer each time (each step multiplying the
  // values by 36). False only when every alias with that extension is taken
  // (more than 78 billion of them), which no directory reaches.
  bool next(const AliasShape& shape, NameSet* taken, long at, char (*out)[13]) {
    for (int q = shape.prefixLength; q >= 0; --q) {
      if (full(shape, q)) continue;
      uint64_t& value = cursors_[key(shape, q)];
      const uint64_t values = power36(shape.digits() + shape.prefixLength - q);
      for (; value < values; ++value) {
        writeAlias(shape, q, value, out[at]);
        if (!isSaveTemporaryName(out[at]) && taken->insert(at) < 0) {
          ++value;
          return true;
        }
      }
    }
    return false;
  }
  // Whether every alias of `shape` with `prefixLength` prefix characters is
  // taken: then its hash candidates need not be tried.
  bool full(const AliasShape& shape, int prefixLength) const {
    auto it = cursors_.find(key(shape, prefixLength));
    return it != cursors_.end() && it->second >= power36(shape.digits() + shape.prefixLength - prefixLength);
  }

 private:
  // Prefix and extension characters are ASCII: 7 bytes and two lengths.
  static uint64_t key(const AliasShape& shape, int prefixLength) {
    uint64_t k = static_cast<uint64_t>(prefixLength) << 3 | static_cast<uint64_t>(shape.extLength);
    for (int i = 0; i < prefixLength; ++i) k = k << 8 | static_cast<unsigned char>(shape.prefix[i]);
    for (int i = 0; i < shape.extLength; ++i) k = k << 8 | static_cast<unsigned char>(shape.ext[i]);
    return k;
  }
  std::unordered_map<uint64_t, uint64_t> cursors_;
};

}  // namespace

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
  // Byte order, sorted by the first 16 bytes as two numbers (names of a big
  // folder share long prefixes, which string comparisons would read again
  // and again), the rest compared only where those are equal.
  struct Ordered {
    uint64_t head[2];
    size_t index;
  };
  std::vector<Ordered> order(aliased.size());
  for (size_t n = 0; n < aliased.size(); ++n) {
    Ordered& o = order[n];
    o.index = aliased[n];
    const std::string_view h = hosts[o.index];
    for (size_t b = 0; b < 16; ++b) {
      const uint64_t byte = b < h.size() ? static_cast<unsigned char>(h[b]) : 0;  // no host name holds NUL
      o.head[b / 8] = o.head[b / 8] << 8 | byte;
    }
  }
  std::sort(order.begin(), order.end(), [&](const Ordered& a, const Ordered& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    const std::string_view x = hosts[a.index], y = hosts[b.index];
    return x.substr(std::min<size_t>(16, x.size())) < y.substr(std::min<size_t>(16, y.size()));
  });
  Overflow overflow;
  for (const Ordered& o : order) {
    const size_t i = o.index;
    const long at = static_cast<long>(i);
    const AliasShape shape = shapeOf(hosts[i]);
    // The first candidate is the alias of the name alone; a few more salts
    // settle a rare collision, as long as the shape has free values left.
    bool done = false;
    for (unsigned k = 0; k < kHashCandidates && !done; ++k) {
      if (k == 1 && overflow.full(shape, shape.prefixLength)) break;
      writeAlias(shape, shape.prefixLength, hashBytes(hosts[i], k * 0x9E3779B97F4A7C15ull), out[i]);
      done = !isSaveTemporaryName(out[i]) && taken.insert(at) < 0;
    }
    if (!done && !overflow.next(shape, &taken, at, out)) dosAlias(hosts[i], 0, out[i]);
  }
}
