#include "common/text.h"

#include <gtest/gtest.h>

#include "common/codepage.h"

using namespace autoreg;

TEST(ZeroPad, PadsOnTheLeftAndNeverCuts) {
  struct Case {
    int32_t width;
    int64_t value;
    const char* want;
  } cases[] = {
      {3, 7, "007"},
      {3, 42, "042"},
      {3, 0, "000"},
      {3, 123, "123"},
      {3, 1234, "1234"},
      {0, 5, "5"},
      {-4, 5, "5"},
      {5, -12, "00-12"},
      {3, -2147483648LL, "-2147483648"},
      {1, 9223372036854775807LL, "9223372036854775807"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZeroPad(c.width, c.value), c.want) << c.width << "," << c.value;
}

TEST(WithClosingPeriod, AppendsUnlessTheTextAlreadyEndsASentence) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"请确认您是否已缴纳本年度服务费。", "请确认您是否已缴纳本年度服务费。"},
      {"没有找到[ 开票系统 ]！", "没有找到[ 开票系统 ]！"},
      {"是否已缴费？", "是否已缴费？"},
      {"文件“C:\\x.MZQD”", "文件“C:\\x.MZQD”"},
      {"（21）", "（21）"},
      {"（服务器的这行应答含有密码，已略去。）", "（服务器的这行应答含有密码，已略去。）"},
      {"「请稍后」", "「请稍后」"},
      {"『完』", "『完』"},
      {"【更新注册文件】", "【更新注册文件】"},
      {"等待……", "等待……"},
      {"错误：", "错误："},
      {"执行语句时发生错误：\r\r", "执行语句时发生错误：\r\r"},
      {"done.", "done."},
      {"(x)", "(x)"},
      {"a,", "a,"},
      {"ends with space ", "ends with space "},
      {"abc", "abc."},
      {"2013", "2013."},
      {"x/", "x/."},
      {"中", "中."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithClosingPeriod(c.in), c.want) << c.in;
}

