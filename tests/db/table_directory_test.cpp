// A directory of pxlib-written tables, and the rows of a table in it.
#include "db/table_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/errors.h"
#include "paradox_writer.h"
#include "temp_dir.h"
#include "tests/support/failure_text.h"

using namespace autoreg;
using fixtures::Cell;
using test::FailureText;

namespace {

const char* const kNoFailure = "<no failure>";

// Cells in a row follow the field order 税号, 开票机号, 企业名称. An empty list still gives a table with
// those three fields and no rows.
fixtures::TableDef Status(std::vector<std::vector<Cell>> rows) {
  return fixtures::StatusTable("short", std::move(rows));
}

TEST(TableDirectory, OpensAnExistingDirectoryWhateverItsNameHolds) {
  TempDir dir;
  WriteBytes(dir / "file", {1, 2, 3});
  // Names that would end or change a connection string's value are just names here.
  for (const char* name : {"a;b", "Provider=SQLOLEDB;Data Source=x", " 前导空格", "尾随空格 ",
                           "\"引号\"", "'x'", "百分号%20"}) {
    SCOPED_TRACE(name);
    const std::string sub = dir / name;
    std::filesystem::create_directories(sub);
    fixtures::WriteTable(
        sub + "/状态.DB",
        Status({{Cell("91110108MA01ABCD2X"), Cell("1"), Cell("北京示例科技有限公司")}}));
    std::string taxpayer;
    EXPECT_EQ(FailureText([&] {
                taxpayer = TableDirectory(sub).Open("状态").FieldByName("税号").AsString();
              }),
              kNoFailure);
    EXPECT_EQ(taxpayer, "91110108MA01ABCD2X");
  }
  for (const std::string& bad : {dir / "nope", dir / "file", std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(FailureText([&] { TableDirectory{bad}; }), "数据源“" + bad + "”不是可读取的目录");
    EXPECT_THROW(TableDirectory{bad}, DatabaseError);
  }
}

// A table that is a symbolic link, or a hard link, to another file: the elevated tool reads
// nothing through it, and no byte of the other file reaches the text (a file beginning "AZ"
// once showed as "文件类型 65" and "版本号 90").
TEST(TableDirectory, ATableThatIsALinkToAnotherFileIsRefused) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string other = dir / "other.bin";
  std::vector<uint8_t> bytes(4096, 0);
  bytes[0] = 'A';
  bytes[1] = 'Z';
  WriteBytes(other, bytes);
  fixtures::WriteTable(dir / "real.DB", Status({{Cell("9111"), Cell("1"), Cell("公司")}}));
  fs::create_symlink(other, dir / "symlinked.DB");
  fs::create_symlink(dir / "real.DB", dir / "to-a-table.DB");
  fs::create_hard_link(other, dir / "hardlinked.DB");
  const TableDirectory tables(dir.Path());
  for (const char* name : {"symlinked", "to-a-table", "hardlinked"}) {
    SCOPED_TRACE(name);
    const std::string failure = FailureText([&] { tables.Open(name); });
    const std::string lead = std::string("表“") + name + "”无法读取：“";
    EXPECT_EQ(failure.rfind(lead, 0), 0u) << failure;
    EXPECT_NE(failure.find(std::string(name) + ".DB”是指向其他文件的链接，为安全起见不予读取"),
              std::string::npos)
        << failure;
    EXPECT_EQ(failure.find("65"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("90"), std::string::npos) << failure;
  }
  // The table itself, which has one name only, reads as ever.
  EXPECT_EQ(tables.Open("real").FieldByName("税号").AsString(), "9111");
}

class RowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::WriteTable(
        dir / "状态.DB",
        Status({{Cell("91110108MA01ABCD2X"), Cell("1"), Cell("北京示例科技有限公司")},
                {Cell("440300"), Cell("2"), Cell("深圳")},
                {Cell("310000"), Cell("3"), Cell("上海")}}));
    fixtures::WriteTable(dir / "empty.DB", Status({}));
  }
  // Must stay declared before tables, which is built from its path. Both exist before SetUp writes
  // the files, so tables starts over an empty directory and has to find each table when it is
  // opened.
  TempDir dir;
  TableDirectory tables{dir.Path()};
};

