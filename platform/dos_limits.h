// The limits of DOS that both platforms and the layers above keep.
#pragma once

#include <cstddef>

// Characters of a full DOS path ("C:\" and the names), without its NUL; a
// path buffer holds kMaxPath + 1 bytes.
constexpr size_t kMaxPath = 259;
// Characters of an 8.3 name ("FILENAME.EXT"), without its NUL.
constexpr size_t kMaxNameLength = 12;
