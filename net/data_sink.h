// Where retrieved bytes go, in order, as they arrive. Its own header, so that a sink (the
// downloader's replacement file) needs nothing of the FTP client.
#pragma once

#include <cstddef>

namespace autoreg::net {

class DataSink {
 public:
  virtual ~DataSink() = default;
  // The size the server announced for the transfer, before any byte comes; a sink that cannot
  // take that much raises.
  virtual void Announced(unsigned long long /*size*/) {}
  virtual void Write(const char* data, size_t size) = 0;
};

}  // namespace autoreg::net
