#include "foundation/critical_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_platform.h"

namespace {

TEST(CriticalError, CodeTexts) {
  const char* const texts[] = {
      "attempt to write to a write-protected disk",
      "unknown unit for driver",
      "drive not ready",
      "unknown command given to driver",
      "cyclic-redundancy-check (CRC) error in data",
      "bad device driver request structure length",
      "seek error",
      "unknown media type",
      "sector not found",
      "printer out of paper",
      "write fault",
      "read fault",
      "general failure",
      "sharing violation",
      "lock violation",
      "invalid disk change",
      "FCB unavailable",
      "sharing buffer overflow",
      "code page mismatch",
      "out of input",
      "insufficient disk space",
  };
  for (int code = 0; code < 64; ++code) {
    const char* expected = code % 32 < 21 ? texts[code % 32] : "";
    EXPECT_STREQ(errorCodeText(code), expected) << code;
  }
}

TEST(CriticalError, PlaceTexts) {
  struct Row {
    uint16_t status;
    const char* text;
  };
  const Row rows[] = {
      {0x0000, "read error on drive A\nlocation: DOS\n"},
      {0x0102, "write error on drive C\nlocation: DOS\n"},
      {0x0203, "read error on drive D\nlocation: file allocation table (FAT)\n"},
      {0x0402, "read error on drive C\nlocation: directory\n"},
      {0x0719, "write error on drive Z\nlocation: data area\n"},
      {0x8000, "common device error\n"},
      {0x8702, "common device error\n"},
  };
  for (const Row& r : rows) EXPECT_STREQ(errorPlaceText(r.status), r.text) << r.status;
}

// A prompt that answers from a script and records what it was shown.
struct Prompt {
  static inline std::vector<int> answers;
  static inline std::vector<std::string> messages;
  static int ask(const char* message, int mode) {
    EXPECT_EQ(mode, 1);
    messages.push_back(message);
    if (answers.empty()) return 1;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  static void reset(std::vector<int> script) {
    answers = std::move(script);
    messages.clear();
  }
};

class CriticalErrorSections : public ::testing::Test {
 protected:
  void TearDown() override {
    clearErrorPrompt();
    while (depth-- > 0) leaveDiskSection();
  }
  void enter() {
    enterDiskSection();
    ++depth;
  }
  void leave() {
    leaveDiskSection();
    --depth;
  }
  // One error on drive C; returns the answer and whether the user was asked.
  std::pair<int, bool> error() {
    size_t before = Prompt::messages.size();
    int answer = criticalErrorHandler(0x0002, 2);
    return {answer, Prompt::messages.size() > before};
  }
  int depth = 0;
};

TEST_F(CriticalErrorSections, MessageAndAnswers) {
  EXPECT_EQ(criticalErrorHandler(0x0002, 2), 3);  // no prompt: fail silently
  setErrorPrompt(Prompt::ask);
  Prompt::reset({1, 2, 0, 7});
  EXPECT_EQ(criticalErrorHandler(0x8000, 25), 3);
  EXPECT_EQ(criticalErrorHandler(0x0102, 0), 1);
  EXPECT_EQ(criticalErrorHandler(0x0002, 2), 3);  // unexpected answers fail
  EXPECT_EQ(criticalErrorHandler(0x0002, 2), 3);
  ASSERT_EQ(Prompt::messages.size(), 4u);
  EXPECT_EQ(Prompt::messages[0], "common device error\nerror: ");
  EXPECT_EQ(Prompt::messages[1],
            "write error on drive C\nlocation: DOS\nerror: attempt to write to a write-protected disk");
  // Outside a section FAIL holds for the one error only.
  Prompt::reset({1});
  EXPECT_EQ(error(), std::make_pair(3, true));
  EXPECT_EQ(error(), std::make_pair(3, true));
  clearErrorPrompt();
  EXPECT_EQ(error(), std::make_pair(3, false));
}

TEST_F(CriticalErrorSections, FailHoldsForTheRestOfTheOutermostSection) {
  setErrorPrompt(Prompt::ask);
  Prompt::reset({2, 2, 1});
  enter();
  EXPECT_EQ(error(), std::make_pair(1, true));  // RETRY asks again next time
  EXPECT_EQ(error(), std::make_pair(1, true));
  enter();
  EXPECT_EQ(error(), std::make_pair(3, true));  // FAIL in the inner section
  EXPECT_EQ(error(), std::make_pair(3, false));
  leave();
  EXPECT_EQ(error(), std::make_pair(3, false));  // still failing in the outer one
  leave();
  Prompt::reset({2});
  EXPECT_EQ(error(), std::make_pair(1, true));  // closed: asking again

  // An unexpected answer fails the one error but does not silence the section.
  Prompt::reset({0, 1});
  enter();
  EXPECT_EQ(error(), std::make_pair(3, true));
  EXPECT_EQ(error(), std::make_pair(3, true));
  EXPECT_EQ(error(), std::make_pair(3, false));
  leave();

  // A new outermost section starts without the old FAIL; an unpaired leave
  // does not leave the depth below zero.
  leaveDiskSection();
  Prompt::reset({1, 2});
  enter();
  EXPECT_EQ(error(), std::make_pair(3, true));
  EXPECT_EQ(error(), std::make_pair(3, false));
  leave();
  enter();
  EXPECT_EQ(error(), std::make_pair(1, true));
  leave();
}

// The guard leaves its section on every way out, once: an early leave and
// the destructor together close one level only.
TEST_F(CriticalErrorSections, GuardLeavesOnce) {
  setErrorPrompt(Prompt::ask);
  Prompt::reset({1, 2});
  enter();
  {
    DiskSection inner;
    EXPECT_EQ(error(), std::make_pair(3, true));  // FAIL
    inner.leave();
    EXPECT_EQ(error(), std::make_pair(3, false));  // the outer section still fails
  }
  EXPECT_EQ(error(), std::make_pair(3, false));
  leave();
  EXPECT_EQ(error(), std::make_pair(1, true));  // all closed: RETRY asked
}

TEST_F(CriticalErrorSections, ThroughThePlatform) {
  MemoryPlatform p;
  p.addDrive('C');
  p.addDirectory("C:\\DOS");
  Platform* old = setPlatform(&p);
  installCriticalErrorHandler();
  EXPECT_EQ(p.criticalErrorHandler(), &criticalErrorHandler);

  setErrorPrompt(Prompt::ask);
  Prompt::reset({2, 1});
  enter();
  p.failNext('C', 3);
  EXPECT_EQ(p.changeDirectory("C:\\DOS"), dosCriticalFail);
  ASSERT_EQ(Prompt::messages.size(), 2u);  // asked, retried, asked again, failed
  EXPECT_EQ(Prompt::messages[0], "read error on drive C\nlocation: directory\nerror: drive not ready");
  EXPECT_EQ(Prompt::messages[1], Prompt::messages[0]);
  EXPECT_EQ(p.changeDirectory("C:\\DOS"), dosCriticalFail);  // the third fault, silently
  EXPECT_EQ(Prompt::messages.size(), 2u);
  EXPECT_EQ(p.changeDirectory("C:\\DOS"), dosOk);  // no faults left
  leave();

  p.setCriticalErrorHandler(nullptr);
  setPlatform(old);
}

}  // namespace
