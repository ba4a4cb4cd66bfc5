#include "app/registration_file.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/text.h"
#include "tests/support/failure_text.h"

using namespace autoreg;

// The machine number is filled with zeros on the left to three characters and never cut: 7 gives
// 007, 1234 stays whole, and -1 becomes 0-1. A trailing backslash on the directory is not doubled.
TEST(RegistrationFile, PathFromDirectoryTaxpayerAndMachine) {
  struct Case {
    const char* dir;
    const char* taxno;
    int32_t machine;
    const char* want;
  } cases[] = {
      {"D:\\KP\\Bin", "91110108MA01ABCD2X", 7, "D:\\KP\\Bin\\QW47TN91110108MA01ABCD2X007.MZQD"},
      {"D:\\KP\\Bin\\", "91110108MA01ABCD2X", 7, "D:\\KP\\Bin\\QW47TN91110108MA01ABCD2X007.MZQD"},
      {"C:\\开票\\Bin", "440301", 5, "C:\\开票\\Bin\\QW47TN440301005.MZQD"},
      {"D:\\KP\\Bin", "", 0, "D:\\KP\\Bin\\QW47TN000.MZQD"},  // empty status table
      {"D:\\KP\\Bin", "T", 1234, "D:\\KP\\Bin\\QW47TNT1234.MZQD"},
      {"D:\\KP\\Bin", "T", 42, "D:\\KP\\Bin\\QW47TNT042.MZQD"},
      {"D:\\KP\\Bin", "T", -1, "D:\\KP\\Bin\\QW47TNT0-1.MZQD"},
  };
  for (const auto& c : cases) EXPECT_EQ(RegistrationFilePath(c.dir, c.taxno, c.machine), c.want);
}

TEST(RegistrationFile, FileNamePartAndNotFoundText) {
  EXPECT_EQ(FileNamePart("D:\\KP\\Bin\\QW47TNX007.MZQD"), "QW47TNX007.MZQD");
  // A drive colon ends the directory part just as a backslash does.
  EXPECT_EQ(FileNamePart("D:QW47TNX007.MZQD"), "QW47TNX007.MZQD");
  EXPECT_EQ(FileNamePart("QW47TNX007.MZQD"), "QW47TNX007.MZQD");
  EXPECT_EQ(NotFoundText("QW47TN000.MZQD"),
            "在服务器上没有找到注册文件：QW47TN000.MZQD\r请确认您是否已缴纳本年度服务费。");
}
