// A connection's bytes, whichever way they travel: a plain socket or TLS over one. The FTP
// session reads and writes its control and data connections through this alone, so what it
// does is the same with TLS and without.
#pragma once

#include <cstddef>
#include <string>

#include "net/deadline.h"

namespace autoreg::net {

class Stream {
 public:
  virtual ~Stream() = default;
  // Reads what is there (at least one byte), up to size, waiting no later than by; 0 when the
  // peer has ended the stream.
  virtual size_t Read(char* buffer, size_t size, Deadline by) = 0;
  // Sends every byte, all of it by then.
  virtual void WriteAll(const char* data, size_t size, Deadline by) = 0;
  void WriteAll(const std::string& data, Deadline by) { WriteAll(data.data(), data.size(), by); }
};

}  // namespace autoreg::net
