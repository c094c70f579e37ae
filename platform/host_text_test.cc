#include "platform/host_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The cells as text: each character once (its right half as "|"), a mark
// after its character in "+", escapes as they show.
std::string shown(const char* text, int max = 64) {
  TextCell cells[64];
  int n = hostTextCells(text, std::char_traits<char>::length(text), cells, max);
  std::string out = std::to_string(n) + ":";
  for (int k = 0; k < n && k < max; ++k) {
    char32_t c = cells[k].code;
    if (c == TextCell::kWideRest) {
      out += "|";
      continue;
    }
    char text[16];
    if (c < 0x80)
      std::snprintf(text, sizeof text, "%c", static_cast<char>(c));
    else
      std::snprintf(text, sizeof text, "U+%u", static_cast<unsigned>(c));
    out += text;
    if (cells[k].mark) {
      std::snprintf(text, sizeof text, "+%u", static_cast<unsigned>(cells[k].mark));
      out += text;
    }
  }
  return out;
}

TEST(HostText, CellsOfHostNames) {
  const struct {
    const char* text;
    int max;
    const char* cells;
  } cases[] = {
      {"my project", 64, "10:my project"},
      {"Caf\xC3\xA9", 64, "4:CafU+233"},                       // é: one cell
      {"\xE6\x97\xA5\xE6\x9C\xAC", 64, "4:U+26085|U+26412|"},  // 日本: two cells each
      {"e\xCC\x81x", 64, "2:e+769x"},                          // a combining accent joins the e
      {"\xE6\x97\xA5\xCC\x81", 64, "2:U+26085+769|"},          // ... or the wide character
      {"e\xCC\x81\xCC\x81", 64, "9:e+769\\xCC\\x81"},          // a second one is shown escaped
      {"\xCC\x81"
       "a",
       64, "9:\\xCC\\x81a"},                       // nothing to join
      {"bad\xFF", 64, "7:bad\\xFF"},               // not UTF-8
      {"line\nbreak", 64, "13:line\\x0Abreak"},    // control characters
      {"\x7F\xC2\x85", 64, "12:\\x7F\\xC2\\x85"},  // DEL and a C1 control
      {"\xC0\xAF", 64, "8:\\xC0\\xAF"},            // an overlong "/"
      {"\xED\xA0\x80", 64, "12:\\xED\\xA0\\x80"},  // a surrogate
      {"\xE6\x97", 64, "8:\\xE6\\x97"},            // cut short
      {"ab\xE6\x97\xA5", 3, "4:ab "},              // no room for the wide one: counted, a blank
      {"ab\xE6\x97\xA5z", 4, "5:abU+26085|"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.text, c.max), c.cells) << c.text;
  EXPECT_EQ(hostTextCells("\xE6\x97\xA5 x", 4, nullptr, 0), 3);  // counting alone
}

// The steps an edit cursor takes agree with the cells: a character with its
// one combining mark, an escaped character whole, a byte that is not UTF-8
// (with a mark after it, as the escape's last cell takes it), and a second
// mark on its own; the cells of the steps add up to the text's.
TEST(HostText, StepsOfAnEditCursor) {
  const struct {
    const char* text;
    std::vector<size_t> steps;
  } cases[] = {
      {"ab", {1, 1}},
      {"\xE6\x97\xA5x", {3, 1}},
      {"e\xCC\x81x", {3, 1}},
      {"e\xCC\x81\xCC\x82x", {3, 2, 1}},
      {"\xCC\x81"
       "a",
       {2, 1}},
      {"\xFF\xCC\x81"
       "a",
       {3, 1}},
      {"\xE6\x97", {1, 1}},
      {"\xF0\x9F\x99\x82!", {4, 1}},
      {"a\x01"
       "b",
       {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t n = std::char_traits<char>::length(c.text);
    std::vector<size_t> steps;
    int cells = 0;
    for (size_t at = 0; at < n;) {
      size_t step = hostTextStep(c.text, n, at);
      steps.push_back(step);
      cells += hostTextCells(c.text + at, step, nullptr, 0);
      at += step;
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(cells, hostTextCells(c.text, n, nullptr, 0));
  }
}

}  // namespace
