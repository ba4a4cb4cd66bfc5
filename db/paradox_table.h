// A Paradox data table opened for reading, with a forward cursor over its records in the
// order of the block chain (not the blocks' physical order). Opening reads the header;
// First() and Next() read one block at a time, so the first record of a table costs the same
// whatever the table's size. Every failure is an DatabaseError naming the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/blob_file.h"
#include "db/byte_source.h"
#include "db/paradox_header.h"

namespace autoreg {

class ParadoxTable {
 public:
  // name is the table's name as the messages show it. Text in tables that carry no code page
  // is decoded from defaultCodePage. openBlobFile opens the table's .MB file, at the first
  // value that needs it.
  ParadoxTable(std::unique_ptr<ByteSource> source, std::string name, unsigned defaultCodePage,
               BlobFile::Opener openBlobFile = {});

  const ParadoxHeader& Header() const { return header_; }
  const std::string& Name() const { return name_; }

  // Moves to the first record; false when the table has none.
  bool First();
  // Moves to the next record; false (and no current record) at the end.
  bool Next();
  bool HasRecord() const { return index_ < count_; }

  // The current record's field i. Only with a current record.
  bool IsNull(size_t i) const;
  std::string Text(size_t i) const;
  int32_t Integer(size_t i) const;
  // The bytes field i's text is stored in, read from the record alone.
  uint64_t StoredLength(size_t i) const;

  // Wraps a message in the table's context: "表“NAME”无法读取：detail".
  std::string Describe(const std::string& detail) const;

 private:
  // Reads block number blk (1-based) of the chain into block_; returns its next block.
  uint16_t LoadBlock(uint16_t blk);
  // Reads len bytes at offset of block blk, decrypted when the table is encrypted.
  void ReadBlock(uint16_t blk, uint64_t at, size_t offset, size_t len, uint8_t* out);
  // Walks from blk until a block with records; false when the chain ends first.
  bool EnterChainAt(uint16_t blk);
  const uint8_t* Field(size_t i) const;
  [[noreturn]] void Fail(const std::string& detail) const;

  std::unique_ptr<ByteSource> source_;
  std::string name_;
  ParadoxHeader header_;
  std::unique_ptr<BlobFile> blobs_;
  std::vector<uint8_t> block_;    // the records of the current block
  std::vector<bool> visited_;     // blocks seen since First(): a chain that comes back is a loop
  uint16_t next_ = 0;             // the current block's successor
  size_t count_ = 0, index_ = 0;  // records in the current block, and the current one
};

}  // namespace autoreg
