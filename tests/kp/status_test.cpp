// Reading the taxpayer identity from status tables that pxlib wrote (make_installations.sh),
// through the App Paths entry, and the query runner's cursor and failure text.
#include <gtest/gtest.h>

#include <cstring>

#include "common/errors.h"
#include "common/registry.h"
#include "common/screen.h"
#include "common/text.h"
#include "db/connection_string.h"
#include "installation.h"
#include "kp/invoicing_system.h"
#include "tests/support/failure_text.h"

#ifdef _WIN32
#include <objbase.h>
#endif

using namespace autoreg;
using namespace kptest;
using autoreg::test::FailureText;

namespace {

const std::string kStatement = "select * from 系统状态信息";
const std::string kWrap = "执行语句时发生错误：";
const std::string kQuoted = "\r\r相关语句：select * from 系统状态信息";

struct StatusCase {
  const char* installation;
  bool result;
  std::string taxpayer;  // outputs after the call (callers pass "keep", -1, "keep")
  int32_t machine;
  std::string company;
  std::string error;  // the whole failure text, or "" for none
};

std::vector<StatusCase> Cases() {
  const std::string table = "表“系统状态信息”无法读取：";
  return {
      {"short", true, "91110108MA01ABCD2X", 1, "北京示例科技有限公司", ""},
      {"long", true, "440300MA5F00000A", 70000, "深圳示例有限公司", ""},
      {"number", true, "310000000000001", 12, "上海示例有限公司", ""},
      {"alpha", true, "110000000000002", 7, "北京第二公司", ""},
      {"nulls", true, "", 0, "空值公司", ""},
      {"spaces", true, "91110108MA01AB", 3, "示例公司　  ", ""},
      {"empty", false, "keep", -1, "keep", ""},
      {"two-rows", true, "110000000000004", 4, "第一行公司", ""},
      {"alpha-bad", false, "110000000000003", -1, "keep", "'12A' is not a valid integer value"},
      {"missing-column", false, "110000000000006", -1, "keep", "Field '开票机号' not found"},
      {"missing-table", false, "keep", -1, "keep", ""},  // message checked below: it names the file
      {"truncated", false, "keep", -1, "keep",
       kWrap + table + "文件已截断：数据块 1 的记录需要 2176 字节，文件只有 2100 字节" + kQuoted},
      {"corrupted", false, "keep", -1, "keep",
       kWrap + table + "第 2 个字段的类型未知（0x7F）" + kQuoted},
  };
}

class Status : public ::testing::Test {
 protected:
  void SetUp() override { RemoveAppPaths(); }
  void TearDown() override { RemoveAppPaths(); }
  void Install(const std::string& name) { SetAppPath(kRegSz, Prepared(name) + "\\KP\\Bin"); }
  void ExpectAllClosed() {
    EXPECT_FALSE(kp.FDBAccess->FQuery->Active());
    EXPECT_FALSE(kp.FDBAccess->FConnection->Connected());
    EXPECT_EQ(Screen().Cursor(), crDefault);
  }
  TAF2 kp;
};

TEST_F(Status, FirstRowOfTheStatusTable) {
  for (const StatusCase& c : Cases()) {
    SCOPED_TRACE(c.installation);
    Install(c.installation);
    Screen().SetCursor(crHourGlass);
    std::string taxpayer = "keep", company = "keep";
    int32_t machine = -1;
    bool result = false;
    std::string error =
        FailureText([&] { result = kp.ReadSystemStatus(taxpayer, machine, company); });
    if (error == "<no failure>") error.clear();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(taxpayer, c.taxpayer);
    EXPECT_EQ(machine, c.machine);
    EXPECT_EQ(company, c.company);
    if (std::string(c.installation) == "missing-table") {
      // The program directory comes back in Windows form, natively too.
      const std::string dir = ReplaceAll(Prepared("missing-table"), "/", "\\");
      EXPECT_EQ(error.rfind(kWrap + "找不到表“系统状态信息”：文件“" + dir, 0), 0u) << error;
      EXPECT_NE(error.find("系统状态信息.DB”不存在" + kQuoted), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
    ExpectAllClosed();
  }
}

TEST_F(Status, FailuresKeepTheirKind) {
  const std::vector<std::pair<const char*, bool (*)(const Exception&)>> cases = {
      {"alpha-bad",
       [](const Exception& e) { return dynamic_cast<const EConvertError*>(&e) != nullptr; }},
      {"missing-column",
       [](const Exception& e) { return dynamic_cast<const EDatabaseError*>(&e) != nullptr; }},
  };
  for (const auto& [name, rightKind] : cases) {
    SCOPED_TRACE(name);
    Install(name);
    std::string t, c;
    int32_t m = 0;
    bool rightlyKinded = false;
    try {
      kp.ReadSystemStatus(t, m, c);
    } catch (const Exception& e) {
      rightlyKinded = rightKind(e);
    }
    EXPECT_TRUE(rightlyKinded);
  }
}

TEST_F(Status, NothingOpensWhenTheDatabaseIsNotFound) {
  std::string t = "keep", c = "keep";
  int32_t m = -1;
  EXPECT_EQ(FailureText([&] { kp.ReadSystemStatus(t, m, c); }), "没有找到[ 开票系统 ]！");
  EXPECT_EQ(t, "keep");
  ExpectAllClosed();
}

TEST_F(Status, EachCallReadsTheTableAfresh) {
  Install("swap");
  const std::string kpDir = Prepared("swap") + "\\KP";
  const std::string table = kpDir + "\\DATABASE\\SYSTEM\\SUIT\\系统状态信息.DB";
  for (const auto& [file, taxpayer, machine] :
       {std::make_tuple("before.DB", "110000000000009", 9),
        std::make_tuple("after.DB", "110000000000010", 10)}) {
    CopyTableFile(kpDir + "\\" + file, table);
    std::string t, c;
    int32_t m = 0;
    EXPECT_TRUE(kp.ReadSystemStatus(t, m, c));
    EXPECT_EQ(t, taxpayer);
    EXPECT_EQ(m, machine);
    ExpectAllClosed();
  }
}

TEST(TA_DBAccess, RunQueryRunsNULLUnquotedAndQuotesTheStatementAsPassed) {
  TAF2 kp;
  kp.OpenDatabase(Prepared("queries"));
  TADOQuery& q = *kp.FDBAccess->FQuery;
  std::vector<TCursor> seen;
  Screen().SetCursor(crHourGlass);
  Screen().OnChange = [&](TCursor c) { seen.push_back(c); };

  EXPECT_EQ(kp.FDBAccess->RunQuery(q, "select * from 'NULL'"), 2);
  EXPECT_EQ(q.FieldByName("名称").AsString(), "一");
  EXPECT_EQ(seen, (std::vector<TCursor>{crSQLWait, crDefault}));

  seen.clear();
  Screen().SetCursor(crHourGlass);
  seen.clear();
  EXPECT_EQ(
      FailureText([&] { kp.FDBAccess->RunQuery(q, "select * from 'NULL' where 'NULL' = NULL"); }),
      "执行语句时发生错误：不支持的语句“select * from NULL where NULL = NULL”：只能执行 "
      "select * from 表名"
      "\r\r相关语句：select * from 'NULL' where 'NULL' = NULL");
  EXPECT_EQ(seen, (std::vector<TCursor>{crSQLWait, crDefault}));
  EXPECT_FALSE(q.Active());
  Screen().OnChange = nullptr;
  kp.FDBAccess->CloseConnection();
}

TEST(TA_DBAccess, OpenDatabaseFillsTheConnectionTemplate) {
  EXPECT_EQ(std::strlen(kConnectionTemplate), 554u);
  TAF2 kp;
  const std::string dir = Prepared("queries");
  kp.OpenDatabase(dir);
  const std::string& text = kp.FDBAccess->FConnection->ConnectionString;
  EXPECT_EQ(text.size(), 554u - 4u + dir.size());
  const ConnectionProperties cs = ConnectionProperties::Parse(text);
  const std::vector<std::pair<const char*, std::string>> expected = {
      {"Provider", "Microsoft.Jet.OLEDB.4.0"},
      {"User ID", "Admin"},
      {"Data Source", dir},
      {"Mode", "Share Deny None"},
      {"Extended Properties", "paradox 7.x"},
      {"Jet OLEDB:Database Password", ""},
      {"Jet OLEDB:Engine Type", "83"},
      {"Jet OLEDB:Don't Copy Locale on Compact", "False"},
      {"Jet OLEDB:SFP", "False"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(cs.Get(key).value_or("<none>"), value) << key;
  EXPECT_EQ(cs.Size(), 18u);
  EXPECT_TRUE(kp.FDBAccess->FConnection->Connected());
  kp.FDBAccess->CloseConnection();
  EXPECT_FALSE(kp.FDBAccess->FConnection->Connected());

  // The provider's failure passes through as it is, and the connection stays closed.
  EXPECT_EQ(FailureText([&] { kp.OpenDatabase(dir + "\\nope"); }),
            "数据源“" + dir + "\\nope”不是可读取的目录");
  EXPECT_THROW(kp.OpenDatabase(dir + "\\nope"), EDatabaseError);
  EXPECT_FALSE(kp.FDBAccess->FConnection->Connected());
}

TEST(TA_DBAccess, ADirectoryWithASemicolonStaysOneValue) {
  const std::string dir = FreshDir() + "\\a;Provider=Other";
  MakeDirs(dir);
  TAF2 kp;
  kp.OpenDatabase(dir);
  EXPECT_EQ(kp.FDBAccess->FConnection->DataSource(), dir);
  kp.FDBAccess->CloseConnection();
}

TEST(UKP, HooksCreateAndFreeKpAccessWithComAroundIt) {
  ASSERT_EQ(KpAccess, nullptr);
  UKP_Initialize();
  ASSERT_NE(KpAccess, nullptr);
  TAF2* first = KpAccess;
  UKP_Initialize();  // an existing instance is kept
  EXPECT_EQ(KpAccess, first);
#ifdef _WIN32
  // COM is already initialised on this thread: a further call says so.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();  // this test's own
#endif
  UKP_Finalize();
  EXPECT_EQ(KpAccess, nullptr);
#ifdef _WIN32
  // One finalisation undoes what the module started, however often it was initialised.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
#endif
}

// The update needs a taxpayer to name the registration file after, and a name Windows takes.
TEST(UKP, TaxpayerIdentityThatCannotNameARegistrationFileStopsTheUpdate) {
  const std::string unusable =
      "开票系统中的税号含有不能用于文件名的字符（\\ / : * ? \" < > | "
      "或控制字符），无法确定注册文件名。\r"
      "请在开票系统中核对税号后再试。";
  const std::string none =
      "开票系统中没有税号（系统状态信息表中没有记录），无法确定注册文件名。\r"
      "请先在开票系统中完成初始设置后再试。";
  struct Case {
    bool found;
    std::string taxpayer;
    std::string failure;
  };
  const Case cases[] = {
      {false, "", none},
      {false, "91110108MA01ABCD2X", none},
      {true, "..\\..\\Windows\\x", unusable},
      {true, "a/b", unusable},
      {true, "C:x", unusable},
      {true, "91\r\n", unusable},
      {true, "9\x01", unusable},
      {true, "\x7f", unusable},
      // Wildcards would reach the server's name list as a pattern; the rest Windows refuses.
      {true, "9111*", unusable},
      {true, "9111?", unusable},
      {true, "91\"11", unusable},
      {true, "91<11", unusable},
      {true, "91>11", unusable},
      {true, "91|11", unusable},
      {true, "", "<no failure>"},
      {true, "91110108MA01ABCD2X", "<no failure>"},
      {true, "..", "<no failure>"},
      {true, "纳税人 01", "<no failure>"},
      {true, "A.B-C_D", "<no failure>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taxpayer);
    EXPECT_EQ(FailureText([&] { CheckTaxpayerIdentity(c.found, c.taxpayer); }), c.failure);
  }
}

}  // namespace
