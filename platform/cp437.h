// Code page 437, the character set of every text inside the programs, and its
// conversion to Unicode for the terminal and standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The Unicode form of a CP437 byte. Bytes below 20h are control characters
// (returned as they are) unless `graphicControls` asks for the symbols the PC
// screen shows for them (as screen cells do).
char32_t cp437ToUnicode(uint8_t byte, bool graphicControls = false);
// The CP437 byte of a Unicode character, or -1 when code page 437 lacks it.
int unicodeToCp437(char32_t c);
// Writes the UTF-8 form of `c` to `out` (room for 4 bytes); returns its length.
size_t appendUtf8(char32_t c, char* out);
// A whole CP437 text in UTF-8 (control characters kept as they are).
std::string cp437ToUtf8(std::string_view text);
