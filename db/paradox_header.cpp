#include "db/paradox_header.h"

#include <cstdio>

#include "common/codepage.h"

namespace autoreg {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

[[noreturn]] void Bad(const std::string& what) { throw ParadoxFormatError(what); }

std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
  return buf;
}

// Stored width of a field, or 0 when the width byte is impossible for the type.
size_t FieldSize(uint8_t type, uint8_t sizeByte) {
  switch (type) {
    case kPxAlpha:
    case kPxBytes:
      return sizeByte;  // 0 is refused below
    case kPxShort:
      return sizeByte == 2 ? 2 : 0;
    case kPxDate:
    case kPxLong:
    case kPxTime:
    case kPxAutoInc:
      return sizeByte == 4 ? 4 : 0;
    case kPxCurrency:
    case kPxNumber:
    case kPxTimestamp:
      return sizeByte == 8 ? 8 : 0;
    case kPxLogical:
      return sizeByte == 1 ? 1 : 0;
    case kPxBcd:
      return sizeByte <= 32 ? 17 : 0;  // the width byte counts decimals
    case kPxMemo:
    case kPxFmtMemo:
      return sizeByte >= 11 ? sizeByte : 0;  // at least one byte of text in the record
    case kPxBlob:
    case kPxOle:
    case kPxGraphic:
      return sizeByte >= 10 ? sizeByte : 0;
    default:
      return 0;
  }
}

bool KnownType(uint8_t type) { return ParadoxTypeLetter(type) != '?'; }

}  // namespace

std::string ParadoxHeader::VersionText() const {
  if (versionId == 3) return "3.0";
  if (versionId == 4) return "3.5";
  if (versionId <= 9) return "4.x";
  if (versionId <= 11) return "5.x";
  return "7.x";
}

uint16_t ParadoxHeaderSize(const uint8_t* data, size_t len) {
  if (len < kParadoxFixedHeader)
    Bad("文件太短，不是 Paradox 表（" + std::to_string(len) + " 字节）");
  return U16(data + 0x02);
}

