// Reading the taxpayer identity from status tables that pxlib wrote (make_installations.sh),
// through the App Paths entry; the database's cursor and failure text; the module hooks.
#include <gtest/gtest.h>

#include <optional>

#include "common/errors.h"
#include "common/registry.h"
#include "common/text.h"
#include "installation.h"
#include "kp/invoicing_system.h"
#include "tests/support/failure_text.h"
#include "ui/program_cursor.h"

#ifdef _WIN32
#include <objbase.h>
#else
#include "tests/db/largest_allocation.h"
#endif

using namespace autoreg;
using namespace kptest;
using autoreg::test::FailureText;

namespace {

const std::string kWrap = "执行语句时发生错误：";
const std::string kQuoted = "\r\r相关语句：select * from 系统状态信息";
const std::string kNoFailure = "<no failure>";
const char* const kSuit = "\\KP\\DATABASE\\SYSTEM\\SUIT\\";

struct StatusCase {
  const char* installation;
  std::optional<TaxpayerIdentity> identity;
  std::string error;  // the whole failure text, or "" for none
};

TaxpayerIdentity Identity(const char* taxpayer, int32_t machine, const char* company) {
  return {taxpayer, machine, company};
}

std::vector<StatusCase> Cases() {
  const std::string table = "表“系统状态信息”无法读取：";
  return {
      {"short", Identity("91110108MA01ABCD2X", 1, "北京示例科技有限公司"), ""},
      {"long", Identity("440300MA5F00000A", 70000, "深圳示例有限公司"), ""},
      {"number", Identity("310000000000001", 12, "上海示例有限公司"), ""},
      {"alpha", Identity("110000000000002", 7, "北京第二公司"), ""},
      {"nulls", Identity("", 0, "空值公司"), ""},
      {"spaces", Identity("91110108MA01AB", 3, "示例公司　  "), ""},
      {"empty", std::nullopt, ""},
      {"two-rows", Identity("110000000000004", 4, "第一行公司"), ""},
      {"alpha-bad", std::nullopt, "'12A' is not a valid integer value"},
      {"missing-column", std::nullopt, "Field '开票机号' not found"},
      {"missing-table", std::nullopt, ""},  // checked below: the message names the file
      {"truncated", std::nullopt,
       kWrap + table + "文件已截断：数据块 1 的记录需要 2176 字节，文件只有 2100 字节" + kQuoted},
      {"corrupted", std::nullopt, kWrap + table + "第 2 个字段的类型未知（0x7F）" + kQuoted},
      // Memo values of 100000 bytes: refused, or not read, from their stored length.
      {"long-taxpayer", std::nullopt,
       "开票系统中的税号过长（系统状态信息表中的税号超过 64 个字节），不是有效的税号，"
       "无法确定注册文件名。\r请在开票系统中核对税号后再试。"},
      {"longest-taxpayer", Identity(std::string(64, '1').c_str(), 2, "最长税号公司"), ""},
      {"long-machine", std::nullopt,
       "'" + std::string(10, '9') + "…' is not a valid integer value"},
      {"long-company", Identity("110000000000012", 3, ""), ""},
  };
}

void ExpectSame(const std::optional<TaxpayerIdentity>& got,
                const std::optional<TaxpayerIdentity>& want) {
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!want) return;
  EXPECT_EQ(got->taxpayerNumber, want->taxpayerNumber);
  EXPECT_EQ(got->machineNumber, want->machineNumber);
  EXPECT_EQ(got->companyName, want->companyName);
}

class Status : public ::testing::Test {
 protected:
  void SetUp() override { RemoveAppPaths(); }
  void TearDown() override { RemoveAppPaths(); }
  void Install(const std::string& programDir) { SetAppPath(kRegSz, programDir + "\\KP\\Bin"); }
  ProgramCursor cursor;
  InvoicingSystem kp{cursor};
};

TEST_F(Status, FirstRowOfTheStatusTable) {
  for (const StatusCase& c : Cases()) {
    SCOPED_TRACE(c.installation);
    Install(Prepared(c.installation));
    cursor.Set(CursorShape::Wait);
    std::optional<TaxpayerIdentity> identity;
    std::string error = FailureText([&] { identity = kp.ReadSystemStatus(); });
    if (error == kNoFailure) error.clear();
    ExpectSame(identity, c.identity);
    if (std::string(c.installation) == "missing-table") {
      // The program directory comes back in Windows form, natively too.
      const std::string dir = ReplaceAll(Prepared("missing-table"), "/", "\\");
      EXPECT_EQ(error.rfind(kWrap + "找不到表“系统状态信息”：文件“" + dir, 0), 0u) << error;
      EXPECT_NE(error.find("系统状态信息.DB”不存在" + kQuoted), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, c.error);
      // Whichever way the read ended, the invoicing system's table is not left open.
      EXPECT_FALSE(HeldOpen(Prepared(c.installation) + kSuit + "系统状态信息.DB"));
    }
    EXPECT_EQ(cursor.Shape(), CursorShape::Default);
  }
}

