// The connection and the query on directories of pxlib-written tables.
#include "db/table_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/errors.h"
#include "db/table_rows.h"
#include "paradox_writer.h"
#include "temp_dir.h"
#include "tests/support/failure_text.h"

using namespace autoreg;
using fixtures::Cell;
using test::FailureText;

namespace {

std::string Jet(const std::string& source, const std::string& extra = "") {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + source +
         ";Extended Properties=paradox 7.x" + extra;
}

struct OpenCase {
  const char* name;
  std::function<std::string(const std::string& dir)> text;
  const char* error;  // a part of the failure, or nullptr when it opens
};

TEST(TADOConnection, OpensOnlyWhatItServes) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a;b");
  WriteBytes(dir / "file", {1, 2, 3});
  const std::vector<OpenCase> cases = {
      {"plain", [](const std::string& d) { return Jet(d); }, nullptr},
      {"keys and provider in other cases",
       [](const std::string& d) {
         return "provider=MICROSOFT.JET.OLEDB.4.0; data source = " + d +
                " ;EXTENDED PROPERTIES=Paradox 5.X";
       },
       nullptr},
      {"quoted data source with ;",
       [](const std::string& d) {
         return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + d +
                "/a;b\";Extended Properties='paradox 7.x'";
       },
       nullptr},
      {"no provider",
       [](const std::string& d) { return "Data Source=" + d + ";Extended Properties=paradox 7.x"; },
       "未指定数据提供程序"},
      {"another provider",
       [](const std::string& d) {
         return "Provider=SQLOLEDB;Data Source=" + d + ";Extended Properties=paradox 7.x";
       },
       "不支持的数据提供程序“SQLOLEDB”"},
      {"another driver",
       [](const std::string& d) {
         return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + d +
                ";Extended Properties=dBASE IV";
       },
       "不支持的扩展属性“dBASE IV”"},
      {"no driver",
       [](const std::string& d) { return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + d; },
       "不支持的扩展属性“”"},
      {"no data source",
       [](const std::string&) {
         return std::string("Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=paradox 7.x");
       },
       "未指定数据源"},
      {"missing directory", [](const std::string& d) { return Jet(d + "/nope"); },
       "/nope”不是可读取的目录"},
      {"a file", [](const std::string& d) { return Jet(d + "/file"); }, "/file”不是可读取的目录"},
      {"unquoted ; splits the value", [](const std::string& d) { return Jet(d + "/a;b"); },
       "“b”缺少“=”"},
      {"quote never closed",
       [](const std::string& d) { return "Provider=\"Microsoft.Jet.OLEDB.4.0;Data Source=" + d; },
       "缺少结束引号"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TADOConnection conn;
    conn.ConnectionString = c.text(dir.Path());
    if (!c.error) {
      ASSERT_NO_THROW(conn.Open());
      EXPECT_TRUE(conn.Connected());
      conn.Close();
      EXPECT_FALSE(conn.Connected());
      continue;
    }
    const std::string msg = FailureText([&] { conn.Open(); });
    EXPECT_NE(msg.find(c.error), std::string::npos) << msg;
    EXPECT_FALSE(conn.Connected());
  }
}

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::WriteTable(
        dir / "状态.DB",
        fixtures::StatusTable(
            "short", {{Cell("91110108MA01ABCD2X"), Cell("1"), Cell("北京示例科技有限公司")},
                      {Cell("440300"), Cell("2"), Cell("深圳")},
                      {Cell("310000"), Cell("3"), Cell("上海")}}));
    fixtures::WriteTable(dir / "empty.DB", fixtures::StatusTable("short", {}));
    conn.ConnectionString = Jet(dir.Path());
    conn.Open();
    query.Connection = &conn;
  }
  void Run(const std::string& sql) {
    query.SQL = sql;
    query.Open();
  }
  TempDir dir;
  TADOConnection conn;
  TADOQuery query;
};

