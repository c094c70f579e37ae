#include "foundation/option_text.h"

#include <cstring>

#include "platform/platform.h"

namespace {

constexpr size_t kText = 1024;  // 1,023 characters and the terminating zero

// As kiv tells its option words (an empty word included).
bool optionWord(const char* word) { return std::strchr("/-+", word[0]) != nullptr; }

// Appends `n` bytes and one blank; the caller has checked that they fit.
void appendWord(char* text, size_t& length, const char* piece, size_t n) {
  std::memcpy(text + length, piece, n);
  length += n;
  text[length++] = ' ';
  text[length] = 0;
}

}  // namespace

char* assembleOptionText(int argc, char** argv, const char* firstName, const char* secondName, const char** dropped) {
  static char text[kText];
  size_t length = 0;
  text[0] = 0;
  if (dropped) *dropped = nullptr;
  const char* value = platform().environment(firstName);
  if (!value) value = platform().environment(secondName);
  if (value) {
    // A value too long for the text keeps only its whole words that fit, so
    // that no option is cut into a different one.
    size_t n = std::strlen(value);
    if (n > kText - 2) {
      n = kText - 2;
      while (n > 0 && value[n] != ' ') --n;
    }
    if (n > 0 || !*value) appendWord(text, length, value, n);
  }
  for (int i = 1; argv && i < argc; ++i) {
    if (!argv[i]) continue;
    size_t n = std::strlen(argv[i]);
    if (n + length < kText - 1)
      appendWord(text, length, argv[i], n);
    else if (dropped && !*dropped && !optionWord(argv[i]))
      *dropped = argv[i];
  }
  return text;
}