// A status table with a second name elsewhere (a hard link a user planted to another file) is
// not read: the elevated tool shows nothing of that file, not even its first bytes.
TEST_F(Status, AStatusTableThatIsALinkToAnotherFileIsRefused) {
  Install(Prepared("hardlinked"));
  const std::string failure = FailureText([&] { kp.ReadSystemStatus(); });
  EXPECT_EQ(failure.rfind(kWrap + "表“系统状态信息”无法读取：“", 0), 0u) << failure;
  const std::string tail = "系统状态信息.DB”是指向其他文件的链接，为安全起见不予读取" + kQuoted;
  ASSERT_GE(failure.size(), tail.size()) << failure;
  EXPECT_EQ(failure.substr(failure.size() - tail.size()), tail) << failure;
  EXPECT_EQ(failure.find("65"), std::string::npos) << failure;
}

TEST_F(Status, FailuresKeepTheirKind) {
  const std::vector<std::pair<const char*, bool (*)(const Exception&)>> cases = {
      {"alpha-bad",
       [](const Exception& e) { return dynamic_cast<const ConvertError*>(&e) != nullptr; }},
      {"missing-column",
       [](const Exception& e) { return dynamic_cast<const DatabaseError*>(&e) != nullptr; }},
  };
  for (const auto& [name, rightKind] : cases) {
    SCOPED_TRACE(name);
    Install(Prepared(name));
    bool rightlyKinded = false;
    try {
      kp.ReadSystemStatus();
    } catch (const Exception& e) {
      rightlyKinded = rightKind(e);
    }
    EXPECT_TRUE(rightlyKinded);
  }
}

TEST_F(Status, NothingIsReadWhenTheDatabaseIsNotFound) {
  cursor.Set(CursorShape::Wait);
  EXPECT_EQ(FailureText([&] { kp.ReadSystemStatus(); }), "没有找到[ 开票系统 ]！");
  // The table was never reached: the busy cursor stays.
  EXPECT_EQ(cursor.Shape(), CursorShape::Wait);
  cursor.Set(CursorShape::Default);
}

TEST_F(Status, EachCallReadsTheTableAfresh) {
  Install(Prepared("swap"));
  const std::string kpDir = Prepared("swap") + "\\KP";
  const std::string table = kpDir + "\\DATABASE\\SYSTEM\\SUIT\\系统状态信息.DB";
  for (const auto& [file, taxpayer, machine] :
       {std::make_tuple("before.DB", "110000000000009", 9),
        std::make_tuple("after.DB", "110000000000010", 10)}) {
    CopyTableFile(kpDir + "\\" + file, table);
    const std::optional<TaxpayerIdentity> identity = kp.ReadSystemStatus();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->taxpayerNumber, taxpayer);
    EXPECT_EQ(identity->machineNumber, machine);
    EXPECT_FALSE(HeldOpen(table));
  }
}

#ifndef _WIN32
// A memo of 100000 bytes where a taxpayer number, a machine number or a company name belongs
// is judged by its stored length: its bytes are never read into memory (a memo of hundreds
// of megabytes made the run take gigabytes).
TEST_F(Status, AValueFarLongerThanItsColumnCouldMeanIsNeverReadWhole) {
  for (const char* name : {"long-taxpayer", "long-machine", "long-company"}) {
    SCOPED_TRACE(name);
    Install(Prepared(name));
    std::string failure;
    const size_t largest = autoreg::test::LargestAllocationDuring(
        [&] { failure = FailureText([&] { kp.ReadSystemStatus(); }); });
    EXPECT_LT(largest, 100000u) << failure;
  }
}
#endif

// Installation folders are named by whoever installed the system: the database directory
// reaches the table reader as it is, whatever its name holds.
TEST_F(Status, InstallationsInFoldersWithAnyName) {
  for (const char* name : {"a;Provider=Other", "带 空格 的 目录", "'单引号", "\"x\"", "a=b;c",
                           "Data Source=elsewhere;Extended Properties=dBASE IV", "%TEMP%&^!"}) {
#ifdef _WIN32
    if (std::string(name).find('"') != std::string::npos) continue;  // no Windows name holds it
#endif
    SCOPED_TRACE(name);
    const std::string root = FreshDir() + "\\" + name;
    MakeDirs(root + "\\KP\\Bin");
    MakeDirs(root + "\\KP\\DATABASE\\SYSTEM\\SUIT");
    CopyTableFile(Prepared("short") + kSuit + "系统状态信息.DB", root + kSuit + "系统状态信息.DB");
    Install(root);
    std::optional<TaxpayerIdentity> identity;
    EXPECT_EQ(FailureText([&] { identity = kp.ReadSystemStatus(); }), kNoFailure);
    ExpectSame(identity, Identity("91110108MA01ABCD2X", 1, "北京示例科技有限公司"));
  }
}

