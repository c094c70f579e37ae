#include "platform/host_text.h"

#include <locale.h>
#include <wchar.h>

namespace {

// The C library's UTF-8 locale, made once; nullptr where it has none (every
// character then counts one cell).
locale_t utf8Locale() {
  static locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return made;
}

// Cells of a printable character (1 or 2), 0 for a combining one, -1 for
// one that cannot be shown.
int widthOf(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return -1;
  if (c < 0x7F) return 1;
  locale_t utf8 = utf8Locale();
  if (!utf8) return 1;
  locale_t before = uselocale(utf8);
  int w = wcwidth(static_cast<wchar_t>(c));
  uselocale(before);
  return w > 2 ? 2 : w;
}

// The character that starts at text[0] and its length in bytes, or 0 for a
// byte that starts no valid UTF-8 sequence (overlong forms, surrogates and
// values beyond U+10FFFF included).
size_t decode(const unsigned char* s, size_t n, char32_t* out) {
  unsigned char b = s[0];
  size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || len > n) return 0;
  char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
  for (size_t k = 1; k < len; ++k) {
    if ((s[k] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (s[k] & 0x3F);
  }
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *out = c;
  return len;
}

}  // namespace

size_t decodeUtf8(const char* text, size_t length, char32_t* out) {
  return length ? decode(reinterpret_cast<const unsigned char*>(text), length, out) : 0;
}

size_t hostTextStep(const char* text, size_t length, size_t at) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  char32_t c = 0;
  size_t step = decode(s + at, length - at, &c);
  if (step == 0) step = 1;
  // As hostTextCells draws: one combining character joins the cell before,
  // whether that shows a character or the last digit of an escape, and a
  // second one is shown escaped (a step of its own).
  if (at + step < length) {
    size_t more = decode(s + at + step, length - at - step, &c);
    if (more && widthOf(c) == 0) step += more;
  }
  return step;
}

int hostTextCells(const char* text, size_t length, TextCell* out, int max) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int cells = 0;
  bool full = false;    // a character did not fit: nothing more is written
  bool marked = false;  // the last cell carries a combining character
  auto put = [&](char32_t code, int width) {
    marked = false;
    if (!out || full || cells + width > max) {
      if (out && !full)
        for (int k = cells; k < max; ++k) out[k] = {U' ', 0};  // the room a wide character lacked
      full = full || out != nullptr;
      cells += width;
      return;
    }
    out[cells++] = {code, 0};
    if (width == 2) out[cells++] = {TextCell::kWideRest, 0};
  };
  for (size_t i = 0; i < length;) {
    char32_t c = 0;
    size_t len = decode(s + i, length - i, &c);
    int w = len ? widthOf(c) : -1;
    if (w == 0 && cells > 0 && !marked) {
      // Joins the cell before (the left half of a wide character); a second
      // one is shown escaped.
      marked = true;
      if (out && !full) {
        int at = cells - 1;
        if (at > 0 && out[at].code == TextCell::kWideRest) --at;
        out[at].mark = c;
      }
      i += len;
      continue;
    }
    if (w <= 0) {
      size_t bytes = len ? len : 1;
      static const char kHex[] = "0123456789ABCDEF";
      for (size_t k = 0; k < bytes; ++k) {
        const char esc[4] = {'\\', 'x', kHex[s[i + k] >> 4], kHex[s[i + k] & 15]};
        for (char e : esc) put(static_cast<char32_t>(e), 1);
      }
      i += bytes;
      continue;
    }
    put(c, w);
    i += len;
  }
  return cells;
}
