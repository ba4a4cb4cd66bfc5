// Where FTP replies come from: a socket in use (bytes in memory in tests and fuzzing:
// tests/support/memory_stream.h).
#pragma once

#include <cstddef>

namespace autoreg::net {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads at least one byte, up to size; 0 when the stream has ended. Raises on failure.
  virtual size_t Read(char* buffer, size_t size) = 0;
};

}  // namespace autoreg::net
