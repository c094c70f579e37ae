/*
 * Runs parseDriveMap over a table of inputs and compares the result, written out as one line of
 * text, and the number of complaints. The wording of complaints and the homeOnly flag are not
 * compared.
 */
#include "platform/posix_drive_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DriveMapTest, ParsesEntriesAndSkipsMalformedOnes) {
  struct Case {
    const char* drives;
    const char* labels;
    const char* home;
    const char* map;  // "L=root" per drive, ";" separated, labels as "L:LABEL"
    size_t complaints;
  } cases[] = {
      {nullptr, nullptr, "/home/ann", "C=/home/ann", 0},
      {"", nullptr, nullptr, "C=/", 0},
      {"C=/home/ann;d=/srv/data/;A=/media/ann/STICK", nullptr, "/h", "A=/media/ann/STICK;C=/home/ann;D=/srv/data", 0},
      {"C=~/work;E=~", nullptr, "/home/ann", "C=/home/ann/work;E=/home/ann", 0},
      {"C=~/work;D=/d", nullptr, nullptr, "D=/d", 1},                     // ~ without HOME
      {"C=/c;;D=/d;", nullptr, "/h", "C=/c;D=/d", 0},                     // empty entries are no entries
      {"X;1=/a;CC=/b;D=rel;C=/c;C=/again;E=", nullptr, "/h", "C=/c", 6},  // each bad one once
      {"Q", nullptr, "/home/ann", "C=/home/ann", 1},                      // nothing valid: the default
      {"C=/", nullptr, "/h", "C=/", 0},
      {"C=/c;D=/d", "c=System;D=TOOLONGLABEL;D=ok;Q=x;E", "/h", "C=/c;C:SYSTEM;D=/d;D:OK", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> complaints;
    DriveMap m = parseDriveMap(c.drives, c.labels, c.home, &complaints);
    std::string got;
    // Walking the letters in order makes the text independent of the order of entries, so A comes
    // first in the third row although it is given last.
    for (int d = 0; d < 26; ++d) {
      // Labels of unmapped drives do not show: in the last row "Q=x" leaves no trace, and the two
      // complaints come from the 12-character label and the "E" without '='.
      if (!m.mapped[d]) continue;
      const char letter = static_cast<char>('A' + d);
      if (!got.empty()) got += ';';
      got += letter;
      got += '=';
      got += m.root[d];
      if (!m.label[d].empty()) {
        got += ';';
        got += letter;
        got += ':';
        got += m.label[d];
      }
    }
    EXPECT_EQ(got, c.map) << (c.drives ? c.drives : "(unset)");
    EXPECT_EQ(complaints.size(), c.complaints) << (c.drives ? c.drives : "(unset)");
  }
}

}  // namespace