TEST(InvoicingDatabase, ReadsATableUnderTheSqlWaitCursorAndQuotesTheStatementWhenItFails) {
  ProgramCursor cursor;
  const InvoicingDatabase database(cursor, Prepared("queries"));
  std::vector<CursorShape> seen;
  cursor.Set(CursorShape::Wait);
  cursor.OnChange = [&](CursorShape c) { seen.push_back(c); };

  {
    const TableRows rows = database.ReadTable("NULL");
    EXPECT_EQ(rows.RecordCount(), 2);
    EXPECT_EQ(rows.FieldByName("名称").AsString(), "一");
    EXPECT_EQ(seen, (std::vector<CursorShape>{CursorShape::WaitWithArrow, CursorShape::Default}));
    EXPECT_TRUE(HeldOpen(Prepared("queries") + "\\NULL.DB"));
  }
  EXPECT_FALSE(HeldOpen(Prepared("queries") + "\\NULL.DB"));

  seen.clear();
  cursor.Set(CursorShape::Wait);
  seen.clear();
  const std::string failure = FailureText([&] { database.ReadTable("没有"); });
  EXPECT_EQ(failure.rfind("执行语句时发生错误：找不到表“没有”：文件“", 0), 0u) << failure;
  const std::string tail = "没有.DB”不存在\r\r相关语句：select * from 没有";
  EXPECT_EQ(failure.substr(failure.size() - tail.size()), tail);
  EXPECT_EQ(seen, (std::vector<CursorShape>{CursorShape::WaitWithArrow, CursorShape::Default}));
  cursor.OnChange = nullptr;
}

TEST(InvoicingDatabase, AMissingDirectoryIsTheDataLayersFailureUnwrapped) {
  const std::string dir = Prepared("queries") + "\\nope";
  ProgramCursor cursor;
  EXPECT_EQ(FailureText([&] { InvoicingDatabase database(cursor, dir); }),
            "数据源“" + dir + "”不是可读取的目录");
  EXPECT_THROW(InvoicingDatabase database(cursor, dir), DatabaseError);
}

// The update needs a taxpayer to name the registration file after, and a name Windows takes.
TEST(InvoicingSystemModule, TaxpayerIdentityThatCannotNameARegistrationFileStopsTheUpdate) {
  const std::string unusable =
      "开票系统中的税号含有不能用于文件名的字符（\\ / : * ? \" < > | "
      "或控制字符），无法确定注册文件名。\r"
      "请在开票系统中核对税号后再试。";
  const std::string none =
      "开票系统中没有税号（系统状态信息表中没有记录），无法确定注册文件名。\r"
      "请先在开票系统中完成初始设置后再试。";
  struct Case {
    std::optional<std::string> taxpayer;  // none: the status table had no row
    std::string failure;
  };
  const Case cases[] = {
      {std::nullopt, none},
      {"..\\..\\Windows\\x", unusable},
      {"a/b", unusable},
      {"C:x", unusable},
      {"91\r\n", unusable},
      {"9\x01", unusable},
      {"\x7f", unusable},
      // Wildcards would reach the server's name list as a pattern; the rest Windows refuses.
      {"9111*", unusable},
      {"9111?", unusable},
      {"91\"11", unusable},
      {"91<11", unusable},
      {"91>11", unusable},
      {"91|11", unusable},
      {"", kNoFailure},
      {"91110108MA01ABCD2X", kNoFailure},
      {"..", kNoFailure},
      {"纳税人 01", kNoFailure},
      {"A.B-C_D", kNoFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taxpayer.value_or("<no row>"));
    std::optional<TaxpayerIdentity> status;
    if (c.taxpayer) status = Identity(c.taxpayer->c_str(), 5, "公司");
    std::optional<TaxpayerIdentity> checked;
    EXPECT_EQ(FailureText([&] { checked = CheckTaxpayerIdentity(status); }), c.failure);
    // What passes is the identity that was read, all of it.
    if (c.failure == kNoFailure) ExpectSame(checked, status);
  }
}

}  // namespace
