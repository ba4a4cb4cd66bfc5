#include "db/blob_file.h"

#include <vector>

#include "db/byte_decoder.h"
#include "db/paradox_cipher.h"
#include "db/paradox_header.h"
#include "db/texts.h"

namespace autoreg {
namespace {

// The file is allocated in blocks of 4 KiB. A value of its own fills a "single" block (type
// 2, 9 bytes of head); small values share a "suballocated" block (type 3) through a table of
// 64 five-byte slots at offset 12.
constexpr uint64_t kBlobBlock = 4096;
constexpr uint8_t kSingle = 2, kSuballocated = 3;
constexpr unsigned kSlots = 64;
constexpr size_t kSlotTable = 12, kSlotSize = 5, kSingleHead = 9, kGraphicHead = 8;

[[noreturn]] void Bad(const std::string& detail) {
  throw ParadoxFormatError(db_texts::BadBlobReference(detail));
}

}  // namespace

ByteSource& BlobFile::Source() {
  if (!source_ && failure_.empty()) {
    try {
      if (open_) source_ = open_();
      if (!source_) failure_ = db_texts::kNoBlobFile;
    } catch (const DatabaseError& e) {
      failure_ = e.what();
    }
  }
  if (!source_) throw ParadoxFormatError(db_texts::BlobFileUnreadable(failure_));
  return *source_;
}

void BlobFile::ReadAt(uint64_t offset, size_t len, uint8_t* out) {
  ByteSource& src = Source();
  if (offset > src.Size() || len > src.Size() - offset)
    Bad(db_texts::BlobPastEnd(offset + len, src.Size()));
  if (key_ == 0) {
    src.ReadAt(offset, len, out);
    return;
  }
  // Whole 256-byte chunks around the range, decrypted; a chunk cut off by the end of the
  // file cannot be decrypted.
  const uint64_t first = offset / kParadoxCipherChunk * kParadoxCipherChunk;
  const uint64_t end =
      (offset + len + kParadoxCipherChunk - 1) / kParadoxCipherChunk * kParadoxCipherChunk;
  if (end > src.Size()) Bad(db_texts::BlobPastEnd(end, src.Size()));
  std::vector<uint8_t> chunks(static_cast<size_t>(end - first));
  src.ReadAt(first, chunks.size(), chunks.data());
  DecryptBlobChunks(chunks.data(), chunks.size(), key_);
  std::copy_n(chunks.begin() + static_cast<ptrdiff_t>(offset - first), len, out);
}

std::string BlobFile::Read(uint32_t where, uint32_t length, bool graphic) {
  const uint64_t block = where & 0xFFFFFF00u;
  const unsigned slot = where & 0xFFu;
  uint8_t head[kSingleHead];
  ReadAt(block, 3, head);
  ByteDecoder in(head, 3);
  const uint8_t type = in.U8();
  const uint64_t blockEnd = block + in.U16LE() * kBlobBlock;
  // The block's end may lie past the end of the file (pxlib does not pad the last block);
  // the value itself must be inside both.
  if (blockEnd == block) Bad(db_texts::BlobBlockPastEnd(block, blockEnd, blockEnd));

  uint64_t data = 0;
  if (type == kSingle) {
    if (slot != 0xFF) Bad(db_texts::BlobSlotInSingle(block, slot));
    ReadAt(block, kSingleHead, head);
    const uint32_t stored = ByteDecoder(head, kSingleHead).Seek(3).U32LE();
    if (stored != length) Bad(db_texts::BlobLengthDisagrees(block, length, stored));
    data = block + kSingleHead;
  } else if (type == kSuballocated) {
    if (slot >= kSlots) Bad(db_texts::BlobSlotInSingle(block, slot));
    uint8_t entry[kSlotSize];
    ReadAt(block + kSlotTable + slot * kSlotSize, kSlotSize, entry);
    // Offset and length in 16-byte units; the last unit holds entry[4] bytes.
    const uint32_t stored = entry[1] == 0 ? 0 : (entry[1] - 1u) * 16u + entry[4];
    if (entry[1] == 0 || stored != length)
      Bad(db_texts::BlobLengthDisagrees(block, length, stored));
    data = block + entry[0] * 16u;
  } else {
    Bad(db_texts::BlobBlockType(block, type));
  }
  if (data > blockEnd || length > blockEnd - data)
    Bad(db_texts::BlobBlockPastEnd(data, data + length, blockEnd));
  // A block may claim up to 65535 blocks (256 MiB), so the block alone does not bound the
  // length: only the file does. Checked before the value's buffer is made, so that a
  // damaged reference costs no more memory than the file's own size.
  const uint64_t fileSize = Source().Size();
  if (data > fileSize || length > fileSize - data)
    Bad(db_texts::BlobPastEnd(data + length, fileSize));
  if (graphic) {
    if (length < kGraphicHead) Bad(db_texts::BlobLengthDisagrees(block, length, kGraphicHead));
    data += kGraphicHead;
    length -= static_cast<uint32_t>(kGraphicHead);
  }
  std::string value(length, '\0');
  if (length) ReadAt(data, length, reinterpret_cast<uint8_t*>(value.data()));
  return value;
}

}  // namespace autoreg
