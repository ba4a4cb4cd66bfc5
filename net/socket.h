// RAII TCP sockets over IPv4 with a time limit on every wait. Portable: Winsock on Windows,
// POSIX elsewhere. Failures are exceptions with a UTF-8 message; a wait that runs out of time
// raises ETimeout so that callers can say which wait it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.h"

namespace autoreg::net {

// A wait on the network ran out of time.
class ETimeout : public Exception {
 public:
  using Exception::Exception;
};

// An IPv4 address (host byte order) and a port.
struct Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  std::string ToString() const;  // "127.0.0.1:2121"
};

class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Resolves host (IPv4 only: active mode announces an IPv4 address) and connects to the
  // first address that answers within timeoutMs in all.
  static Socket Connect(const std::string& host, uint16_t port, int timeoutMs);
  // A listening socket on local (port 0: the system chooses).
  static Socket Listen(const Endpoint& local, int backlog = 4);

  bool Valid() const { return handle_ != kNone; }
  void Close();

  // Takes the next pending connection; ETimeout when none arrives within timeoutMs.
  Socket Accept(int timeoutMs);
  // Reads what is there (at least one byte), up to size; 0 when the peer has closed.
  size_t Read(char* buffer, size_t size, int timeoutMs);
  void WriteAll(const char* data, size_t size, int timeoutMs);
  void WriteAll(const std::string& data, int timeoutMs) {
    WriteAll(data.data(), data.size(), timeoutMs);
  }
  // Ends our sending direction; the peer reads end of stream.
  void ShutdownWrite();

  Endpoint LocalEndpoint() const;
  Endpoint PeerEndpoint() const;
  // Binds before connecting (tests that must come from a given loopback address use it).
  static Socket ConnectFrom(const Endpoint& local, const Endpoint& remote, int timeoutMs);

  // Waits until a or b (either may be invalid) is readable or has a pending connection.
  // Returns 1 for a, 2 for b (a first when both are), 0 when timeoutMs passes.
  static int WaitReadable(const Socket* a, const Socket* b, int timeoutMs);

 private:
  // The native handle, widened so this header needs no system header (SOCKET is 64-bit).
  using NativeHandle = uintptr_t;
  static constexpr NativeHandle kNone = ~static_cast<NativeHandle>(0);
  explicit Socket(NativeHandle h) : handle_(h) {}
  void WaitFor(bool forWrite, int timeoutMs, const char* what) const;
  NativeHandle handle_ = kNone;
};

// The message of a failed socket call: our text, then the system's description.
std::string NetErrorText(const std::string& what, int code);

}  // namespace autoreg::net
