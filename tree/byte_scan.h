// Byte scans of a chunk of text, 16 or 32 bytes at a time where the
// processor has SSE2 or AVX2: the line feeds of 64 bytes, and the places of
// a short run of characters (letters in either case). Used by the jump over
// an unloaded tree file (tree_file_jump.cc).
#ifndef KIV_TREE_BYTE_SCAN_H
#define KIV_TREE_BYTE_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace byte_scan {

constexpr size_t kNone = SIZE_MAX;  // no such place
constexpr size_t kNeedleMax = 16;

// Bit k: byte k of the 64 at `p` is a line feed.
inline uint64_t lineFeeds(const unsigned char* p) {
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  auto part = [&](int k) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed))));
  };
  return part(0) | part(1) << 16 | part(2) << 32 | part(3) << 48;
#else
  uint64_t m = 0;
  for (int k = 0; k < 64; ++k) m |= static_cast<uint64_t>(p[k] == '\n') << k;
  return m;
#endif
}

#if defined(__x86_64__)
// Whether the processor and the system let AVX2 run. Asked only for big
// files: in a virtual machine every CPUID costs microseconds.
[[gnu::target("xsave")]] inline bool avx2Usable() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
  if ((_xgetbv(0) & 6) != 6) return false;  // the system saves the vector registers
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
}
#endif

// A run of characters that every line that can match holds: found letters
// in either case, other bytes as they are.
struct Needle {
  unsigned char folded[kNeedleMax];  // letters in lower case
  unsigned char fold[kNeedleMax];    // 0x20 for letters: OR-ed into a byte before comparing
  size_t length = 0;
#if defined(__x86_64__)
  bool wide = false;  // AVX2 may be used (the caller asks avx2Usable, for big inputs)

  // find with 32 bytes at a time; reads up to 31 bytes past last + length.
  [[gnu::target("avx2")]] size_t findWide(const unsigned char* data, size_t from, size_t last) const {
    const __m256i first = _mm256_set1_epi8(static_cast<char>(folded[0]));
    const __m256i firstFold = _mm256_set1_epi8(static_cast<char>(fold[0]));
    const __m256i end = _mm256_set1_epi8(static_cast<char>(folded[length - 1]));
    const __m256i endFold = _mm256_set1_epi8(static_cast<char>(fold[length - 1]));
    for (size_t p = from; p <= last; p += 32) {
      __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p)), firstFold);
      __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + length - 1)), endFold);
      auto mask = static_cast<uint32_t>(
          _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, end))));
      if (last - p < 31) mask &= (2u << (last - p)) - 1;
      for (; mask; mask &= mask - 1) {
        size_t q = p + static_cast<size_t>(__builtin_ctz(mask));
        if (at(data + q)) return q;
      }
    }
    return kNone;
  }
#endif

  // The longest run of `text` (n bytes) without bytes of `stops` or above
  // 0x7F, at most kNeedleMax of it; none (length 0) when there is no run.
  void longestRun(const char* text, size_t n, const char* stops) {
    length = 0;
    size_t best = 0, bestAt = 0;
    for (size_t k = 0; k < n;) {
      size_t run = 0;
      while (k + run < n && static_cast<unsigned char>(text[k + run]) < 0x80 && !std::strchr(stops, text[k + run]))
        ++run;
      if (run > best) {
        best = run;
        bestAt = k;
      }
      k += run + 1;
    }
    length = best < kNeedleMax ? best : kNeedleMax;
    for (size_t k = 0; k < length; ++k) {
      auto c = static_cast<unsigned char>(text[bestAt + k]);
      bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      fold[k] = letter ? 0x20 : 0;
      folded[k] = static_cast<unsigned char>(c | fold[k]);
    }
  }
  bool at(const unsigned char* p) const {
    for (size_t k = 0; k < length; ++k)
      if ((p[k] | fold[k]) != folded[k]) return false;
    return true;
  }
  // The first place in [from, to) where the whole needle lies, or kNone.
  // Reads up to 32 bytes past `to`.
  size_t find(const unsigned char* data, size_t from, size_t to) const {
    if (length == 0 || to < length || from > to - length) return kNone;
    const size_t last = to - length;
#if defined(__x86_64__)
    if (wide) return findWide(data, from, last);
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(static_cast<char>(folded[0]));
    const __m128i firstFold = _mm_set1_epi8(static_cast<char>(fold[0]));
    const __m128i end = _mm_set1_epi8(static_cast<char>(folded[length - 1]));
    const __m128i endFold = _mm_set1_epi8(static_cast<char>(fold[length - 1]));
    for (size_t p = from; p <= last; p += 16) {
      __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p)), firstFold);
      __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + length - 1)), endFold);
      auto mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, end))));
      if (last - p < 15) mask &= (2u << (last - p)) - 1;
      for (; mask; mask &= mask - 1) {
        size_t q = p + static_cast<size_t>(__builtin_ctz(mask));
        if (at(data + q)) return q;
      }
    }
#else
    for (size_t p = from; p <= last; ++p)
      if (at(data + p)) return p;
#endif
    return kNone;
  }
};

}  // namespace byte_scan

#endif  // KIV_TREE_BYTE_SCAN_H
