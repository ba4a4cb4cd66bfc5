// A run's record for autoreg.log: each entry stamped, one entry per line, bounded in size.
#include "app/update/run_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace autoreg;

namespace {

TEST(RunRecord, StampsEachEntryAndKeepsOneEntryPerLine) {
  RunRecord record;
  record.Add("USER test");
  record.Add("在服务器上没有找到注册文件：QW47TN1.MZQD\r请确认您是否已缴纳本年度服务费。");
  record.Add("530 bad\r\n+9.999 s  forged\x1b[31m");
  { StepTime step(record, "下载"); }
  const std::string text = record.Text();
  const std::string stamp = "+0.000 s  ";
  const std::string indent(stamp.size(), ' ');
  const std::string want = stamp + "USER test\r\n" + stamp +
                           "在服务器上没有找到注册文件：QW47TN1.MZQD\r\n" + indent +
                           "请确认您是否已缴纳本年度服务费。\r\n" + stamp + "530 bad\r\n" + indent +
                           "+9.999 s  forged?[31m\r\n" + stamp + "下载：0.000 秒\r\n";
  // The stamps depend on the clock: compare with them brought to +0.000.
  std::string normalised;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at) + 2;
    std::string line = text.substr(at, end - at);
    if (line[0] == '+') line = stamp + line.substr(line.find("  ") + 2);
    const size_t colon = line.find("下载：");
    if (colon != std::string::npos) line = line.substr(0, colon) + "下载：0.000 秒\r\n";
    normalised += line;
    at = end;
  }
  EXPECT_EQ(normalised, want);
}

TEST(RunRecord, SecondsHaveThreeDecimals) {
  EXPECT_EQ(SecondsText(0.25), "0.250");
  EXPECT_EQ(SecondsText(61), "61.000");
  EXPECT_EQ(SecondsText(-1), "0.000");
}

}  // namespace

// One endless line (a reply, or a value the table holds) keeps its start only, and the
// lines after it are still recorded: one line of 248 KiB once pushed every later line out.
TEST(RunRecord, AnEndlessLineKeepsItsStartAndTheLinesAfterItStay) {
  RunRecord record;
  record.Add("< 220 " + std::string(300 * 1024, 'x'));
  record.Add("> USER test");
  record.AddFinal("显示给用户：done");
  const std::string text = record.Text();
  EXPECT_LT(text.size(), 16u * 1024u);
  EXPECT_NE(
      text.find("xxxx……（这一行共 " + std::to_string(6 + 300 * 1024) + " 字节，只记下开头）\r\n"),
      std::string::npos);
  EXPECT_NE(text.find("> USER test\r\n"), std::string::npos) << "the later line was lost";
  EXPECT_EQ(text.find("没有记下（"), std::string::npos);
}

// A server that floods the exchange: the record keeps its first 256 KiB, says how many lines
// it dropped, and still ends with what the user was told.
TEST(RunRecord, KeepsAtMost256KiBAndCountsTheLinesItDropped) {
  RunRecord record;
  for (int i = 0; i < 100000; ++i) record.Add("< 120 Ready soon, line " + std::to_string(i));
  record.AddFinal("显示给用户：done");
  const std::string text = record.Text();
  EXPECT_LE(text.size(), 256u * 1024u);
  EXPECT_NE(text.find("line 0\r\n"), std::string::npos);
  const size_t kept = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) - 2;
  const std::string dropped = "…… 另有 " + std::to_string(100000 - kept) + " 行没有记下";
  EXPECT_NE(text.find(dropped), std::string::npos) << text.substr(text.size() - 300);
  const std::string last = "显示给用户：done\r\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}
