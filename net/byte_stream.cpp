/*
 * Serves in-memory chunks as a stream; one read never spans two of them.
 */
#include "net/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace autoreg::net {

size_t MemoryStream::Read(char* buffer, size_t size) {
  // A loop, so empty chunks are skipped too: returning 0 would mean the end.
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

}  // namespace autoreg::net
