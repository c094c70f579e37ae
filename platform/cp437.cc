/*
 * Maps CP437 bytes to Unicode by indexing two tables, one for the low control bytes and one for
 * the upper half, and back by searching the same tables, so a changed entry alters both
 * directions. The text converters, case folders and control escaper build on these lookups and on
 * UTF-8 encoding and decoding. No state is kept between calls.
 */
#include "platform/cp437.h"

#include "platform/dos_names.h"
#include "platform/host_text.h"

namespace {

// Graphic forms of the bytes 00h-1Fh as the PC screen shows them.
const char16_t kLow[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
                           0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
                           0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

const char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

char32_t cp437ToUnicode(uint8_t byte, bool graphicControls) {
  if (byte >= 0x80) return kHigh[byte - 0x80];
  if (byte < 0x20 && graphicControls) return kLow[byte];
  if (byte == 0x7F && graphicControls) return 0x2302;
  return byte;
}

// For a character past ASCII, a result of 80h or more is a printable byte, while 01h-1Fh or 7Fh is
// a control byte whose screen symbol matches (U+263A gives 1). Callers that need a text byte
// therefore test for less than 80h, which catches -1 too.
int unicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  for (int i = 1; i < 32; ++i)
    if (kLow[i] == c) return i;
  if (c == 0x2302) return 0x7F;
  return -1;
}

// The low bits go out in groups of six, and the lead byte holds the rest: U+2502 gives E2 94 82.
// No NUL is written.
size_t appendUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char buf[4];
  for (unsigned char b : text) out.append(buf, appendUtf8(cp437ToUnicode(b, false), buf));
  return out;
}

namespace {

// The character at `p` (advanced past it), or -1 for a sequence that is not
// shortest-form UTF-8 of a Unicode scalar value.
long decodeUtf8(const unsigned char*& p) {
  unsigned char b = *p++;
  if (b < 0x80) return b;
  int more;
  long c;
  if (b >= 0xC2 && b <= 0xDF) {
    more = 1, c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    more = 2, c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    more = 3, c = b & 0x07;
  } else {
    return -1;
  }
  for (int i = 0; i < more; ++i, ++p) {
    // A NUL is no continuation byte, so a cut sequence ends here without reading past the
    // terminator; `p` is left on the byte that failed.
    if ((*p & 0xC0) != 0x80) return -1;
    c = (c << 6) | (*p & 0x3F);
  }
  static const long kShortest[4] = {0, 0x80, 0x800, 0x10000};
  // The lead byte ranges still admit overlong forms: E0 80 AF decodes to 2Fh, below the 800h that
  // three bytes must reach.
  if (c < kShortest[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  return c;
}

}  // namespace

bool utf8ToCp437InPlace(char* text) {
  auto* begin = reinterpret_cast<const unsigned char*>(text);
  // The whole text is checked before anything is written, so a refusal leaves every byte
  // untouched.
  for (const unsigned char* p = begin; *p;) {
    long c = decodeUtf8(p);
    if (c < 0) return false;
    if (c >= 0x80 && unicodeToCp437(static_cast<char32_t>(c)) < 0x80) return false;
  }
  char* out = text;
  // Input and output share the buffer. Each character has at least as many UTF-8 bytes as the one
  // byte written, so `out` never passes `p`.
  for (const unsigned char* p = begin; *p;) {
    long c = decodeUtf8(p);
    *out++ = static_cast<char>(c < 0x80 ? c : unicodeToCp437(static_cast<char32_t>(c)));
  }
  *out = 0;
  return true;
}

std::string escapeControls(std::string_view text, bool cp437) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string copy(text);  // NUL-terminated for decodeUtf8
  std::string out;
  out.reserve(copy.size());
  auto escape = [&](const unsigned char* from, const unsigned char* to) {
    for (; from < to; ++from) out += {'\\', 'x', kHex[*from >> 4], kHex[*from & 15]};
  };
  const auto* p = reinterpret_cast<const unsigned char*>(copy.c_str());
  // The end comes from the size, so a NUL inside the text is written as \x00 instead of ending it.
  const auto* end = p + copy.size();
  while (p < end) {
    const unsigned char* at = p;
    if (*p < 0x20 || *p == 0x7F) {
      escape(at, ++p);
    } else if (*p < 0x80 || cp437) {
      out += static_cast<char>(*p++);
    } else {
      long c = decodeUtf8(p);
      if (c < 0) {  // a byte that is no UTF-8 reaches the terminal alone
        // Only the first byte is settled here; the ones after it are examined again on their own.
        // E2 80 1B gives E2 unchanged, then \x80 and \x1B.
        p = at + 1;
        if (*at <= 0x9F)
          escape(at, p);
        else
          out += static_cast<char>(*at);
      } else if (c <= 0x9F) {
        escape(at, p);
      } else {
        out.append(reinterpret_cast<const char*>(at), static_cast<size_t>(p - at));
      }
    }
  }
  return out;
}

char foldAfterC3(char b) {
  auto u = static_cast<unsigned char>(b);
  // Capitals lie 20h lower: A9h becomes 89h. BFh is left out as well, because the capital of
  // U+00FF is not a C3h letter.
  return u >= 0xA0 && u <= 0xBE && u != 0xB7 ? static_cast<char>(u - 0x20) : b;
}

size_t foldUtf8Letters(const char* text, char* out, size_t room) {
  size_t n = 0;
  for (const char* c = text; *c && n + 1 < room; ++c) {
    out[n++] = dosUpper(*c);
    // The second byte is read before its place is written, which keeps folding in place correct.
    // Without room for it, the lead byte stands alone at the end.
    if (static_cast<unsigned char>(*c) == 0xC3 && c[1] && n + 1 < room) out[n++] = foldAfterC3(*++c);
  }
  out[n] = 0;
  return n;
}

bool foldedUtf8Of(const char* cp437, char* out, size_t room) {
  size_t n = 0;
  bool high = false;
  // Room for the longest UTF-8 form and the NUL is required before each character, even an ASCII
  // one, so the cut falls between characters. Bytes past the cut do not affect the result.
  for (const char* c = cp437; *c && n + 4 < room; ++c) {
    auto b = static_cast<unsigned char>(*c);
    if (b < 0x80) {
      out[n++] = dosUpper(*c);
      continue;
    }
    high = true;
    size_t k = appendUtf8(cp437ToUnicode(b), out + n);
    // Byte 81h, for example, is first written as C3 BC and then folded to C3 9C.
    if (k == 2 && static_cast<unsigned char>(out[n]) == 0xC3) out[n + 1] = foldAfterC3(out[n + 1]);
    n += k;
  }
  out[n] = 0;
  return high;
}

bool beyondCp437(const char* text, size_t n) {
  bool beyond = false;
  for (size_t i = 0; i < n;) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    size_t k = decodeUtf8(text + i, n - i, &c);
    if (k == 0) return false;
    // The loop goes on after a hit, because an invalid sequence further on must still make the
    // answer false.
    beyond = beyond || unicodeToCp437(c) < 0x80;
    i += k;
  }
  return beyond;
}