TEST_F(QueryTest, SelectAllInAnyCaseAndSpacing) {
  for (const char* sql : {"select * from 状态", "SELECT * FROM 状态", "Select\t*\r\nfrom   状态 ;",
                          "select*from [状态]", "select * from \"状态\""}) {
    SCOPED_TRACE(sql);
    ASSERT_NO_THROW(Run(sql));
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(query.FieldByName("税号").AsString(), "91110108MA01ABCD2X");
    query.Close();
    EXPECT_FALSE(query.Active());
  }
}

TEST_F(QueryTest, OtherStatementsAndNamesAreRefused) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"select 税号 from 状态", "不支持的语句"},
      {"delete from 状态", "不支持的语句"},
      {"select * from 状态 where 税号 = 1", "不支持的语句"},
      {"select * from", "不支持的语句"},
      {"selectx * from 状态", "不支持的语句"},
      {"select * fromx", "不支持的语句"},
      {"select * from ..\\状态", "表名“..\\状态”无效"},
      {"select * from [sub/状态]", "表名“sub/状态”无效"},
      {"select * from [C:状态]", "表名“C:状态”无效"},
      {"select * from 没有", "找不到表“没有”"},
  };
  for (const auto& [sql, error] : cases) {
    SCOPED_TRACE(sql);
    const std::string statement = sql;  // a structured binding cannot be captured in C++17
    const std::string msg = FailureText([&] { Run(statement); });
    EXPECT_NE(msg.find(error), std::string::npos) << msg;
    EXPECT_FALSE(query.Active());
  }
}

TEST_F(QueryTest, RowsCountAndFieldsByName) {
  Run("select * from 状态");
  EXPECT_EQ(query.RecordCount(), 3);
  EXPECT_FALSE(query.IsEmpty());
  std::vector<int32_t> machines;
  for (; !query.Eof(); query.Next()) machines.push_back(query.FieldByName("开票机号").AsInteger());
  EXPECT_EQ(machines, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(query.IsEmpty());
  EXPECT_EQ(FailureText([&] { query.FieldByName("税额"); }), "Field '税额' not found");
  EXPECT_THROW(query.FieldByName("税额"), EDatabaseError);

  Run("select * from empty");
  EXPECT_TRUE(query.IsEmpty());
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.RecordCount(), 0);
  EXPECT_EQ(query.FieldCount(), 3u);
}

TEST_F(QueryTest, FieldNamesMatchInAnyAsciiCaseAndFileNamesToo) {
  fixtures::TableDef def;
  def.fields = {{"TaxNo", 'A', 20}};
  def.rows = {{Cell("X1")}};
  fixtures::WriteTable(dir / "mixed.db", def);
  Run("select * from MIXED");
  EXPECT_EQ(query.FieldByName("taxno").AsString(), "X1");
  EXPECT_EQ(query.FieldByName("TAXNO").FieldName(), "TaxNo");
}

TEST_F(QueryTest, ACompanyNameKeptInTheMbFileIsReadAndItsLossSparesTheOtherFields) {
  fixtures::TableDef def = fixtures::StatusTable("short", {});
  def.fields[2] = {"企业名称", 'M', 20};
  def.blobFile = true;
  const std::string name = "北京示例科技有限公司" + std::string(200, 'x');
  def.rows = {{Cell("91110108MA01ABCD2X"), Cell("7"), Cell(name)}};
  fixtures::WriteTable(dir / "memo.DB", def);
  Run("select * from memo");
  EXPECT_EQ(query.FieldByName("企业名称").AsString(), name);

  std::filesystem::remove(dir / "memo.MB");
  Run("select * from memo");
  EXPECT_EQ(query.FieldByName("税号").AsString(), "91110108MA01ABCD2X");
  EXPECT_EQ(query.FieldByName("开票机号").AsInteger(), 7);
  const std::string failure = FailureText([&] { query.FieldByName("企业名称").AsString(); });
  EXPECT_NE(failure.find("memo.MB"), std::string::npos) << failure;
}

TEST_F(QueryTest, NeedsAnOpenConnection) {
  conn.Close();
  EXPECT_THROW(Run("select * from 状态"), EDatabaseError);
  TADOQuery loose;
  EXPECT_THROW(loose.Open(), EDatabaseError);
}

}  // namespace
