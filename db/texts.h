// Every text of the data layer that can reach the user, in one place: what the failure box
// says when the database cannot be opened, queried or read.
#pragma once

#include <cstdint>
#include <string>

namespace autoreg::db_texts {

// Unsigned only: an int of -1 passed here would print as 18446744073709551615. Texts whose value
// may be negative call std::to_string on the signed type instead.
inline std::string N(uint64_t v) { return std::to_string(v); }

// The directory of tables.
inline std::string NotADirectory(const std::string& d) {
  return "数据源“" + d + "”不是可读取的目录";
}

// Tables and fields.
inline std::string BadTableName(const std::string& n) { return "表名“" + n + "”无效"; }
// Used when the open failed with Missing() true; path is the full path with its .DB ending, so the
// user sees where the table was looked for.
inline std::string TableNotFound(const std::string& name, const std::string& path) {
  return "找不到表“" + name + "”：文件“" + path + "”不存在";
}
// Kept in English, worded as the data-access framework the tool stands in for words them.
// Nothing in the tool matches on these texts: failures are told apart by exception class.
inline std::string FieldNotFound(const std::string& n) { return "Field '" + n + "' not found"; }
inline std::string NotAnInteger(const std::string& t) {
  return "'" + t + "' is not a valid integer value";
}

// Table files.
inline std::string TableUnreadable(const std::string& name, const std::string& detail) {
  return "表“" + name + "”无法读取：" + detail;
}
inline std::string CannotOpen(const std::string& path, const std::string& why) {
  return "无法打开文件“" + path + "”：" + why;
}
inline std::string NotARegularFile(const std::string& path) { return "“" + path + "”不是普通文件"; }
// A symbolic link, junction or other reparse point, or a file with a second hard link: it may
// be another file's name planted beside the tables, and none of its bytes are read.
inline std::string TableIsALink(const std::string& path) {
  return "“" + path + "”是指向其他文件的链接，为安全起见不予读取";
}
inline const char* const kReadPastEnd = "读取位置超出文件末尾";
inline std::string ReadFailed(const std::string& why) { return "读取文件失败：" + why; }
inline const char* const kFileShrank = "文件已变短";
inline const char* const kSystemError = "系统错误";

// The table's header.
inline std::string TooShort(uint64_t len) {
  return "文件太短，不是 Paradox 表（" + N(len) + " 字节）";
}
inline std::string NotADataTable(unsigned type) {
  return "不是 Paradox 数据表（文件类型 " + N(type) + "）";
}
inline std::string BadVersion(unsigned v) { return "不支持的 Paradox 版本号 " + N(v); }
// Prints the code, not a size in bytes, unlike BadHeaderSize below.
inline std::string BadBlockSize(unsigned code) { return "数据块大小代码无效（" + N(code) + "）"; }
inline std::string BadHeaderSize(unsigned size) { return "表头大小无效（" + N(size) + " 字节）"; }
inline std::string HeaderCut(uint64_t need, uint64_t have) {
  return "文件已截断：表头需要 " + N(need) + " 字节，文件只有 " + N(have) + " 字节";
}
// std::to_string and not N, so that a negative count shows as it is.
inline std::string BadFieldCount(int n) { return "字段个数无效（" + std::to_string(n) + "）"; }
inline const char* const kZeroRecordSize = "记录长度为 0";
inline std::string RecordTooLong(unsigned size, unsigned block) {
  return "记录长度 " + N(size) + " 超过数据块大小 " + N(block);
}
inline std::string FirstBlockBeyond(unsigned first, unsigned count) {
  return "第一个数据块号 " + N(first) + " 超出块数 " + N(count);
}
// The explicit std::string is needed: a literal and a const char* cannot be added. what names the
// part that overran, such as kFieldTypesPart or kTableNamePart.
inline std::string HeaderOverrun(const char* what) {
  return std::string("表头内容超出表头大小（") + what + "）";
}
inline const char* const kFieldTypesPart = "字段类型";
inline const char* const kTableNamePart = "表名";
// The number is printed as passed, and the sentence reads as an ordinal, so a caller with an index
// from 0 has to add 1 first. The same holds for BadWidth.
inline std::string UnknownType(size_t field, const std::string& hex) {
  return "第 " + N(field) + " 个字段的类型未知（" + hex + "）";
}
inline std::string BadWidth(size_t field, const char* type, unsigned width) {
  return "第 " + N(field) + " 个字段（" + type + "）的长度无效（" + N(width) + "）";
}
// Widths of 10, 4 and 8 in a record of 24 give "字段长度之和 22 与记录长度 24 不符".
inline std::string WidthsDisagree(size_t sum, unsigned recordSize) {
  return "字段长度之和 " + N(sum) + " 与记录长度 " + N(recordSize) + " 不符";
}
inline const char* const kNamesOverrun = "字段名超出表头大小";

// Blocks and records.
inline std::string BlockMissing(unsigned blk, unsigned count) {
  return "数据块链指向不存在的块 " + N(blk) + "（共 " + N(count) + " 块）";
}
inline std::string ChainLoops(unsigned blk) { return "数据块链在块 " + N(blk) + " 处成环"; }
// have is worded as the length of the whole file, not of the block, so need has to be counted from
// the start of the file to compare with it.
inline std::string BlockCut(unsigned blk, uint64_t need, uint64_t have) {
  return "文件已截断：数据块 " + N(blk) + " 的记录需要 " + N(need) + " 字节，文件只有 " + N(have) +
         " 字节";
}
inline const char* const kNoCurrentRecord = "没有当前记录";
inline std::string FieldIndexOutOfRange(size_t i) { return "字段序号 " + N(i) + " 超出范围"; }
// A prefix for one of the value texts below, which do not say themselves which field they are
// about.
inline std::string InField(const std::string& field, const std::string& detail) {
  return "字段“" + field + "”：" + detail;
}

// Values.
inline const char* const kBadFloat = "浮点数值无效";
inline std::string BadDate(int64_t day) { return "日期值无效（" + std::to_string(day) + "）"; }
inline std::string BadTime(int64_t ms) { return "时间值无效（" + std::to_string(ms) + "）"; }
// Takes finished text, unlike BadDate and BadTime, so the caller chooses how the value is written.
inline std::string BadTimestamp(const std::string& v) { return "时间戳值无效（" + v + "）"; }
inline const char* const kBadBcd = "BCD 数值无效";
inline std::string BadLogical(unsigned v) { return "逻辑值无效（" + N(v) + "）"; }
inline std::string BlobLeaderOverrun(uint64_t length, uint64_t leader) {
  return "BLOB 长度 " + N(length) + " 超出记录内的 " + N(leader) + " 字节";
}
inline std::string BlobInMbFile(uint64_t length) {
  return "值存放在 .MB 文件中（" + N(length) + " 字节），不在表文件内";
}
inline const char* const kUnknownFieldType = "未知的字段类型";

// The .MB file.
inline const char* const kNoBlobFile = "表没有 .MB 文件";
inline std::string BlobFileUnreadable(const std::string& why) {
  return "值存放在 .MB 文件中，但该文件无法读取：" + why;
}
inline std::string BadBlobReference(const std::string& detail) {
  return ".MB 文件中的值无效：" + detail;
}
// Names neither the value nor its place, so it reads as a full sentence only behind a prefix such
// as BadBlobReference's.
inline std::string BlobPastEnd(uint64_t need, uint64_t have) {
  return "需要 " + N(need) + " 字节，文件只有 " + N(have) + " 字节";
}
inline std::string BlobBlockPastEnd(uint64_t from, uint64_t to, uint64_t end) {
  return "位置 " + N(from) + " 至 " + N(to) + " 超出 " + N(end);
}
inline std::string BlobSlotInSingle(uint64_t block, unsigned slot) {
  return "块 " + N(block) + " 没有第 " + N(slot) + " 个值";
}
// The sentence prints stored before want, the reverse of the parameters: block 3, want 500, stored
// 480 gives "块 3 中的值长度 480 与记录中的 500 不符". All three have the same type, so swapped arguments would
// compile unnoticed.
inline std::string BlobLengthDisagrees(uint64_t block, uint64_t want, uint64_t stored) {
  return "块 " + N(block) + " 中的值长度 " + N(stored) + " 与记录中的 " + N(want) + " 不符";
}
inline std::string BlobBlockType(uint64_t block, unsigned type) {
  return "块 " + N(block) + " 的类型 " + N(type) + " 不存放值";
}

}  // namespace autoreg::db_texts
