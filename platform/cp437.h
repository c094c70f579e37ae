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

// Case folding as host names are matched without regard to case: the ASCII
// letters and the Latin-1 letters of UTF-8 ("é", C3 A9) become capitals
// ("É", C3 89); other letters stay as they are on disk.
//
// foldAfterC3: the second byte of a UTF-8 letter C3 xx with its case
// folded: U+00E0 to U+00FE but for the division sign (C3 A0-BE) become
// their capitals (C3 80-9E).
char foldAfterC3(char b);
// `text` (UTF-8, or any bytes) folded so, at most `room` - 1 bytes and a
// NUL to `out` (which may be `text` itself: the length stays); their number.
size_t foldUtf8Letters(const char* text, char* out, size_t room);
// The UTF-8 form of a CP437 text folded so, whole characters and a NUL in
// `out` (`room` bytes, at least 1); false when the text has no byte of the
// upper half (the form is the text itself, its letters upper-cased).
bool foldedUtf8Of(const char* cp437, char* out, size_t room);
// Whether `text` (`n` bytes) is UTF-8 because code page 437 lacks one of its
// characters, as an argument that could not be converted is: valid UTF-8
// holding a character without a printable CP437 byte. Such a text is in
// the form of host names already.
bool beyondCp437(const char* text, size_t n);

// `text` safe to echo in a message: every control byte written as "\xNN" (two
// upper-case hexadecimal digits), so that a name or value a user gave can
// never move the cursor, clear the screen or retitle the terminal. Control
// bytes are those below 20h and 7Fh; in a host text (`cp437` clear, bytes
// that reach the terminal as they are) also the C1 controls 80h-9Fh, as
// bytes of their own or in their UTF-8 form (C2h 80h-9Fh). In a CP437 text
// those bytes are characters. Everything else, backslashes included, stays.
std::string escapeControls(std::string_view text, bool cp437);