TEST_F(RowsTest, NamesThatWouldLeaveTheDirectoryAreRefused) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"..\\状态", "表名“..\\状态”无效"},
      {"../状态", "表名“../状态”无效"},
      {"sub/状态", "表名“sub/状态”无效"},
      {"C:状态", "表名“C:状态”无效"},
      {".", "表名“.”无效"},
      {"", "表名“”无效"},
      {"没有", "找不到表“没有”：文件“" + dir.Path() + "\\没有.DB”不存在"},
  };
  for (const auto& [name, error] : cases) {
    SCOPED_TRACE(name);
    const std::string table = name;  // a structured binding cannot be captured in C++17
    EXPECT_EQ(FailureText([&] { tables.Open(table); }), error);
    EXPECT_THROW(tables.Open(table), DatabaseError);
  }
}

TEST_F(RowsTest, RowsCountAndFieldsByName) {
  TableRows rows = tables.Open("状态");
  EXPECT_EQ(rows.RecordCount(), 3);
  EXPECT_FALSE(rows.IsEmpty());
  std::vector<int32_t> machines;
  for (; !rows.Eof(); rows.Next()) machines.push_back(rows.FieldByName("开票机号").AsInteger());
  EXPECT_EQ(machines, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(rows.IsEmpty());
  EXPECT_EQ(FailureText([&] { rows.FieldByName("税额"); }), "Field '税额' not found");
  EXPECT_THROW(rows.FieldByName("税额"), DatabaseError);

  const TableRows none = tables.Open("empty");
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(none.Eof());
  EXPECT_EQ(none.RecordCount(), 0);
  EXPECT_EQ(none.FieldCount(), 3u);
}

TEST_F(RowsTest, FieldNamesMatchInAnyAsciiCaseAndFileNamesToo) {
  fixtures::TableDef def;
  def.fields = {{"TaxNo", 'A', 20}};
  def.rows = {{Cell("X1")}};
  // Stored as mixed.db and opened as MIXED, so both the name and the extension have to match
  // whatever their case.
  fixtures::WriteTable(dir / "mixed.db", def);
  const TableRows rows = tables.Open("MIXED");
  EXPECT_EQ(rows.FieldByName("taxno").AsString(), "X1");
  EXPECT_EQ(rows.FieldByName("TAXNO").FieldName(), "TaxNo");
}

TEST_F(RowsTest, ACompanyNameKeptInTheMbFileIsReadAndItsLossSparesTheOtherFields) {
  fixtures::TableDef def = Status({});
  // The company name below is 210 characters, far beyond this field's 20, so reading it whole
  // depends on memo.MB.
  def.fields[2] = {"企业名称", 'M', 20};
  def.blobFile = true;
  const std::string name = "北京示例科技有限公司" + std::string(200, 'x');
  def.rows = {{Cell("91110108MA01ABCD2X"), Cell("7"), Cell(name)}};
  fixtures::WriteTable(dir / "memo.DB", def);
  EXPECT_EQ(tables.Open("memo").FieldByName("企业名称").AsString(), name);

  // Reopened without memo.MB, the table must still open and give its other two fields; only
  // reading 企业名称 fails, with a message naming the file.
  std::filesystem::remove(dir / "memo.MB");
  const TableRows rows = tables.Open("memo");
  EXPECT_EQ(rows.FieldByName("税号").AsString(), "91110108MA01ABCD2X");
  EXPECT_EQ(rows.FieldByName("开票机号").AsInteger(), 7);
  const std::string failure = FailureText([&] { rows.FieldByName("企业名称").AsString(); });
  EXPECT_NE(failure.find("memo.MB"), std::string::npos) << failure;
}

}  // namespace
