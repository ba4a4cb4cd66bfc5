// Our reader against pxlib on tables pxlib wrote: every field type, the block chain, and
// damaged files.
#include "db/paradox_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <utility>

#include "common/errors.h"
#include "db/byte_source.h"
#include "db/paradox_cipher.h"
#include "largest_allocation.h"
#include "paradox_writer.h"
#include "pxlib_reader.h"
#include "temp_dir.h"
#include "tests/support/failure_text.h"

using namespace autoreg;
using fixtures::Cell;
using fixtures::Row;
using test::FailureText;
using test::LargestAllocationDuring;

namespace {

// The table, with its .MB file (FILE.MB beside it) opened when a value needs it.
std::unique_ptr<ParadoxTable> Open(const std::string& dir, const std::string& file) {
  const std::string mb = file.substr(0, file.find_last_of('.')) + ".MB";
  return std::make_unique<ParadoxTable>(OpenTableFile(dir, file), "T", 936,
                                        [dir, mb] { return OpenTableFile(dir, mb); });
}

// Every row through our reader, NULL as nullopt.
std::vector<Row> OurRows(ParadoxTable& t) {
  std::vector<Row> rows;
  for (bool more = t.First(); more; more = t.Next()) {
    Row row;
    for (size_t i = 0; i < t.Header().fields.size(); ++i)
      row.push_back(t.IsNull(i) ? Cell() : Cell(t.Text(i)));
    rows.push_back(row);
  }
  return rows;
}

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

struct TypeCase {
  const char* name;
  fixtures::FieldDef field;
  std::vector<Cell> values;  // written, one row each
  // What reading gives back, where it is not the written text itself.
  std::vector<Cell> shown;
};

const Cell N = std::nullopt;

std::vector<TypeCase> TypeCases() {
  return {
      {"Alpha",
       {"文本", 'A', 20},
       {Cell("你好"), Cell("a"), Cell("12345678901234567890"), Cell("一二三四五六七八九十"),
        Cell("  x  "), N},
       {}},
      {"Short",
       {"短整", 'S'},
       {Cell("-32767"), Cell("-1"), Cell("0"), Cell("1"), Cell("256"), Cell("32767"), N},
       {}},
      {"Long",
       {"长整", 'I'},
       {Cell("-2147483647"), Cell("-222"), Cell("0"), Cell("70000"), Cell("2147483647"), N},
       {}},
      {"Autoincrement", {"自增", '+'}, {Cell("1"), Cell("2"), Cell("2147483647")}, {}},
      {"Number",
       {"数值", 'N'},
       {Cell("-200.5"), Cell("0"), Cell("0.1"), Cell("3.141592653589793"), Cell("-1e20"),
        Cell("1e-300"), N},
       {Cell("-200.5"), Cell("0"), Cell("0.1"), Cell("3.14159265358979"), Cell("-1e+20"),
        Cell("1e-300"), N}},
      {"Currency", {"金额", '$'}, {Cell("12.34"), Cell("-0.01"), Cell("1000000"), N}, {}},
      {"Logical",
       {"逻辑", 'L'},
       {Cell("true"), Cell("false"), N},
       {Cell("True"), Cell("False"), N}},
      {"Date",
       {"日期", 'D'},
       {Cell("0001-01-01"), Cell("1996-05-04"), Cell("2000-02-29"), Cell("2013-01-05"),
        Cell("9999-12-31"), N},
       {}},
      {"Time",
       {"时间", 'T'},
       {Cell("00:00:00"), Cell("12:00:00.500"), Cell("23:59:59.999"), N},
       {}},
      {"Timestamp",
       {"时间戳", '@'},
       {Cell("2013-01-05 00:00:00"), Cell("1999-12-31 23:59:59"), Cell("0001-01-01 00:00:01"), N},
       {}},
      {"BCD",
       {"定点", '#', 2},
       {Cell("-222.22"), Cell("0.05"), Cell("12345678.90"), Cell("0.00"), Cell("-0.50"), N},
       {}},
      {"Bytes", {"字节", 'Y', 5}, {Cell("0102030005"), Cell("ff00000000"), N}, {}},
      {"Memo", {"备注", 'M', 30}, {Cell("备注"), Cell("exactly twenty bytes"), N}, {}},
      // The smallest BLOB fields keep nothing in the record but the reference.
      {"FormattedMemo10", {"格式备注", 'F', 10}, {N, N}, {}},
      {"Binary10", {"二进制", 'B', 10}, {N}, {}},
  };
}

TEST(ParadoxTable, EveryFieldTypeReadsAsPxlibReadsIt) {
  TempDir dir;
  for (const TypeCase& c : TypeCases()) {
    SCOPED_TRACE(c.name);
    fixtures::TableDef def;
    def.fields = {{"序号", 'I'}, c.field};
    for (size_t i = 0; i < c.values.size(); ++i)
      def.rows.push_back({Cell(std::to_string(i + 1)), c.values[i]});
    const std::string file = std::string(c.name) + ".DB";
    fixtures::WriteTable(dir / file, def);

    const fixtures::PxTable px = fixtures::ReadWithPxlib(dir / file);
    auto ours = Open(dir.Path(), file);
    EXPECT_EQ(OurRows(*ours), px.rows);
    // And both give back what was written.
    const std::vector<Cell>& shown = c.shown.empty() ? c.values : c.shown;
    ASSERT_EQ(px.rows.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(px.rows[i][1], shown[i]) << "row " << i;

    const ParadoxHeader& h = ours->Header();
    EXPECT_EQ(h.VersionText(), "7.x");
    EXPECT_EQ(h.codePage, px.codePage);
    EXPECT_EQ(static_cast<int>(h.blockSize), px.blockSize);
    EXPECT_EQ(static_cast<int>(h.numRecords), px.numRecords);
    ASSERT_EQ(h.fields.size(), px.fields.size());
    for (size_t i = 0; i < h.fields.size(); ++i) {
      EXPECT_EQ(h.fields[i].name, px.fields[i].name);
      EXPECT_EQ(ParadoxTypeLetter(h.fields[i].type), px.fields[i].type);
    }
  }
}

struct IntegerCase {
  fixtures::FieldDef field;
  Cell value;
  int32_t expected;   // when error is empty
  const char* error;  // the text quoted in the conversion failure, or nullptr
};

TEST(ParadoxTable, IntegersComeFromNumbersRoundedHalfToEvenAndFromWholeNumberText) {
  const std::vector<IntegerCase> cases = {
      {{"f", 'S'}, Cell("-32767"), -32767, nullptr},
      {{"f", 'S'}, N, 0, nullptr},
      {{"f", 'I'}, Cell("2147483647"), 2147483647, nullptr},
      {{"f", 'I'}, N, 0, nullptr},
      {{"f", '+'}, Cell("12"), 12, nullptr},
      {{"f", 'N'}, Cell("12"), 12, nullptr},
      {{"f", 'N'}, Cell("2.5"), 2, nullptr},
      {{"f", 'N'}, Cell("3.5"), 4, nullptr},
      {{"f", 'N'}, Cell("-2.5"), -2, nullptr},
      {{"f", 'N'}, Cell("2.51"), 3, nullptr},
      {{"f", 'N'}, N, 0, nullptr},
      {{"f", 'N'}, Cell("3000000000"), 0, "3000000000"},
      {{"f", '$'}, Cell("-7.75"), -8, nullptr},
      {{"f", '#', 2}, Cell("2.50"), 2, nullptr},
      {{"f", '#', 2}, Cell("3.50"), 4, nullptr},
      {{"f", '#', 2}, Cell("-12.51"), -13, nullptr},
      {{"f", '#', 2}, N, 0, nullptr},
      {{"f", 'A', 12}, Cell("007"), 7, nullptr},
      {{"f", 'A', 12}, Cell("  -12"), -12, nullptr},
      {{"f", 'A', 12}, Cell("+5"), 5, nullptr},
      {{"f", 'A', 12}, Cell("12A"), 0, "12A"},
      {{"f", 'A', 12}, Cell("1.5"), 0, "1.5"},
      {{"f", 'A', 12}, Cell("12 "), 0, "12 "},
      {{"f", 'A', 12}, Cell("2147483648"), 0, "2147483648"},
      {{"f", 'A', 12}, Cell("-2147483648"), -2147483647 - 1, nullptr},
      {{"f", 'A', 12}, Cell("１２"), 0, "１２"},
      {{"f", 'A', 12}, N, 0, ""},
      {{"f", 'L'}, Cell("true"), 0, "True"},
      {{"f", 'D'}, Cell("2013-01-05"), 0, "2013-01-05"},
  };
  TempDir dir;
  for (size_t k = 0; k < cases.size(); ++k) {
    const IntegerCase& c = cases[k];
    SCOPED_TRACE("case " + std::to_string(k) + " " + c.field.type + " " +
                 c.value.value_or("<NULL>"));
    fixtures::TableDef def;
    def.fields = {c.field};
    def.rows = {{c.value}};
    const std::string file = "i" + std::to_string(k) + ".DB";
    fixtures::WriteTable(dir / file, def);
    auto t = Open(dir.Path(), file);
    ASSERT_TRUE(t->First());
    if (c.error) {
      EXPECT_EQ(FailureText([&] { t->Integer(0); }),
                std::string("'") + c.error + "' is not a valid integer value");
      EXPECT_THROW(t->Integer(0), ConvertError);
    } else {
      EXPECT_EQ(t->Integer(0), c.expected);
    }
  }
}

// A table of several blocks, and what pxlib reads from it.
struct MultiBlock {
  TempDir dir;
  std::string file = "multi.DB";
  std::vector<Row> rows;
  std::vector<uint8_t> bytes;
  size_t headerSize = 0, blockSize = 0, blocks = 0, perBlock = 0;

  MultiBlock() {
    fixtures::TableDef def;
    def.fields = {{"名称", 'A', 40}, {"编号", 'I'}};
    fixtures::WriteTable(dir / file, def, 500, [](size_t i) {
      return Row{Cell("第" + std::to_string(i) + "行"), Cell(std::to_string(i))};
    });
    rows = fixtures::ReadWithPxlib(dir / file).rows;
    bytes = ReadBytes(dir / file);
    headerSize = Get16(bytes, 0x02);
    blockSize = bytes[0x05] * 1024u;
    blocks = Get16(bytes, 0x0C);
    perBlock = static_cast<size_t>(static_cast<int16_t>(Get16(bytes, headerSize + 4))) / 44 + 1;
  }
  size_t Block(size_t n) const { return headerSize + (n - 1) * blockSize; }
  // Where the last block's last record ends (the blocks are in chain order as written).
  size_t EndOfLastRecord() const {
    const size_t inLast = rows.size() - (blocks - 1) * perBlock;
    return Block(blocks) + 6 + inLast * 44;
  }
  std::vector<Row> ReadAs(const std::vector<uint8_t>& changed) {
    WriteBytes(dir / "changed.DB", changed);
    auto t = Open(dir.Path(), "changed.DB");
    return OurRows(*t);
  }
};

TEST(ParadoxTable, FollowsTheBlockChainNotThePhysicalOrder) {
  MultiBlock m;
  ASSERT_GE(m.blocks, 3u);
  ASSERT_EQ(m.rows.size(), 500u);

  // Blocks 1 and 2 swap places in the file; the chain still says first 1, then 2.
  std::vector<uint8_t> b = m.bytes;
  std::vector<uint8_t> one(b.begin() + m.Block(1), b.begin() + m.Block(2));
  std::copy(b.begin() + m.Block(2), b.begin() + m.Block(3), b.begin() + m.Block(1));
  std::copy(one.begin(), one.end(), b.begin() + m.Block(2));
  Put16(b, 0x0E, 2);        // the chain starts at physical block 2
  Put16(b, m.Block(2), 1);  // which goes on to physical block 1
  Put16(b, m.Block(2) + 2, 0);
  Put16(b, m.Block(1), 3);  // which goes on to block 3
  Put16(b, m.Block(1) + 2, 2);
  Put16(b, m.Block(3) + 2, 1);
  EXPECT_EQ(m.ReadAs(b), m.rows);

  // An empty first block: the first row is the first one of the next block.
  b = m.bytes;
  Put16(b, m.Block(1) + 4, static_cast<uint16_t>(-44));
  const std::vector<Row> rest(m.rows.begin() + static_cast<long>(m.perBlock), m.rows.end());
  EXPECT_EQ(m.ReadAs(b), rest);
}

struct DamageCase {
  const char* name;
  std::function<void(MultiBlock&, std::vector<uint8_t>&)> damage;
  const char* message;  // a part of the failure's text
};

TEST(ParadoxTable, DamagedFilesFailWithAMessageNamingTheTable) {
  const std::vector<DamageCase> cases = {
      {"ten bytes", [](MultiBlock&, std::vector<uint8_t>& b) { b.resize(10); }, "文件太短"},
      {"header cut", [](MultiBlock&, std::vector<uint8_t>& b) { b.resize(0x100); }, "文件已截断"},
      {"last record cut",
       [](MultiBlock& m, std::vector<uint8_t>& b) { b.resize(m.EndOfLastRecord() - 1); },
       "文件已截断"},
      {"header size beyond the file",
       [](MultiBlock&, std::vector<uint8_t>& b) { Put16(b, 0x02, 0xFFFF); }, "文件已截断"},
      {"header size too small", [](MultiBlock&, std::vector<uint8_t>& b) { Put16(b, 0x02, 0x20); },
       "表头大小无效"},
      {"an index file", [](MultiBlock&, std::vector<uint8_t>& b) { b[0x04] = 1; },
       "不是 Paradox 数据表"},
      {"version 2", [](MultiBlock&, std::vector<uint8_t>& b) { b[0x39] = 2; },
       "不支持的 Paradox 版本号 2"},
      {"block size 0", [](MultiBlock&, std::vector<uint8_t>& b) { b[0x05] = 0; },
       "数据块大小代码无效"},
      {"block size 33", [](MultiBlock&, std::vector<uint8_t>& b) { b[0x05] = 33; },
       "数据块大小代码无效"},
      {"no fields", [](MultiBlock&, std::vector<uint8_t>& b) { Put16(b, 0x21, 0); },
       "字段个数无效"},
      {"negative field count", [](MultiBlock&, std::vector<uint8_t>& b) { Put16(b, 0x21, 0xFFFF); },
       "字段个数无效"},
      {"header too small for its fields",
       [](MultiBlock&, std::vector<uint8_t>& b) { Put16(b, 0x02, 0x7A); }, "表头内容超出表头大小"},
      {"unknown type", [](MultiBlock&, std::vector<uint8_t>& b) { b[0x78] = 0x7F; },
       "类型未知（0x7F）"},
      {"impossible width", [](MultiBlock&, std::vector<uint8_t>& b) { b[0x7B] = 3; }, "长度无效"},
      {"record size off", [](MultiBlock&, std::vector<uint8_t>& b) { Put16(b, 0x00, 45); }, "不符"},
      {"record size zero", [](MultiBlock&, std::vector<uint8_t>& b) { Put16(b, 0x00, 0); },
       "记录长度为 0"},
      {"first block beyond the count",
       [](MultiBlock& m, std::vector<uint8_t>& b) {
         Put16(b, 0x0E, static_cast<uint16_t>(m.blocks + 1));
       },
       "第一个数据块号"},
      {"names never end",
       [](MultiBlock& m, std::vector<uint8_t>& b) {
         std::fill(b.begin() + 0x78 + 2 * 2 + 4 + 8 + 261, b.begin() + m.headerSize, 'x');
       },
       "字段名超出表头大小"},
      {"chain loops back", [](MultiBlock& m, std::vector<uint8_t>& b) { Put16(b, m.Block(3), 1); },
       "成环"},
      {"chain loops on itself",
       [](MultiBlock& m, std::vector<uint8_t>& b) { Put16(b, m.Block(1), 1); }, "成环"},
      {"chain leaves the file",
       [](MultiBlock& m, std::vector<uint8_t>& b) { Put16(b, m.Block(2), 9999); },
       "不存在的块 9999"},
      {"date before year 1",
       [](MultiBlock& /*m*/, std::vector<uint8_t>& b) {
         // The number field becomes a date: the first row's 0 is day 0, before 1 Jan 0001.
         b[0x78 + 2] = 0x02;
       },
       "日期值无效（0）"},
  };
  MultiBlock m;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = m.bytes;
    c.damage(m, b);
    const std::string msg = FailureText([&] { m.ReadAs(b); });
    EXPECT_EQ(msg.rfind("表“T”无法读取：", 0), 0u) << msg;
    EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
    EXPECT_THROW(m.ReadAs(b), DatabaseError);
  }
}

TEST(ParadoxTable, EncryptedTablesAreDecryptedWithoutThePassword) {
  TempDir dir;
  fixtures::TableDef def;
  def.fields = {{"名称", 'A', 40}, {"编号", 'I'}, {"备注", 'M', 20}};
  def.password = "秘密 password";
  const auto row = [](size_t i) {
    return Row{Cell("第" + std::to_string(i) + "行"), Cell(std::to_string(i)),
               i % 3 ? Cell("备注" + std::to_string(i)) : std::nullopt};
  };
  fixtures::WriteTable(dir / "secret.DB", def, 700, row);
  def.password.clear();
  fixtures::WriteTable(dir / "plain.DB", def, 700, row);
  // Really scrambled: the first block differs from the plain table's.
  const std::vector<uint8_t> secret = ReadBytes(dir / "secret.DB"),
                             plain = ReadBytes(dir / "plain.DB");
  ASSERT_EQ(secret.size(), plain.size());
  EXPECT_FALSE(std::equal(secret.begin() + Get16(plain, 0x02), secret.end(),
                          plain.begin() + Get16(plain, 0x02)));

  const std::vector<Row> rows = fixtures::ReadWithPxlib(dir / "plain.DB").rows;
  ASSERT_EQ(rows.size(), 700u);
  EXPECT_EQ(fixtures::ReadWithPxlib(dir / "secret.DB").rows, rows);
  auto t = Open(dir.Path(), "secret.DB");
  EXPECT_NE(t->Header().encryption, 0u);
  EXPECT_EQ(OurRows(*t), rows);
}

// A table whose memo and formatted-memo values are partly in its .MB file, as pxlib writes
// them: short values in the record, middle-sized ones sharing a block, long ones alone.
struct BlobTable {
  TempDir dir;
  std::vector<Row> rows;
  BlobTable() {
    fixtures::TableDef def;
    def.fields = {{"编号", 'I'}, {"备注", 'M', 15}, {"格式", 'F', 11}, {"名称", 'A', 10}};
    def.blobFile = true;
    def.rows = {
        {Cell("1"), Cell("短"), Cell("a"), Cell("x")},
        {Cell("2"), Cell(std::string(100, 'b') + "中文"), Cell(std::string(40, 'f')), Cell("y")},
        {Cell("3"), Cell(std::string(300, 'c')), N, Cell("z")},
        {Cell("4"), Cell(std::string(9000, 'd') + "尾"), Cell(std::string(5000, 'g')), N},
        {Cell("5"), N, N, Cell("w")},
    };
    fixtures::WriteTable(dir / "blob.DB", def);
    rows = fixtures::ReadWithPxlib(dir / "blob.DB").rows;
  }
};

TEST(ParadoxTable, MemoValuesAreReadThroughTheMbFile) {
  BlobTable b;
  ASSERT_EQ(b.rows.size(), 5u);
  EXPECT_EQ(b.rows[3][1], Cell(std::string(9000, 'd') + "尾"));
  EXPECT_EQ(b.rows[1][2], Cell(std::string(40, 'f')));
  auto t = Open(b.dir.Path(), "blob.DB");
  EXPECT_EQ(OurRows(*t), b.rows);
}

// Encrypts one 256-byte chunk in place, given how it is decrypted: a chunk's decryption is
// a fixed byte permutation with a fixed mask, both read off by decrypting chunks of zeros
// and of single ones.
void EncryptChunk(uint8_t* chunk, const std::function<void(uint8_t*)>& decrypt) {
  std::vector<uint8_t> mask(256, 0);
  decrypt(mask.data());
  std::vector<size_t> from(256);  // clear byte x comes from stored byte from[x]
  for (size_t y = 0; y < 256; ++y) {
    std::vector<uint8_t> probe(256, 0);
    probe[y] = 1;
    decrypt(probe.data());
    for (size_t x = 0; x < 256; ++x)
      if (probe[x] != mask[x]) from[x] = y;
  }
  std::vector<uint8_t> stored(256);
  for (size_t x = 0; x < 256; ++x) stored[from[x]] = static_cast<uint8_t>(chunk[x] ^ mask[x]);
  std::copy(stored.begin(), stored.end(), chunk);
}

// pxlib cannot write an encrypted table with an .MB file (it writes the .MB file in the
// clear and then misreads its own slots), so the clear table and .MB file are encrypted
// here, as the engine would have written them, by inverting our decryption, into enc.DB and
// enc.MB beside them. pxlib reads such a pair correctly, so its reading the rows back is
// what shows that this encryption, and so our decryption of the .MB file, is the engine's.
void WriteEncryptedCopy(const BlobTable& b, uint32_t key) {
  std::vector<uint8_t> table = ReadBytes(b.dir / "blob.DB");
  for (int i = 0; i < 4; ++i) table[0x5C + i] = static_cast<uint8_t>(key >> (8 * i));
  const size_t headerSize = Get16(table, 0x02), blockSize = table[0x05] * 1024u;
  for (size_t at = headerSize; at + blockSize <= table.size(); at += blockSize)
    for (size_t c = 0; c < blockSize / 256; ++c)
      EncryptChunk(&table[at + 256 * c], [&](uint8_t* p) {
        DecryptDataChunks(p, 256, key, static_cast<uint16_t>((at - headerSize) / blockSize + 1), c);
      });
  std::vector<uint8_t> mb = ReadBytes(b.dir / "blob.MB");
  mb.resize((mb.size() + 255) / 256 * 256);
  for (size_t at = 0; at < mb.size(); at += 256)
    EncryptChunk(&mb[at], [&](uint8_t* p) { DecryptBlobChunks(p, 256, key); });
  WriteBytes(b.dir / "enc.DB", table);
  WriteBytes(b.dir / "enc.MB", mb);
}

TEST(ParadoxTable, AnEncryptedTablesMbFileIsDecryptedToo) {
  BlobTable b;
  const uint32_t key = 0x6E25449A;
  WriteEncryptedCopy(b, key);
  auto t = Open(b.dir.Path(), "enc.DB");
  EXPECT_EQ(t->Header().encryption, key);
  EXPECT_EQ(OurRows(*t), b.rows);
  EXPECT_EQ(fixtures::ReadWithPxlib(b.dir / "enc.DB").rows, b.rows);
}

// What the table dump tool prints for file, with its exit code.
std::pair<std::string, int> Dump(const std::string& file) {
  std::string out;
  FILE* p = popen(("'" AUTOREG_PARADOX_DUMP "' '" + file + "' 2>&1").c_str(), "r");
  if (!p) return {"popen failed", -1};
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(ParadoxTable, TheDumpToolListsTheMbFilesValuesOfAPlainAndAnEncryptedTableAsPxlibDoes) {
  BlobTable b;
  WriteEncryptedCopy(b, 0x6E25449A);
  for (const char* file : {"blob.DB", "enc.DB"}) {
    SCOPED_TRACE(file);
    const auto [listing, exitCode] = Dump(b.dir / file);
    EXPECT_EQ(exitCode, 0) << listing;
    EXPECT_EQ(listing, fixtures::Listing(fixtures::ReadWithPxlib(b.dir / file)));
    // The 9000-byte memo alone in its block and the 5000-byte formatted memo are listed.
    EXPECT_NE(listing.find("row: 4 | " + std::string(9000, 'd') + "尾 | " + std::string(5000, 'g') +
                           " | <NULL>\n"),
              std::string::npos)
        << listing.substr(0, 2000);
  }
}

TEST(ParadoxTable, AMissingOrDamagedMbFileFailsOnlyTheValuesThatNeedIt) {
  BlobTable b;
  const std::vector<uint8_t> mb = ReadBytes(b.dir / "blob.MB");
  ASSERT_GE(mb.size(), 3 * 4096u);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;  // nullptr: no .MB file at all
    const char* message;
    bool all;  // every value in the .MB file fails (else those the damage reaches)
  };
  const std::vector<Case> cases = {
      {"missing", nullptr, "无法读取", true},
      {"empty", [](std::vector<uint8_t>& m) { m.clear(); }, "文件只有 0 字节", true},
      {"cut inside a value", [](std::vector<uint8_t>& m) { m.resize(m.size() - 100); }, "文件只有",
       false},
      {"blocks marked free",
       [](std::vector<uint8_t>& m) {
         for (size_t at = 4096; at < m.size(); at += 4096) m[at] = 4;
       },
       "不存放值", true},
      {"blocks of no size",
       [](std::vector<uint8_t>& m) {
         for (size_t at = 4096; at < m.size(); at += 4096) m[at + 1] = m[at + 2] = 0;
       },
       "超出", true},
      {"slots point past their block",
       [](std::vector<uint8_t>& m) {
         for (size_t at = 4096; at < m.size(); at += 4096)
           if (m[at] == 3)
             for (size_t s = 0; s < 64; ++s) m[at + 12 + 5 * s] = 0xFF;
       },
       "超出", false},
      {"lengths disagree",
       [](std::vector<uint8_t>& m) {
         for (size_t at = 4096; at < m.size(); at += 4096) {
           if (m[at] == 2) m[at + 3] ^= 1;
           if (m[at] == 3)
             for (size_t s = 0; s < 64; ++s) m[at + 12 + 5 * s + 4] ^= 1;
         }
       },
       "不符", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(b.dir / "blob.MB");
    if (c.damage) {
      std::vector<uint8_t> m = mb;
      c.damage(m);
      WriteBytes(b.dir / "blob.MB", m);
    }
    auto t = Open(b.dir.Path(), "blob.DB");
    size_t row = 0, failed = 0;
    for (bool more = t->First(); more; more = t->Next(), ++row) {
      for (size_t i = 0; i < 4; ++i) {
        const Cell& want = b.rows[row][i];
        // Values in the record still read; the ones in the .MB file fail, naming the field.
        const bool inRecord = !want || i == 0 || i == 3 || want->size() <= (i == 1 ? 5u : 1u);
        const std::string got = FailureText([&] { t->Text(i); });
        if (inRecord || (!c.all && got == "<no failure>")) {
          EXPECT_EQ(got, "<no failure>") << "row " << row << " field " << i;
          EXPECT_EQ(t->IsNull(i) ? N : Cell(t->Text(i)), want);
        } else {
          ++failed;
          EXPECT_EQ(got.rfind("表“T”无法读取：字段“", 0), 0u) << got << " row " << row;
          EXPECT_NE(got.find(c.message), std::string::npos) << got << " row " << row;
        }
      }
    }
    EXPECT_EQ(row, b.rows.size());
    EXPECT_GT(failed, 0u);
  }
}

TEST(ParadoxTable, AValueLongerThanTheMbFileFailsBeforeItsBufferIsMade) {
  // The 9000-byte memo of row 4 sits alone in a block. Its block claims the most blocks a
  // block can (65535, 256 MiB), and the block and the record agree on a length that fits
  // that block but not the file: the length is the file's to bound.
  BlobTable b;
  std::vector<uint8_t> table = ReadBytes(b.dir / "blob.DB"), mb = ReadBytes(b.dir / "blob.MB");
  const size_t recordSize = Get16(table, 0x00), headerSize = Get16(table, 0x02);
  const size_t reference = headerSize + 6 + 3 * recordSize + 4 + 5;  // row 4, after the leader
  const uint32_t where = Get32(table, reference), length = Get32(table, reference + 4);
  const size_t block = where & 0xFFFFFF00u;
  ASSERT_EQ(length, 9002u);
  ASSERT_EQ(mb.at(block), 2u);
  ASSERT_EQ(Get32(mb, block + 3), length);
  const uint32_t claimed = 0xFFFF * 4096u - 9;
  Put16(mb, block + 1, 0xFFFF);
  Put32(mb, block + 3, claimed);
  Put32(table, reference + 4, claimed);
  WriteBytes(b.dir / "claims.DB", table);
  WriteBytes(b.dir / "claims.MB", mb);

  auto t = Open(b.dir.Path(), "claims.DB");
  ASSERT_TRUE(t->First() && t->Next() && t->Next() && t->Next());
  std::string failure;
  const size_t largest =
      LargestAllocationDuring([&] { failure = FailureText([&] { t->Text(1); }); });
  EXPECT_EQ(failure.rfind("表“T”无法读取：字段“", 0), 0u) << failure;
  EXPECT_NE(failure.find("文件只有 " + std::to_string(mb.size()) + " 字节"), std::string::npos)
      << failure;
  // Nothing near the claimed length: at most about the file itself.
  EXPECT_LT(largest, 2 * mb.size()) << "asked for " << largest << " bytes at once";
  // The other values of the row still read.
  EXPECT_EQ(Cell(t->Text(2)), b.rows[3][2]);
}

TEST(ParadoxTable, AFileCutShortAfterItsLastRecordIsReadWhole) {
  MultiBlock m;
  ASSERT_LT(m.EndOfLastRecord(), m.bytes.size());
  for (const size_t cut : {m.bytes.size() - 1, m.EndOfLastRecord()}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> b = m.bytes;
    b.resize(cut);
    EXPECT_EQ(m.ReadAs(b), m.rows);
  }
  // Blocks the header counts but the chain never reaches may be missing altogether.
  std::vector<uint8_t> b = m.bytes;
  Put16(b, 0x0C, static_cast<uint16_t>(m.blocks + 3));
  EXPECT_EQ(m.ReadAs(b), m.rows);
}

TEST(ParadoxTable, TheFirstRowNeedsOnlyTheHeaderAndTheFirstBlock) {
  MultiBlock m;
  // Everything after the first block is garbage (the header's block count kept): the first
  // row is still read, and the garbage is only found when the walk gets there.
  std::vector<uint8_t> b = m.bytes;
  std::fill(b.begin() + m.Block(2), b.end(), 0xEE);
  WriteBytes(m.dir / "tail.DB", b);
  auto t = Open(m.dir.Path(), "tail.DB");
  ASSERT_TRUE(t->First());
  EXPECT_EQ(Cell(t->Text(0)), m.rows[0][0]);
  EXPECT_THROW(
      {
        while (t->Next()) {
        }
      },
      DatabaseError);
}

TEST(ParadoxTable, AnEmptyTableHasNoFirstRow) {
  TempDir dir;
  fixtures::WriteTable(dir / "empty.DB", fixtures::StatusTable("short", {}));
  auto t = Open(dir.Path(), "empty.DB");
  EXPECT_FALSE(t->First());
  EXPECT_FALSE(t->HasRecord());
  EXPECT_FALSE(t->Next());
  EXPECT_EQ(t->Header().fields.size(), 3u);
  EXPECT_THROW(t->Text(0), DatabaseError);
}

TEST(OpenTableFile, AFifoNamedLikeATableIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.DB").c_str(), 0600), 0);
  auto opened = std::async(std::launch::async, [&] {
    return FailureText([&] { OpenTableFile(dir.Path(), "pipe.DB"); });
  });
  if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "opening a FIFO waits for a writer";
    // Let the blocked open go on, so the test can end.
    const int w = open((dir / "pipe.DB").c_str(), O_WRONLY | O_NONBLOCK);
    opened.wait();
    if (w >= 0) close(w);
    return;
  }
  EXPECT_EQ(opened.get(), "“" + dir.Path() + "\\pipe.DB”不是普通文件");
}

}  // namespace
