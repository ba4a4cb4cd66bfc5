// Where FTP replies come from: a socket in use, bytes in memory in tests and fuzzing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace autoreg::net {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads at least one byte, up to size; 0 when the stream has ended. Raises on failure.
  virtual size_t Read(char* buffer, size_t size) = 0;
};

// Hands out the given chunks one per Read (a chunk larger than the request is handed out
// in pieces), then ends: the way a socket delivers what arrived in separate segments.
class MemoryStream : public ByteStream {
 public:
  explicit MemoryStream(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  size_t Read(char* buffer, size_t size) override;

 private:
  std::vector<std::string> chunks_;
  size_t chunk_ = 0;
  size_t offset_ = 0;
};

}  // namespace autoreg::net
