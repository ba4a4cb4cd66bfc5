// FTP replies from memory instead of a socket, for the reply parser's tests and its fuzz
// target.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "net/byte_stream.h"

namespace autoreg::test {

// Hands out the given chunks one per Read (a chunk larger than the request is handed out
// in pieces), then ends: the way a socket delivers what arrived in separate segments.
class MemoryStream : public net::ByteStream {
 public:
  explicit MemoryStream(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}

  size_t Read(char* buffer, size_t size) override {
    while (chunk_ < chunks_.size() && offset_ == chunks_[chunk_].size()) {
      ++chunk_;
      offset_ = 0;
    }
    if (chunk_ == chunks_.size() || size == 0) return 0;
    const std::string& c = chunks_[chunk_];
    const size_t n = std::min(size, c.size() - offset_);
    std::memcpy(buffer, c.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::vector<std::string> chunks_;
  size_t chunk_ = 0;
  size_t offset_ = 0;
};

}  // namespace autoreg::test
