/*
 * Checks the UTF-8 and CP437 conversions and the escaping of control bytes, mostly through tables
 * of inputs with their expected results. The conversion tests work on writable copies, since the
 * converter changes its argument. Refused texts are expected back byte for byte.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, Utf8ArgumentsBecomeCp437OnlyWhenEveryCharacterFits) {
  struct Row {
    const char* in;
    bool converted;
    const char* out;
  };
  // Some literals are split because a hexadecimal escape takes in every hex digit that follows:
  // "\xE1e" would be read as one escape.
  const Row rows[] = {
      {"", true, ""},
      {"/s *.txt", true, "/s *.txt"},
      {"gr\xC3\xBC\xC3\x9F"
       "e*",
       true,
       "gr\x81\xE1"
       "e*"},                                          // üß
      {"\xE2\x94\x9C\xE2\x94\x80", true, "\xC3\xC4"},  // ├─
      {"\xC2\xA0x", true, "\xFFx"},                    // no-break space
      {"\xE2\x82\xAC*", false, "\xE2\x82\xAC*"},       // € has no CP437 byte
      {"\xE2\x98\xBA", false, "\xE2\x98\xBA"},         // ☺ only as a control byte
      {"gr\xFC\xDF"
       "e",
       false,
       "gr\xFC\xDF"
       "e"},                                            // Latin-1, not UTF-8
      {"\xC3", false, "\xC3"},                          // cut sequence
      {"\xC0\xAF", false, "\xC0\xAF"},                  // overlong "/"
      {"\xE0\x80\xAF", false, "\xE0\x80\xAF"},          // overlong "/"
      {"\xED\xA0\x80", false, "\xED\xA0\x80"},          // surrogate
      {"\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80"},  // outside CP437
  };
  for (const Row& row : rows) {
    std::string text = row.in;
    SCOPED_TRACE(text);
    EXPECT_EQ(utf8ToCp437InPlace(text.data()), row.converted);
    // Going through c_str() compares only up to the new NUL; the string object keeps its old size
    // after the text shrinks.
    EXPECT_EQ(std::string(text.c_str()), row.out);
  }
}

TEST(Cp437, EveryPrintableByteSurvivesTheRoundTrip) {
  for (int b = 0x20; b < 0x100; ++b) {
    // 7Fh is a control character here, not a printable byte, so it is outside this test.
    if (b == 0x7F) continue;
    std::string text = cp437ToUtf8(std::string(1, static_cast<char>(b)));
    ASSERT_TRUE(utf8ToCp437InPlace(text.data())) << b;
    EXPECT_EQ(static_cast<unsigned char>(text.c_str()[0]), b);
    // The upper half takes two or three bytes in UTF-8, so this shows that the text shrank back to
    // one.
    EXPECT_EQ(std::string(text.c_str()).size(), 1u);
  }
}

TEST(Cp437, EscapedControlsCanNeverReachTheTerminal) {
  struct Row {
    std::string in;
    bool cp437;
    const char* out;
  };
  // The same byte 9Bh is escaped in a host text and kept in a CP437 one, so the flag alone decides
  // its fate.
  const Row rows[] = {
      {"C=/srv/data", false, "C=/srv/data"},
      {"Q\x1B[2J=/x\a", false, "Q\\x1B[2J=/x\\x07"},
      {"a\tb\x7F\\c", false, "a\\x09b\\x7F\\c"},                        // a backslash stays
      {"gr\xC3\xBCn \xE2\x82\xAC", false, "gr\xC3\xBCn \xE2\x82\xAC"},  // ü and € are characters
      {"\xC2\x9B"
       "31m",
       false, "\\xC2\\x9B31m"},  // U+009B, the one-byte CSI
      {"\x9B"
       "31m\xFF",
       false, "\\x9B31m\xFF"},                  // no UTF-8: the C1 byte alone
      {"\xC3", false, "\xC3"},                  // a cut sequence, no control
      {"\x9B\x81\x1B", true, "\x9B\x81\\x1B"},  // CP437: ¢ and ü
  };
  for (const Row& row : rows) EXPECT_EQ(escapeControls(row.in, row.cp437), row.out) << row.in;
}

}  // namespace
