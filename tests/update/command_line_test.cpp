// The switches a provider's script gives the tool.
#include <gtest/gtest.h>

#include "app/CommandLine.h"

using namespace autoreg;

// A refused line gives RunKind::Usage with bad set, while "/?" gives Usage without bad, even
// beside "/update". Two run kinds together are refused as a pair, so offending holds "/update
// /check". "/quiet" alone is refused because it names no run, but quiet is still reported as true,
// as it is when a later argument such as "x" is refused.
TEST(CommandLine, SwitchesInEitherFormAndAnyCase) {
  struct Case {
    std::vector<std::string> args;
    RunKind kind;
    bool quiet, bad;
    const char* offending;
  } cases[] = {
      {{}, RunKind::Window, false, false, ""},
      {{"/update"}, RunKind::Update, false, false, ""},
      {{"-UPDATE", "/Quiet"}, RunKind::Update, true, false, ""},
      {{"/quiet", "-check"}, RunKind::Check, true, false, ""},
      {{"/check"}, RunKind::Check, false, false, ""},
      {{"/?"}, RunKind::Usage, false, false, ""},
      {{"-?", "/update"}, RunKind::Usage, false, false, ""},
      {{"/updat"}, RunKind::Usage, false, true, "/updat"},
      {{"/update", "/force"}, RunKind::Usage, false, true, "/force"},
      {{"update"}, RunKind::Usage, false, true, "update"},
      {{"/"}, RunKind::Usage, false, true, "/"},
      {{"/update", "/check"}, RunKind::Usage, false, true, "/update /check"},
      {{"/quiet"}, RunKind::Usage, true, true, "/quiet"},
      {{"/update", "/quiet", "x"}, RunKind::Usage, true, true, "x"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.quiet, c.quiet);
    EXPECT_EQ(line.bad, c.bad);
    EXPECT_EQ(line.offending, c.offending);
  }
}

// The value must be plain digits from 0 to 30: "05" is read as 5, while 31, a sign, a fraction, a
// leading space or nothing after the colon is refused, and offending repeats the argument as
// given. A valid delay without a run is refused too, but there offending is just "/delay", without
// its value.
TEST(CommandLine, DelayTakesZeroToThirtyMinutesWithARun) {
  struct Case {
    std::vector<std::string> args;
    RunKind kind;
    int minutes;
    const char* offending;  // "": taken
  } cases[] = {
      {{"/update", "/quiet", "/delay:30"}, RunKind::Update, 30, ""},
      {{"-DELAY:7", "-Update"}, RunKind::Update, 7, ""},
      {{"/update", "/delay:0"}, RunKind::Update, 0, ""},
      {{"/check", "/quiet", "/Delay:05"}, RunKind::Check, 5, ""},
      {{"/update"}, RunKind::Update, 0, ""},
      {{"/update", "/delay:31"}, RunKind::Usage, 0, "/delay:31"},
      {{"/update", "/delay:-1"}, RunKind::Usage, 0, "/delay:-1"},
      {{"/update", "/delay:"}, RunKind::Usage, 0, "/delay:"},
      {{"/update", "/delay:1.5"}, RunKind::Usage, 0, "/delay:1.5"},
      {{"/update", "/delay: 5"}, RunKind::Usage, 0, "/delay: 5"},
      {{"/update", "/delay:100"}, RunKind::Usage, 0, "/delay:100"},
      {{"/update", "/delay"}, RunKind::Usage, 0, "/delay"},
      {{"/delay:5"}, RunKind::Usage, 5, "/delay"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.kind, c.kind);
    // The table has no column for bad: a non-empty offending text means the line must be refused.
    EXPECT_EQ(line.bad, *c.offending != '\0');
    EXPECT_EQ(line.offending, c.offending);
    // Minutes are compared for accepted lines only, so the figure in a refused row, such as the 5
    // for "/delay:5" alone, is not checked.
    if (!line.bad) EXPECT_EQ(line.delayMinutes, c.minutes);
  }
}