TEST(Trim, RemovesControlsAndSpacesButNotTheFullWidthSpace) {
  EXPECT_EQ(Trim("  \t91110108MA01ABCD2X \r\n"), "91110108MA01ABCD2X");
  EXPECT_EQ(Trim("\xE3\x80\x80公司\xE3\x80\x80 "), "\xE3\x80\x80公司\xE3\x80\x80");
  EXPECT_EQ(Trim(" \x01\x1f "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(ReplaceAll, LeftToRightWithoutOverlap) {
  EXPECT_EQ(ReplaceAll("D:\\Bind\\Bin", "\\Bin", "\\DATABASE\\SYSTEM\\SUIT"),
            "D:\\DATABASE\\SYSTEM\\SUITd\\DATABASE\\SYSTEM\\SUIT");
  EXPECT_EQ(ReplaceAll("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(ReplaceAll("x 'NULL' 'null'", "'NULL'", "NULL"), "x NULL 'null'");
  EXPECT_EQ(ReplaceAll("none", "\\Bin", "y"), "none");
}

TEST(ReplaceAllIgnoringAsciiCase, MatchesEitherCaseAndKeepsTheRestAsItStands) {
  const struct {
    const char* s;
    const char* from;
    const char* expected;
  } cases[] = {
      {"D:\\开票\\BIN\\x\\bin", "\\Bin", "D:\\开票S\\xS"},
      {"aAaA", "aa", "SS"},
      {"Bin\\", "\\bin", "Bin\\"},
      {"", "\\bin", ""},
      {"keep", "", "keep"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAllIgnoringAsciiCase(c.s, c.from, "S"), c.expected) << c.s << " / " << c.from;
}

TEST(PathParts, DirectoryAndFileNameSplitAtTheLastSeparatorOrDriveColon) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"D:\\KP\\Bin\\QW47TN.MZQD", "D:\\KP\\Bin\\", "QW47TN.MZQD"},
      {"D:QW47TN.MZQD", "D:", "QW47TN.MZQD"},
      {"QW47TN.MZQD", "", "QW47TN.MZQD"},
      {"D:\\KP\\", "D:\\KP\\", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
  }
}

TEST(DurationText, EachFormAsItsPlaceHasAlwaysWrittenIt) {
  using std::chrono::milliseconds;
  struct Case {
    std::chrono::duration<double> length;
    DurationForm form;
    const char* want;
  } cases[] = {
      {std::chrono::duration<double>(0.25), DurationForm::Fixed, "0.250"},
      {std::chrono::duration<double>(61), DurationForm::Fixed, "61.000"},
      {std::chrono::duration<double>(-1), DurationForm::Fixed, "0.000"},
      {std::chrono::duration<double>(1.23456), DurationForm::Fixed, "1.235"},
      {milliseconds(1000), DurationForm::Shortest, "1"},
      {milliseconds(500), DurationForm::Shortest, "0.5"},
      {milliseconds(1250), DurationForm::Shortest, "1.25"},
      {milliseconds(30001), DurationForm::Shortest, "30.001"},
      {milliseconds(0), DurationForm::Shortest, "0"},
      {milliseconds(300000), DurationForm::MinutesOrSeconds, "5 分钟"},
      {milliseconds(60000), DurationForm::MinutesOrSeconds, "1 分钟"},
      {milliseconds(90000), DurationForm::MinutesOrSeconds, "90 秒"},
      {milliseconds(1500), DurationForm::MinutesOrSeconds, "2 秒"},
      {milliseconds(1), DurationForm::MinutesOrSeconds, "1 秒"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DurationText(c.length, c.form), c.want)
        << c.length.count() << " s, form " << static_cast<int>(c.form);
}

TEST(Utf8, EachCharacterAsItsFirstByteAnnouncesItAndWhetherItIsWellFormed) {
  struct Case {
    const char* bytes;
    uint32_t codePoint;
    size_t length;
    bool valid;
  } cases[] = {
      {"A", 0x41, 1, true},
      {"\xC2\xA0", 0xA0, 2, true},
      {"\xE7\xA8\x8E", 0x7A0E, 3, true},  // 税
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\x80", 0x80, 1, false},  // a continuation byte alone
      {"\xBF", 0xBF, 1, false},
      {"\xC0\x80", 0x00, 2, false},  // overlong
      {"\xC1\x81", 0x41, 2, false},
      {"\xE0\x80\x80", 0x00, 3, false},
      {"\xF0\x8F\xBF\xBF", 0xFFFF, 4, false},
      {"\xED\xA0\x80", 0xD800, 3, false},        // a surrogate
      {"\xF4\x90\x80\x80", 0x110000, 4, false},  // above U+10FFFF
      {"\xE4\xB8", 0x138, 2, false},             // cut short
      {"\xE4\x41\x42", 0x4042, 3, false},        // ASCII where continuations belong
      {"\xF8\x90\x80\x80", 0x10000, 4, false},   // 0xF8 starts nothing
      {"\xFF", 0x07, 1, false},                  // its low bits, alone at the end
  };
  for (const auto& c : cases) {
    const Utf8Char got = NextUtf8(c.bytes, 0);
    EXPECT_EQ(got.codePoint, c.codePoint) << c.bytes;
    EXPECT_EQ(got.length, c.length) << c.bytes;
    EXPECT_EQ(got.valid, c.valid) << c.bytes;
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(IsValidUtf8(std::string("ok ") + c.bytes + " ok"), c.valid) << c.bytes;
    if (c.valid) {
      std::string encoded;
      AppendUtf8(encoded, c.codePoint);
      EXPECT_EQ(encoded, c.bytes);
    }
  }
  EXPECT_TRUE(IsValidUtf8(""));
}

TEST(Utf8, ACutNeverSplitsACharacter) {
  const std::string s = "a税b";  // 税 takes bytes 1 to 3
  struct Case {
    size_t at, cut;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {9, 5}};
  for (const auto& c : cases) EXPECT_EQ(Utf8CutPoint(s, c.at), c.cut) << c.at;
  EXPECT_EQ(Utf8CutPoint("\x80\x80", 1), 0u);  // nothing but continuation bytes
}

#ifndef _WIN32
// Our own conversion (Windows has its own): a sequence that does not convert is one "?".
TEST(CodePage, EachMalformedSequenceBecomesOneQuestionMark) {
  struct Case {
    const char* utf8;
    const char* gbk;
  } cases[] = {
      {"\x80", "?"},   {"\xC0\x80", "?"},         {"\xE4\x41\x42", "?"},
      {"a\xC3", "a?"}, {"\xF8\x81\x82\x83", "?"}, {"\xE7\xA8\x8E\xFF", "\xCB\xB0?"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCodePage(936, c.utf8), c.gbk) << c.utf8;
}
#endif

TEST(CodePage, Gbk936RoundTripAndLenientDecoding) {
  const std::string gbk = "\xcb\xb0\xba\xc5";  // 税号
  EXPECT_EQ(CodePageToUtf8(936, gbk), "税号");
  EXPECT_EQ(Utf8ToCodePage(936, "税号"), gbk);
  // A lone lead byte at the end (a value cut mid-character) decodes without failing.
  const std::string cut = CodePageToUtf8(936, "\xcb\xb0\xba");
  EXPECT_EQ(cut.rfind("税", 0), 0u);
  EXPECT_GT(cut.size(), std::string("税").size());
  // No emoji in GBK: question marks (one per UTF-16 unit on Windows), never raw bytes.
  const std::string lossy = Utf8ToCodePage(936, "a\xF0\x9F\x98\x80z");
  EXPECT_TRUE(lossy == "a?z" || lossy == "a??z") << lossy;
}
