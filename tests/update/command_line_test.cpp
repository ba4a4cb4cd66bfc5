// The switches a provider's script gives the tool.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/texts.h"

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
    EXPECT_EQ(line.bad, *c.offending != '\0');
    EXPECT_EQ(line.offending, c.offending);
    if (!line.bad) {
      EXPECT_EQ(line.delayMinutes, c.minutes);
    }
  }
}

// The deployment staff's switches: /yearly with /update; /taxpayer: and /machine: (both, in
// letters and digits only, since they name a file and reach the server's name list) and
// /report: with /check.
TEST(CommandLine, DeploymentSwitchesGoOnlyWithTheirRun) {
  struct Case {
    std::vector<std::string> args;
    RunKind kind;
    const char* offending;  // "": taken
    bool yearly;
    const char* taxpayer;  // "" : none
    int machine;
    const char* report;
  } cases[] = {
      {{"/update", "/quiet", "/yearly", "/delay:30"}, RunKind::Update, "", true, "", 0, ""},
      {{"-YEARLY", "-Update"}, RunKind::Update, "", true, "", 0, ""},
      {{"/check", "/yearly"}, RunKind::Usage, "/yearly", false, "", 0, ""},
      {{"/yearly"}, RunKind::Usage, "/yearly", false, "", 0, ""},
      {{"/check", "/taxpayer:91440300MA5F00001K", "/Machine:3"},
       RunKind::Check,
       "",
       false,
       "91440300MA5F00001K",
       3,
       ""},
      {{"/check", "/machine:0", "/TAXPAYER:abc123"}, RunKind::Check, "", false, "abc123", 0, ""},
      {{"/check", "/taxpayer:9144"}, RunKind::Usage, "/taxpayer /machine", false, "", 0, ""},
      {{"/check", "/machine:3"}, RunKind::Usage, "/taxpayer /machine", false, "", 0, ""},
      {{"/update", "/taxpayer:9144", "/machine:3"},
       RunKind::Usage,
       "/taxpayer /machine",
       false,
       "",
       0,
       ""},
      {{"/check", "/taxpayer:..\\x", "/machine:3"},
       RunKind::Usage,
       "/taxpayer:..\\x",
       false,
       "",
       0,
       ""},
      {{"/check", "/taxpayer:91*", "/machine:3"},
       RunKind::Usage,
       "/taxpayer:91*",
       false,
       "",
       0,
       ""},
      {{"/check", "/taxpayer:123456789012345678901", "/machine:3"},
       RunKind::Usage,
       "/taxpayer:123456789012345678901",
       false,
       "",
       0,
       ""},
      {{"/check", "/taxpayer:9144", "/machine:-3"},
       RunKind::Usage,
       "/machine:-3",
       false,
       "",
       0,
       ""},
      {{"/check", "/taxpayer:9144", "/machine:123456"},
       RunKind::Usage,
       "/machine:123456",
       false,
       "",
       0,
       ""},
      {{"/check", "/report:C:\\out\\check.txt"},
       RunKind::Check,
       "",
       false,
       "",
       0,
       "C:\\out\\check.txt"},
      {{"/check", "/quiet", "/report:-"}, RunKind::Check, "", false, "", 0, "-"},
      {{"/update", "/report:x.txt"}, RunKind::Usage, "/report", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.offending, c.offending);
    if (line.bad) continue;
    EXPECT_EQ(line.yearly, c.yearly);
    EXPECT_EQ(line.taxpayer.has_value(), *c.taxpayer != '\0');
    if (line.taxpayer) {
      EXPECT_EQ(line.taxpayer->taxpayerNumber, c.taxpayer);
      EXPECT_EQ(line.taxpayer->machineNumber, c.machine);
    }
    EXPECT_EQ(line.reportPath, c.report);
  }
}

// A message box wraps a line that is too long for it where it finds room, after a "/" too:
// "[/" on one line and "delay:分钟]" on the next. Every line of the usage fits the box as it
// stands (about 40 columns under Wine, a Chinese character as wide as two letters), and every
// exit code is listed, each after a line break or a full-width separator.
TEST(CommandLine, TheUsageFitsTheBoxLineByLineAndListsEveryExitCode) {
  const std::string usage = autoreg::app_texts::kUsage;
  size_t begin = 0;
  while (begin <= usage.size()) {
    size_t end = usage.find('\r', begin);
    if (end == std::string::npos) end = usage.size();
    const std::string line = usage.substr(begin, end - begin);
    size_t columns = 0;
    for (const char c : line) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x80) ++columns;
      if (u >= 0xC0) columns += 2;
    }
    EXPECT_LE(columns, 40u) << line;
    begin = end + 1;
  }
  EXPECT_EQ(usage.rfind("用法：autoreg.exe [/update [/yearly]\r", 0), 0u);
  for (int code = 0; code <= 10; ++code) {
    const std::string entry = std::to_string(code) + " ";
    EXPECT_TRUE(usage.find("\r" + entry) != std::string::npos ||
                usage.find("；" + entry) != std::string::npos ||
                usage.find("：" + entry) != std::string::npos)
        << code;
  }
}
