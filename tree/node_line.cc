/*
 * Takes a node line apart in two steps: parse checks kind and depth and copies the name, then
 * hostName uses the width parse reported to look for the host field. parse looks at no more than
 * 79 bytes, but hostName searches the whole length it is given, so a long host name is still
 * found.
 */
#include "tree/node_line.h"

#include <array>
#include <cstring>

#include "tree/node_fields.h"

namespace node_line {

namespace {

constexpr size_t kLineKept = 79;  // characters of a line that the node's own name comes from
constexpr char kHostKey[] = "h";  // the field of the host name (node_fields.h)
constexpr int kNameLength = 12;
constexpr int kMaxDepth = DirTree::kDepths - 1;

}  // namespace

bool parse(const unsigned char* line, size_t n, DirNode* out, size_t* width) {
  if (n < 2) return false;
  if (n > kLineKept) n = kLineKept;
  *out = DirNode{};
  switch (line[0]) {
    case kindMiddle:
      break;
    case kindFirst:
      out->setFirstChild(true);
      break;
    case kindLast:
      out->setLastChild(true);
      break;
    case kindOnly:
      out->setFirstChild(true);
      out->setLastChild(true);
      break;
    default:
      return false;
  }
  // Maps '0' (48) to 64 % 64 = 0, '1' to 1 and 'R' (82) to 98 % 64 = 34.
  int depth = (line[1] + 16) % 64;
  if (depth > kMaxDepth) return false;
  out->setDepth(depth);
  // The name ends at the first NUL, blank, "[", CR or LF.
  static constexpr auto kEndsName = [] {
    std::array<bool, 256> t{};
    for (char c : {'\0', ' ', '[', '\r', '\n'}) t[static_cast<unsigned char>(c)] = true;
    return t;
  }();
  size_t end = n - 2 < kNameLength ? n - 2 : kNameLength;
  const unsigned char* name = line + 2;
  size_t k = 0;
  while (k < end && !kEndsName[name[k]]) ++k;
  std::memcpy(out->name, name, k);
  *width = k;
  return true;
}

bool hostName(const unsigned char* text, size_t length, size_t width, char* out) {
  if (length <= width + 2) return false;
  const char* value;
  size_t n;
  if (!node_fields::find(reinterpret_cast<const char*>(text), length, kHostKey, &value, &n)) return false;
  long decoded = node_fields::unescape(value, n, out, DirTree::kHostName + 1);
  // Testing decoded first turns away an empty value and the -1 that leaves out unterminated,
  // before strlen reads it. A decoded NUL shows as a shorter strlen: a\x00b gives 3 bytes but
  // strlen 1.
  return decoded > 0 && !std::memchr(out, '/', static_cast<size_t>(decoded)) &&
         std::strlen(out) == static_cast<size_t>(decoded);
}

}  // namespace node_line
