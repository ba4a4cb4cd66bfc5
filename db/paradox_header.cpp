#include "db/paradox_header.h"

#include <cstdio>

#include "common/codepage.h"
#include "db/byte_decoder.h"
#include "db/texts.h"

namespace autoreg {
namespace {

[[noreturn]] void Bad(const std::string& what) { throw ParadoxFormatError(what); }

std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
  return buf;
}

using W = ParadoxTypeInfo::Width;

// Every type the engine writes. Memo keeps at least one byte of text in the record; the
// other BLOB kinds, formatted memo included, may keep none and be only the 10-byte reference.
constexpr ParadoxTypeInfo kTypes[] = {
    {kPxAlpha, "Alpha", 'A', W::kAtLeast, 1},
    {kPxDate, "Date", 'D', W::kFixed, 4},
    {kPxShort, "Short", 'S', W::kFixed, 2},
    {kPxLong, "Long", 'I', W::kFixed, 4},
    {kPxCurrency, "Currency", '$', W::kFixed, 8},
    {kPxNumber, "Number", 'N', W::kFixed, 8},
    {kPxLogical, "Logical", 'L', W::kFixed, 1},
    {kPxMemo, "Memo", 'M', W::kAtLeast, 11},
    {kPxBlob, "Binary", 'B', W::kAtLeast, 10},
    {kPxFmtMemo, "FormattedMemo", 'F', W::kAtLeast, 10},
    {kPxOle, "OLE", 'O', W::kAtLeast, 10},
    {kPxGraphic, "Graphic", 'G', W::kAtLeast, 10},
    {kPxTime, "Time", 'T', W::kFixed, 4},
    {kPxTimestamp, "Timestamp", '@', W::kFixed, 8},
    {kPxAutoInc, "Autoincrement", '+', W::kFixed, 4},
    {kPxBcd, "BCD", '#', W::kDecimals, 32},
    {kPxBytes, "Bytes", 'Y', W::kAtLeast, 1},
};

}  // namespace

size_t ParadoxTypeInfo::SizeFor(uint8_t sizeByte) const {
  switch (rule) {
    case W::kFixed:
      return sizeByte == width ? width : 0;
    case W::kAtLeast:
      return sizeByte >= width ? sizeByte : 0;
    case W::kDecimals:
      return sizeByte <= width ? 17 : 0;
  }
  return 0;
}

const ParadoxTypeInfo* FindParadoxType(uint8_t type) {
  for (const ParadoxTypeInfo& t : kTypes)
    if (t.code == type) return &t;
  return nullptr;
}

const char* ParadoxTypeName(uint8_t type) {
  const ParadoxTypeInfo* t = FindParadoxType(type);
  return t ? t->name : "Unknown";
}

char ParadoxTypeLetter(uint8_t type) {
  const ParadoxTypeInfo* t = FindParadoxType(type);
  return t ? t->letter : '?';
}

std::string ParadoxHeader::VersionText() const {
  if (versionId == 3) return "3.0";
  if (versionId == 4) return "3.5";
  if (versionId <= 9) return "4.x";
  if (versionId <= 11) return "5.x";
  return "7.x";
}

uint16_t ParadoxHeaderSize(const uint8_t* data, size_t len) {
  if (len < kParadoxFixedHeader) Bad(db_texts::TooShort(len));
  return ByteDecoder(data, len).Seek(0x02).U16LE();
}

ParadoxHeader ParseParadoxHeader(const uint8_t* data, size_t len, uint64_t fileSize,
                                 unsigned defaultCodePage) {
  ParadoxHeader h;
  h.headerSize = ParadoxHeaderSize(data, len);
  ByteDecoder in(data, len);
  h.recordSize = in.U16LE();
  in.Skip(2);
  h.fileType = in.U8();
  const uint8_t sizeCode = in.U8();
  h.numRecords = in.U32LE();
  in.Skip(2);
  h.fileBlocks = in.U16LE();
  h.firstBlock = in.U16LE();
  h.lastBlock = in.U16LE();
  const int numFields = static_cast<int16_t>(in.Seek(0x21).U16LE());
  h.versionId = in.Seek(0x39).U8();

  if (h.fileType != 0 && h.fileType != 2) Bad(db_texts::NotADataTable(h.fileType));
  if (h.versionId < 3 || h.versionId > 12) Bad(db_texts::BadVersion(h.versionId));
  if (sizeCode < 1 || sizeCode > 32) Bad(db_texts::BadBlockSize(sizeCode));
  h.blockSize = sizeCode * 0x400u;

  const bool extended = h.versionId >= 5;
  const size_t fieldInfo = extended ? 0x78 : 0x58;
  if (h.headerSize < fieldInfo) Bad(db_texts::BadHeaderSize(h.headerSize));
  if (fileSize < h.headerSize || len < h.headerSize)
    Bad(db_texts::HeaderCut(h.headerSize, fileSize));
  // From here on the decoder sees the header only: nothing in it may point beyond.
  ByteDecoder head(data, h.headerSize);
  // Encrypted tables scramble their blocks with a key kept here; the reader undoes it.
  h.encryption = head.Seek(extended ? 0x5C : 0x25).U32LE();
  if (numFields < 1 || numFields > 255) Bad(db_texts::BadFieldCount(numFields));
  if (h.recordSize == 0) Bad(db_texts::kZeroRecordSize);
  if (h.recordSize > h.blockSize - 6) Bad(db_texts::RecordTooLong(h.recordSize, h.blockSize));
  // A file shorter than its block count says may still hold every record (the engine's
  // own tables are sometimes cut after the last one): each block is checked as it is read.
  if (h.firstBlock > h.fileBlocks) Bad(db_texts::FirstBlockBeyond(h.firstBlock, h.fileBlocks));

  const unsigned codePage = extended ? head.Seek(0x6A).U16LE() : 0;
  h.codePage = codePage != 0 ? codePage : defaultCodePage;

  // Field types and widths.
  head.Seek(fieldInfo);
  const uint8_t* types = head.Bytes(2 * static_cast<size_t>(numFields));
  if (!types) Bad(db_texts::HeaderOverrun(db_texts::kFieldTypesPart));
  size_t offset = 0;
  for (int i = 0; i < numFields; ++i) {
    ParadoxField f;
    f.type = types[2 * i];
    f.sizeByte = types[2 * i + 1];
    const ParadoxTypeInfo* type = FindParadoxType(f.type);
    if (!type) Bad(db_texts::UnknownType(i + 1, Hex2(f.type)));
    f.size = type->SizeFor(f.sizeByte);
    if (f.size == 0) Bad(db_texts::BadWidth(i + 1, type->name, f.sizeByte));
    f.offset = offset;
    offset += f.size;
    h.fields.push_back(f);
  }
  if (offset != h.recordSize) Bad(db_texts::WidthsDisagree(offset, h.recordSize));

  // Run-time pointers (table name, one per field), then the table name slot.
  head.Skip(4 + 4 * static_cast<size_t>(numFields) + (h.versionId >= 12 ? 261 : 79));
  if (!head.Ok()) Bad(db_texts::HeaderOverrun(db_texts::kTableNamePart));

  for (auto& f : h.fields) {
    const size_t start = head.Offset();
    // The name ends at a zero byte; the header's end is no end.
    bool ended = false;
    while (!ended && head.Left() > 0) ended = head.U8() == 0;
    if (!ended) Bad(db_texts::kNamesOverrun);
    f.name = CodePageToUtf8(
        h.codePage,
        std::string_view(reinterpret_cast<const char*>(data + start), head.Offset() - 1 - start));
  }
  return h;
}

}  // namespace autoreg
