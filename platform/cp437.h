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
// Converts a UTF-8 text (a command-line argument, an environment value) to
// CP437 in place. Only a text that is valid UTF-8 and whose characters all
// have a printable CP437 byte (ASCII, or 80h-FFh) is converted, and the text
// can only shrink; any other text is left as it is, so that bytes that were
// never UTF-8 are not lost and no "?" or other wildcard appears in a mask.
// True when the text is CP437 afterwards (converted or plain ASCII).
bool utf8ToCp437InPlace(char* text);

// `text` safe to echo in a message: every control byte written as "\xNN" (two
// upper-case hexadecimal digits), so that a name or value a user gave can
// never move the cursor, clear the screen or retitle the terminal. Control
// bytes are those below 20h and 7Fh; in a host text (`cp437` clear, bytes
// that reach the terminal as they are) also the C1 controls 80h-9Fh, as
// bytes of their own or in their UTF-8 form (C2h 80h-9Fh). In a CP437 text
// those bytes are characters. Everything else, backslashes included, stays.
std::string escapeControls(std::string_view text, bool cp437);
