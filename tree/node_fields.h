// Fields after the DOS name on a node line of the tree file.
//
// A node line is kind, depth and DOS name; a reader that knows no more takes
// the name up to the first blank or "[" and ignores the rest of the line.
// Anything else a node carries follows the name as fields: for each one a
// blank, a key of letters, "=" and the value, escaped so that it holds no
// blank, no control byte and no line end:
//
//   ┬1DOCUME~1 h=Documents
//   └2MY-PRO~1 h=my\x20project\x0A2024
//
// Escaped as \xHH (two upper-case hexadecimal digits) are the bytes 0x00 to
// 0x20 (the blank included), 0x7F and "\" itself; every other byte, UTF-8
// and "[" included, stands as it is. A reader skips fields it does not know
// and words without "=", so new keys can be added without breaking older
// readers. Keys in use: "h", the host name (doc/tree-file.md).
#pragma once

#include <cstddef>

namespace node_fields {

// The longest line the reader looks at for fields; a longer line keeps the
// fields that end within it.
constexpr size_t kLineMax = 4096;

// Writes the escaped form of the `n` bytes of `value` to `out` (room for
// 4 * n + 1 bytes, NUL-terminated); returns its length.
size_t escape(const char* value, size_t n, char* out);

// Decodes an escaped value into `out` (room for `size` bytes,
// NUL-terminated); its length, or -1 when it does not fit. A "\" that does
// not start \xHH stands for itself.
long unescape(const char* value, size_t n, char* out, size_t size);

// Finds field `key` on the line (`n` bytes without the line end; the fields
// begin at the first blank after byte 2) and gives its raw value; false
// when the line has none.
bool find(const char* line, size_t n, const char* key, const char** value, size_t* length);

}  // namespace node_fields
