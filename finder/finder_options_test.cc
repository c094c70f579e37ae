/*
 * Checks how option text turns into settings, help output and the stop flag. The fixture installs
 * an in-memory platform before each test, so whatever parse writes lands in a buffer the tests can
 * compare. The table-driven tests set up new options for each row, so rows cannot influence one
 * another through the settings; the output buffer, however, is shared by the rows of a test.
 */
#include "finder/finder_options.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory_platform.h"

namespace {

class FinderOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mem_.addDrive('C');
    // The platform is process-wide, so the earlier one is kept and put back in TearDown; mem_ dies
    // with the fixture, and a pointer to it left installed would dangle.
    previous_ = setPlatform(&mem_);
    options_.setDefaults();
  }
  void TearDown() override { setPlatform(previous_); }

  int helpCount() const {
    int n = 0;
    for (size_t at = 0; (at = mem_.output().find("TAV 1.04", at)) != std::string::npos; ++at) ++n;
    return n;
  }

  MemoryPlatform mem_;
  Platform* previous_ = nullptr;
  FinderOptions options_;
};

TEST_F(FinderOptionsTest, Defaults) {
  EXPECT_TRUE(options_.searchSubdirectories);
  EXPECT_TRUE(options_.startAtRoot);
  EXPECT_FALSE(options_.showLength);
  EXPECT_FALSE(options_.fuzzySearch);
  EXPECT_FALSE(options_.batchMode);
  EXPECT_EQ(options_.fuzzyCount, 20);
  EXPECT_EQ(options_.columns, 1);
  EXPECT_EQ(options_.columnWidth, 40);
  EXPECT_EQ(options_.messages, &germanMessages);
  EXPECT_FALSE(options_.stopRequested);
  EXPECT_STREQ(options_.mask, "");
}

// Rows list the complete result, so an option that disturbs an unrelated setting fails too. In
// "/c3l" the number ends at l, giving 3 columns, and l then toggles the length from off to on.
TEST_F(FinderOptionsTest, Syntax) {
  struct Case {
    const char* text;
    bool subdirs, root, length, fuzzy, batch;
    int count, columns, width;
    bool english;
    const char* mask;
  } cases[] = {
      {"m ", true, true, false, false, false, 20, 1, 40, false, "m"},
      {"-sl m ", false, true, false, false, false, 20, 1, 40, false, "m"},
      {"+l /l /l m ", true, true, true, false, false, 20, 1, 40, false, "m"},
      {"/s /s m ", true, true, false, false, false, 20, 1, 40, false, "m"},  // environment and command line
      {"-r +f /S m ", false, false, false, true, false, 20, 1, 40, false, "m"},
      {"-b m ", true, true, false, false, true, 20, 1, 40, false, "m"},
      {"/c3l m ", true, true, true, false, false, 20, 3, 40, false, "m"},
      {"/C12Z8N5 m ", true, true, false, false, false, 5, 12, 8, false, "m"},
      {"/c /z m ", true, true, false, false, false, 20, 0, 0, false, "m"},
      {"/n m ", true, true, false, false, false, 0, 1, 40, false, "m"},
      {"/e m ", true, true, false, false, false, 20, 1, 40, true, "m"},
      {"/e /d m ", true, true, false, false, false, 20, 1, 40, false, "m"},
      {"/x9q+ - / m ", true, true, false, false, false, 20, 1, 40, false, "m"},  // ignored characters
      {"a b ", true, true, false, false, false, 20, 1, 40, false, "b"},
      {"\t*.TxT\r-l\n", true, true, false, false, false, 20, 1, 40, false, "*.TxT"},
      // Beyond 16 bits the values stay at 32,767.
      {"/c70000 /n99999999 /z32768 m ", true, true, false, false, false, 32767, 32767, 32767, false, "m"},
      {"/z32767 m ", true, true, false, false, false, 20, 1, 32767, false, "m"},
  };
  for (const Case& c : cases) {
    FinderOptions o;
    // Must come before parse: the struct has no initial values of its own, and "/" toggles
    // whatever is already there.
    o.setDefaults();
    o.parse(c.text);
    EXPECT_EQ(o.searchSubdirectories, c.subdirs) << c.text;
    EXPECT_EQ(o.startAtRoot, c.root) << c.text;
    EXPECT_EQ(o.showLength, c.length) << c.text;
    EXPECT_EQ(o.fuzzySearch, c.fuzzy) << c.text;
    EXPECT_EQ(o.batchMode, c.batch) << c.text;
    EXPECT_EQ(o.fuzzyCount, c.count) << c.text;
    EXPECT_EQ(o.columns, c.columns) << c.text;
    EXPECT_EQ(o.columnWidth, c.width) << c.text;
    EXPECT_EQ(o.messages, c.english ? &englishMessages : &germanMessages) << c.text;
    EXPECT_FALSE(o.stopRequested) << c.text;
    EXPECT_STREQ(o.mask, c.mask) << c.text;
  }
  // The loop never clears the buffer, so this one check covers the rows together: each has a mask
  // and none asks for help.
  EXPECT_EQ(mem_.output(), "");
}

// Position decides: "/? /e" writes German because the help goes out before /e is reached, while
// "/e/?" has already switched to English. "" and "+s" ask for no help but lack a mask, so they get
// it as well.
TEST_F(FinderOptionsTest, HelpOnceInTheLanguageInForce) {
  struct Case {
    const char* text;
    const MessageTable* language;
  } cases[] = {
      {"", &germanMessages},       {"/e ", &englishMessages},        {"/? x ", &germanMessages},
      {"/?e ", &germanMessages},   {"/e/? ", &englishMessages},      {"/h /? -H x ", &germanMessages},
      {"/? /e ", &germanMessages}, {"-e x /d /h ", &germanMessages}, {"+s ", &germanMessages},
  };
  for (const Case& c : cases) {
    mem_.clearOutput();
    FinderOptions o;
    o.setDefaults();
    o.parse(c.text);
    EXPECT_TRUE(o.stopRequested) << c.text;
    // Comparing the whole output also catches a help text written twice, for instance by "/h /? -H
    // x".
    EXPECT_EQ(mem_.output(), std::string("TAV 1.04   Sun Jan 31 09:03:24 1993\n") + c.language->helpText + "\n")
        << c.text;
  }
}

TEST_F(FinderOptionsTest, HelpFirstLineNamesTheProject) {
  for (const MessageTable* m : {&englishMessages, &germanMessages}) {
    std::string help = m->helpText;
    std::string first = help.substr(0, help.find('\n'));
    EXPECT_NE(first.find("kiv/tav"), std::string::npos) << first;
    // Either spelling passes, since one loop checks both languages.
    EXPECT_TRUE(first.find("issue tracker") != std::string::npos || first.find("Issue-Tracker") != std::string::npos)
        << first;
    EXPECT_EQ(first.find('@'), std::string::npos) << first;
    EXPECT_EQ(help.back(), ']');  // no line end after the last line
  }
}

}  // namespace
