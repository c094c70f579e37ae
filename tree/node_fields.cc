/*
 * Converts values to and from a form that fits in one blank-free word, and locates such a word on
 * a node line. Reading takes two calls: find points at the raw value inside the caller's line
 * without copying it, and unescape then decodes it. Nothing is kept between calls.
 */
#include "tree/node_fields.h"

#include <cstring>

namespace node_fields {

namespace {

bool escaped(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '\\'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

size_t escape(const char* value, size_t n, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t o = 0;
  for (size_t k = 0; k < n; ++k) {
    auto c = static_cast<unsigned char>(value[k]);
    if (escaped(c)) {
      out[o++] = '\\';
      out[o++] = 'x';
      out[o++] = kHex[c >> 4];
      out[o++] = kHex[c & 15];
    } else {
      out[o++] = static_cast<char>(c);
    }
  }
  out[o] = 0;
  return o;
}

long unescape(const char* value, size_t n, char* out, size_t size) {
  size_t o = 0;
  for (size_t k = 0; k < n; ++k) {
    char c = value[k];
    // Both digits must lie within the value: for the three bytes \x4 the test fails at k = 0, so
    // they are copied one by one.
    if (c == '\\' && k + 3 < n && value[k + 1] == 'x') {
      int hi = hexValue(value[k + 2]), lo = hexValue(value[k + 3]);
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi << 4 | lo);
        k += 3;
      }
    }
    // Keeps one byte for the NUL: with size 4, the d of abcd meets o = 3 and gives -1, leaving out
    // unterminated.
    if (o + 1 >= size) return -1;
    out[o++] = c;
  }
  out[o] = 0;
  return static_cast<long>(o);
}

bool find(const char* line, size_t n, const char* key, const char** value, size_t* length) {
  size_t keyLength = std::strlen(key);
  size_t p = 2;
  while (p < n && line[p] != ' ') ++p;  // the DOS name and whatever sticks to it
  while (p < n) {
    while (p < n && line[p] == ' ') ++p;
    size_t start = p;
    while (p < n && line[p] != ' ') ++p;
    // The length test comes first so that the compare and the "=" stay inside the word; "h="
    // passes with an empty value.
    if (p - start > keyLength && std::memcmp(line + start, key, keyLength) == 0 && line[start + keyLength] == '=') {
      *value = line + start + keyLength + 1;
      *length = p - start - keyLength - 1;
      return true;
    }
  }
  return false;
}

}  // namespace node_fields
