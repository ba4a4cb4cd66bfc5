// The header of a Paradox data table (.DB), versions 3.0 to 7: the facts the reader needs to
// find records and fields. The file is untrusted input: every count, size and offset is
// checked before it is used, and anything inconsistent is refused with a ParadoxFormatError
// that says what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"

namespace autoreg {

// The table file is damaged or not a Paradox data table. The message says what
// was found, without the table's name (the caller adds it).
class ParadoxFormatError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// Field type codes as stored in the header.
enum ParadoxType : uint8_t {
  kPxAlpha = 0x01,
  kPxDate = 0x02,
  kPxShort = 0x03,
  kPxLong = 0x04,
  kPxCurrency = 0x05,
  kPxNumber = 0x06,
  kPxLogical = 0x09,
  kPxMemo = 0x0C,
  kPxBlob = 0x0D,
  kPxFmtMemo = 0x0E,
  kPxOle = 0x0F,
  kPxGraphic = 0x10,
  kPxTime = 0x14,
  kPxTimestamp = 0x15,
  kPxAutoInc = 0x16,
  kPxBcd = 0x17,
  kPxBytes = 0x18,
};

struct ParadoxField {
  std::string name;      // UTF-8, decoded from the table's code page
  uint8_t type = 0;      // a ParadoxType
  uint8_t sizeByte = 0;  // as stored: the width, or the number of decimals for BCD
  size_t size = 0;       // bytes in the record
  size_t offset = 0;     // from the start of the record
};

struct ParadoxHeader {
  uint16_t recordSize = 0;
  uint16_t headerSize = 0;
  uint8_t fileType = 0;
  uint32_t blockSize = 0;
  uint32_t numRecords = 0;
  uint16_t fileBlocks = 0;
  uint16_t firstBlock = 0;
  uint16_t lastBlock = 0;
  uint8_t versionId = 0;
  uint32_t encryption = 0;  // the key of an encrypted table's blocks; 0 when not encrypted
  unsigned codePage = 0;    // the code page text is decoded from (the table's, or the default)
  std::vector<ParadoxField> fields;

  // "3.0", "3.5", "4.x", "5.x" or "7.x".
  std::string VersionText() const;
  // Records that fit in one block.
  size_t Capacity() const { return (blockSize - 6) / recordSize; }
};

// The fixed part of the header every version has; the parser needs this much to learn the
// header's full size.
inline constexpr size_t kParadoxFixedHeader = 0x58;

// Reads the header size from the first kParadoxFixedHeader bytes (or fewer: then the file is
// too short and this throws).
uint16_t ParadoxHeaderSize(const uint8_t* data, size_t len);

// Parses a whole header (data holds headerSize bytes, or all of the file when it is shorter).
// Text in tables that carry no code page is decoded from defaultCodePage.
ParadoxHeader ParseParadoxHeader(const uint8_t* data, size_t len, uint64_t fileSize,
                                 unsigned defaultCodePage);

// What the reader knows of a field type: its name and letter for listings ("Alpha" 'A',
// "Short" 'S' ...), and which width bytes are possible for it.
struct ParadoxTypeInfo {
  enum class Width : uint8_t {
    kFixed,     // exactly `width` bytes
    kAtLeast,   // the width byte itself, at least `width`
    kDecimals,  // 17 bytes; the width byte counts decimals, at most `width`
  };
  uint8_t code;
  const char* name;
  char letter;
  Width rule;
  uint8_t width;
  // Stored width for the width byte, or 0 when the byte is impossible for the type.
  size_t SizeFor(uint8_t sizeByte) const;
};

// The type's entry, or nullptr for a code no writer uses.
const ParadoxTypeInfo* FindParadoxType(uint8_t type);

// A type's name and letter ("Unknown" and '?' for an unknown code).
const char* ParadoxTypeName(uint8_t type);
char ParadoxTypeLetter(uint8_t type);

}  // namespace autoreg
