// Host text on the screen: the host's own names and paths (UTF-8 as a rule,
// but any bytes but "/" and NUL) as screen cells.
//
// A printable character takes the cells the terminal gives it (wcwidth in a
// UTF-8 locale: 1, or 2 for wide characters such as CJK); a combining
// character joins the cell before it. Every byte that is not part of such a
// character (bytes that are not UTF-8, control characters, a combining
// character with no cell to join) is shown as the four cells "\xHH", two
// upper-case hexadecimal digits, as the tree file writes such bytes, so that
// no name can move the cursor or hide what it holds. Pure functions; the
// character widths come from the C library's UTF-8 locale, whatever locale
// the process runs in.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextCell {
  static constexpr char32_t kWideRest = 0xFFFFFFFF;  // right half of a wide character

  char32_t code;  // the character, or kWideRest
  char32_t mark;  // a combining character drawn with it, or 0
};

// The cells of `length` bytes of host text: their number, of which the first
// `max` at most go to `out` (which may be nullptr), whole characters only (a
// wide character with one cell of room left leaves a blank there).
int hostTextCells(const char* text, size_t length, TextCell* out, int max);

// The UTF-8 character that starts `text` (`length` bytes, at least 1) in
// *out and its length in bytes, or 0 for a byte that starts no valid UTF-8
// sequence (overlong forms, surrogates and values beyond U+10FFFF included).
size_t decodeUtf8(const char* text, size_t length, char32_t* out);

// The bytes from `at` on that an edit cursor steps over as one character of
// `text` (`length` bytes; `at` below it and where a step starts: 0, or
// where one ended): a printable character with the combining character
// that joins it, a character shown escaped with all of its bytes, or one
// byte that is not UTF-8. The cells of the text up to any such point are
// hostTextCells of that prefix.
size_t hostTextStep(const char* text, size_t length, size_t at);
