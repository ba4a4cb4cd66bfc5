// The .MB file beside a table: memo and BLOB values too long for their record. It is opened
// only when a value needs it, so a table whose values all fit in their records reads the same
// with the file missing or damaged; only the values that need it fail.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "db/byte_source.h"

namespace autoreg {

class BlobFile {
 public:
  // Opens the file; throws DatabaseError when it cannot. Empty: the table has no .MB file.
  using Opener = std::function<std::unique_ptr<ByteSource>()>;

  // key: the table's encryption word, 0 when the table is not encrypted.
  BlobFile(Opener open, uint32_t key) : open_(std::move(open)), key_(key) {}

  // The bytes of the value a record refers to: where is the reference's block offset (high
  // 24 bits) and slot (low byte), length its length. A graphic keeps 8 bytes of its own in
  // front of the picture, which are left out. Throws ParadoxFormatError for a reference
  // that does not lead to a value of that length inside the file.
  std::string Read(uint32_t where, uint32_t length, bool graphic);

 private:
  ByteSource& Source();
  // len bytes from offset, decrypted when the table is encrypted.
  void ReadAt(uint64_t offset, size_t len, uint8_t* out);

  Opener open_;
  uint32_t key_;
  std::unique_ptr<ByteSource> source_;
  std::string failure_;  // why the file could not be opened, once tried
};

}  // namespace autoreg
