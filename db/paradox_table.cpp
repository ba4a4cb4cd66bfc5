#include "db/paradox_table.h"

#include <algorithm>

#include "db/byte_decoder.h"
#include "db/paradox_cipher.h"
#include "db/paradox_value.h"
#include "db/texts.h"

namespace autoreg {

ParadoxTable::ParadoxTable(std::unique_ptr<ByteSource> source, std::string name,
                           unsigned defaultCodePage, BlobFile::Opener openBlobFile)
    : source_(std::move(source)), name_(std::move(name)) {
  try {
    const uint64_t size = source_->Size();
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kParadoxFixedHeader)));
    source_->ReadAt(0, head.size(), head.data());
    const uint16_t headerSize = ParadoxHeaderSize(head.data(), head.size());
    head.resize(static_cast<size_t>(
        std::min<uint64_t>(size, std::max<size_t>(headerSize, kParadoxFixedHeader))));
    source_->ReadAt(0, head.size(), head.data());
    header_ = ParseParadoxHeader(head.data(), head.size(), size, defaultCodePage);
  } catch (const DatabaseError& e) {
    Fail(e.what());
  }
  blobs_ = std::make_unique<BlobFile>(std::move(openBlobFile), header_.encryption);
}

void ParadoxTable::ReadBlock(uint16_t blk, uint64_t at, size_t offset, size_t len, uint8_t* out) {
  const uint64_t fileSize = source_->Size();
  // An encrypted block is read in the whole 256-byte chunks that hold the range: the engine
  // scrambles each chunk as one.
  size_t first = offset, end = offset + len;
  if (header_.encryption != 0) {
    first = offset / kParadoxCipherChunk * kParadoxCipherChunk;
    end = (end + kParadoxCipherChunk - 1) / kParadoxCipherChunk * kParadoxCipherChunk;
  }
  if (fileSize < at || fileSize - at < end) Fail(db_texts::BlockCut(blk, at + end, fileSize));
  try {
    if (header_.encryption == 0) {
      source_->ReadAt(at + offset, len, out);
      return;
    }
    std::vector<uint8_t> chunks(end - first);
    source_->ReadAt(at + first, chunks.size(), chunks.data());
    DecryptDataChunks(chunks.data(), chunks.size(), header_.encryption, blk,
                      first / kParadoxCipherChunk);
    std::copy_n(chunks.begin() + static_cast<ptrdiff_t>(offset - first), len, out);
  } catch (const DatabaseError& e) {
    Fail(e.what());
  }
}

std::string ParadoxTable::Describe(const std::string& detail) const {
  return db_texts::TableUnreadable(name_, detail);
}

void ParadoxTable::Fail(const std::string& detail) const { throw DatabaseError(Describe(detail)); }

uint16_t ParadoxTable::LoadBlock(uint16_t blk) {
  if (blk < 1 || blk > header_.fileBlocks) Fail(db_texts::BlockMissing(blk, header_.fileBlocks));
  if (visited_[blk]) Fail(db_texts::ChainLoops(blk));
  visited_[blk] = true;
  const uint64_t at = header_.headerSize + static_cast<uint64_t>(blk - 1) * header_.blockSize;
  uint8_t head[6];
  ReadBlock(blk, at, 0, sizeof head, head);
  ByteDecoder in(head, sizeof head);
  const uint16_t next = in.U16LE();
  const int16_t addDataSize = static_cast<int16_t>(in.Skip(2).U16LE());
  // addDataSize is the offset of the block's last record; negative means no record. Some
  // writers leave it too large, so never believe more records than the block can hold.
  size_t n = addDataSize < 0 ? 0 : static_cast<size_t>(addDataSize) / header_.recordSize + 1;
  if (n > header_.Capacity()) n = header_.Capacity();
  block_.resize(n * header_.recordSize);
  // Only the records must be in the file; the unused end of the last block may be gone.
  if (n) ReadBlock(blk, at, sizeof head, block_.size(), block_.data());
  count_ = n;
  index_ = 0;
  return next;
}

bool ParadoxTable::EnterChainAt(uint16_t blk) {
  while (blk != 0) {
    next_ = LoadBlock(blk);
    if (count_ > 0) return true;
    blk = next_;
  }
  count_ = index_ = 0;
  next_ = 0;
  return false;
}

bool ParadoxTable::First() {
  visited_.assign(static_cast<size_t>(header_.fileBlocks) + 1, false);
  count_ = index_ = 0;
  return EnterChainAt(header_.firstBlock);
}

bool ParadoxTable::Next() {
  if (!HasRecord()) return false;
  if (++index_ < count_) return true;
  return EnterChainAt(next_);
}

const uint8_t* ParadoxTable::Field(size_t i) const {
  if (!HasRecord()) Fail(db_texts::kNoCurrentRecord);
  if (i >= header_.fields.size()) Fail(db_texts::FieldIndexOutOfRange(i));
  return block_.data() + index_ * header_.recordSize + header_.fields[i].offset;
}

bool ParadoxTable::IsNull(size_t i) const {
  const uint8_t* p = Field(i);
  return ParadoxIsNull(header_.fields[i], p);
}

std::string ParadoxTable::Text(size_t i) const {
  const uint8_t* p = Field(i);
  try {
    return ParadoxText(header_.fields[i], p, header_.codePage, blobs_.get());
  } catch (const ParadoxFormatError& e) {
    Fail(db_texts::InField(header_.fields[i].name, e.what()));
  }
}

uint64_t ParadoxTable::StoredLength(size_t i) const {
  const uint8_t* p = Field(i);
  return ParadoxStoredLength(header_.fields[i], p);
}

int32_t ParadoxTable::Integer(size_t i) const {
  const uint8_t* p = Field(i);
  try {
    return ParadoxInteger(header_.fields[i], p, header_.codePage, blobs_.get());
  } catch (const ParadoxFormatError& e) {
    Fail(db_texts::InField(header_.fields[i].name, e.what()));
  }
}

}  // namespace autoreg
