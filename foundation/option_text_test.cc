/*
 * Checks how the option text is put together from an environment value and the arguments, mainly
 * at the limit of its 1,024-byte buffer. A helper sets both spellings of the variable, builds an
 * argv and returns the result; each test installs its own in-memory platform and restores the
 * previous one at the end.
 */
#include "foundation/option_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_platform.h"

namespace {

struct Row {
  const char* name;
  const char* lower;  // value of "kiv", nullptr = unset
  const char* upper;  // value of "KIV"
  std::vector<std::string> args;
  std::string text;
};

std::string assemble(MemoryPlatform& p, const char* lower, const char* upper, std::vector<std::string> args) {
  p.setEnvironment("kiv", lower);
  p.setEnvironment("KIV", upper);
  std::vector<char*> argv{const_cast<char*>("kiv")};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Copied into a std::string, since the next call overwrites the static buffer.
  return assembleOptionText(static_cast<int>(argv.size() - 1), argv.data(), "kiv", "KIV");
}

TEST(OptionText, EnvironmentFirstThenArguments) {
  MemoryPlatform p;
  Platform* old = setPlatform(&p);
  // 1,000 characters and a blank make 1,001. Adding 30 gives 1,031, not below the limit of 1,023,
  // so that argument is dropped; adding 20 gives 1,021 and fits.
  const std::string thousand(1000, 'e');
  const std::string arg30(30, 'a'), arg20(20, 'b');
  const Row rows[] = {
      {"nothing", nullptr, nullptr, {}, ""},
      {"upper name only", nullptr, "/S", {}, "/S "},
      {"lower name wins", "/S", "/R", {}, "/S "},
      {"three words", "/S", nullptr, {"/R", "dos"}, "/S /R dos "},
      {"blanks split an argument", nullptr, nullptr, {"a b"}, "a b "},
      {"a set but empty value", "", "/R", {"x"}, " x "},
      {"a too long argument is dropped, a later one still fits",
       thousand.c_str(),
       nullptr,
       {arg30, arg20},
       thousand + " " + arg20 + " "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(assemble(p, r.lower, r.upper, r.args), r.text);
  }
  setPlatform(old);
}

TEST(OptionText, AnOverlongValueIsCutAfterItsLastWholeWord) {
  MemoryPlatform p;
  Platform* old = setPlatform(&p);
  // 1,020 characters of words, then a word that crosses the limit.
  std::string words;
  while (words.size() < 1020) words += "/X ";
  words.resize(1020);
  std::string value = words + " CROSSING" + std::string(3000, 'z');
  std::string text = assemble(p, value.c_str(), nullptr, {"/R"});
  EXPECT_LE(text.size(), 1023u);
  EXPECT_EQ(text, words + " ");  // no room left for /R either: 1021 + 2 >= 1023
  EXPECT_EQ(text.back(), ' ');

  // One huge word cannot be cut into an option: it is left out.
  text = assemble(p, std::string(5000, 'q').c_str(), nullptr, {"/R"});
  // No blank is found on the way back to 0, so not even a separator is stored, unlike for a set
  // but empty value.
  EXPECT_EQ(text, "/R ");

  // Exactly 1,022 characters still fit with their blank.
  std::string fits(1022, 'f');
  text = assemble(p, fits.c_str(), nullptr, {});
  EXPECT_EQ(text, fits + " ");
  setPlatform(old);
}

TEST(OptionText, TavUsesItsOwnNames) {
  MemoryPlatform p;
  Platform* old = setPlatform(&p);
  // Would show up in the text if the look-up were not limited to the two names passed.
  p.setEnvironment("kiv", "/S");
  p.setEnvironment("TAV", "-e");
  char prog[] = "tav", mask[] = "*.C";
  char* argv[] = {prog, mask, nullptr};
  EXPECT_STREQ(assembleOptionText(2, argv, "tav", "TAV"), "-e *.C ");
  setPlatform(old);
}

}  // namespace
