// A table or .MB file held in memory instead of opened from disk, for the table reader's
// fuzz target and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "db/byte_source.h"

namespace autoreg::test {

// Refuses a range outside its bytes with DatabaseError, as the table files do.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemorySource(const uint8_t* data, size_t size) : bytes_(data, data + size) {}

  uint64_t Size() const override { return bytes_.size(); }

  void ReadAt(uint64_t offset, size_t len, uint8_t* out) override {
    if (offset > bytes_.size() || len > bytes_.size() - offset)
      throw DatabaseError("read past the end of the " + std::to_string(bytes_.size()) +
                          " bytes in memory");
    if (len) std::memcpy(out, bytes_.data() + offset, len);
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace autoreg::test