ParadoxHeader ParseParadoxHeader(const uint8_t* data, size_t len, uint64_t fileSize,
                                 unsigned defaultCodePage) {
  ParadoxHeader h;
  h.headerSize = ParadoxHeaderSize(data, len);
  h.recordSize = U16(data + 0x00);
  h.fileType = data[0x04];
  const uint8_t sizeCode = data[0x05];
  h.numRecords = U32(data + 0x06);
  h.fileBlocks = U16(data + 0x0C);
  h.firstBlock = U16(data + 0x0E);
  h.lastBlock = U16(data + 0x10);
  const int numFields = static_cast<int16_t>(U16(data + 0x21));
  h.versionId = data[0x39];

  if (h.fileType != 0 && h.fileType != 2)
    Bad("不是 Paradox 数据表（文件类型 " + std::to_string(h.fileType) + "）");
  if (h.versionId < 3 || h.versionId > 12)
    Bad("不支持的 Paradox 版本号 " + std::to_string(h.versionId));
  if (sizeCode < 1 || sizeCode > 32) Bad("数据块大小代码无效（" + std::to_string(sizeCode) + "）");
  h.blockSize = sizeCode * 0x400u;

  const bool extended = h.versionId >= 5;
  const size_t fieldInfo = extended ? 0x78 : 0x58;
  if (h.headerSize < fieldInfo) Bad("表头大小无效（" + std::to_string(h.headerSize) + " 字节）");
  if (fileSize < h.headerSize || len < h.headerSize)
    Bad("文件已截断：表头需要 " + std::to_string(h.headerSize) + " 字节，文件只有 " +
        std::to_string(fileSize) + " 字节");
  // Encrypted tables scramble their blocks, so there is nothing sound to read.
  const uint32_t encryption = extended ? U32(data + 0x5C) : U32(data + 0x25);
  if (encryption != 0) Bad("表已加密，无法读取");
  if (numFields < 1 || numFields > 255) Bad("字段个数无效（" + std::to_string(numFields) + "）");
  if (h.recordSize == 0) Bad("记录长度为 0");
  if (h.recordSize > h.blockSize - 6)
    Bad("记录长度 " + std::to_string(h.recordSize) + " 超过数据块大小 " +
        std::to_string(h.blockSize));
  // Every block the header counts must be in the file: a shorter file lost its tail.
  const uint64_t needed =
      static_cast<uint64_t>(h.headerSize) + static_cast<uint64_t>(h.fileBlocks) * h.blockSize;
  if (fileSize < needed)
    Bad("文件已截断：应有 " + std::to_string(h.fileBlocks) + " 个数据块共 " +
        std::to_string(needed) + " 字节，文件只有 " + std::to_string(fileSize) + " 字节");
  if (h.firstBlock > h.fileBlocks)
    Bad("第一个数据块号 " + std::to_string(h.firstBlock) + " 超出块数 " +
        std::to_string(h.fileBlocks));

  unsigned codePage = extended ? U16(data + 0x6A) : 0;
  h.codePage = codePage != 0 ? codePage : defaultCodePage;

  // Field types and widths.
  size_t p = fieldInfo;
  const size_t end = h.headerSize;
  auto need = [&](size_t n, const char* what) {
    if (p > end || n > end - p) Bad(std::string("表头内容超出表头大小（") + what + "）");
  };
  need(2 * static_cast<size_t>(numFields), "字段类型");
  size_t offset = 0;
  for (int i = 0; i < numFields; ++i) {
    ParadoxField f;
    f.type = data[p + 2 * i];
    f.sizeByte = data[p + 2 * i + 1];
    if (!KnownType(f.type))
      Bad("第 " + std::to_string(i + 1) + " 个字段的类型未知（" + Hex2(f.type) + "）");
    f.size = FieldSize(f.type, f.sizeByte);
    if (f.size == 0)
      Bad("第 " + std::to_string(i + 1) + " 个字段（" + ParadoxTypeName(f.type) + "）的长度无效（" +
          std::to_string(f.sizeByte) + "）");
    f.offset = offset;
    offset += f.size;
    h.fields.push_back(f);
  }
  if (offset != h.recordSize)
    Bad("字段长度之和 " + std::to_string(offset) + " 与记录长度 " + std::to_string(h.recordSize) +
        " 不符");
  p += 2 * static_cast<size_t>(numFields);

  // Run-time pointers (table name, one per field), then the table name slot.
  const size_t skip = 4 + 4 * static_cast<size_t>(numFields) + (h.versionId >= 12 ? 261 : 79);
  need(skip, "表名");
  p += skip;

  for (auto& f : h.fields) {
    size_t q = p;
    while (q < end && data[q] != 0) ++q;
    if (q >= end) Bad("字段名超出表头大小");
    f.name = CodePageToUtf8(h.codePage,
                            std::string_view(reinterpret_cast<const char*>(data + p), q - p));
    p = q + 1;
  }
  return h;
}

const char* ParadoxTypeName(uint8_t type) {
  switch (type) {
    case kPxAlpha:
      return "Alpha";
    case kPxDate:
      return "Date";
    case kPxShort:
      return "Short";
    case kPxLong:
      return "Long";
    case kPxCurrency:
      return "Currency";
    case kPxNumber:
      return "Number";
    case kPxLogical:
      return "Logical";
    case kPxMemo:
      return "Memo";
    case kPxBlob:
      return "Binary";
    case kPxFmtMemo:
      return "FormattedMemo";
    case kPxOle:
      return "OLE";
    case kPxGraphic:
      return "Graphic";
    case kPxTime:
      return "Time";
    case kPxTimestamp:
      return "Timestamp";
    case kPxAutoInc:
      return "Autoincrement";
    case kPxBcd:
      return "BCD";
    case kPxBytes:
      return "Bytes";
    default:
      return "Unknown";
  }
}

char ParadoxTypeLetter(uint8_t type) {
  switch (type) {
    case kPxAlpha:
      return 'A';
    case kPxDate:
      return 'D';
    case kPxShort:
      return 'S';
    case kPxLong:
      return 'I';
    case kPxCurrency:
      return '$';
    case kPxNumber:
      return 'N';
    case kPxLogical:
      return 'L';
    case kPxMemo:
      return 'M';
    case kPxBlob:
      return 'B';
    case kPxFmtMemo:
      return 'F';
    case kPxOle:
      return 'O';
    case kPxGraphic:
      return 'G';
    case kPxTime:
      return 'T';
    case kPxTimestamp:
      return '@';
    case kPxAutoInc:
      return '+';
    case kPxBcd:
      return '#';
    case kPxBytes:
      return 'Y';
    default:
      return '?';
  }
}

}  // namespace autoreg
