// RAII TCP sockets over IPv4 and IPv6 with a deadline on every wait. Portable: Winsock on
// Windows, POSIX elsewhere. Failures are NetFailure with a UTF-8 message; a wait that runs out
// of time is of the kind TimedOut, so that callers can say which wait it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "common/scoped.h"
#include "net/deadline.h"
#include "net/failure.h"
#include "net/stream.h"

namespace autoreg::net {

// Ends every wait on the network, in any thread, at once: from now on each wait (and so each
// send, receive, connect and accept, which all wait first) raises ExchangeCancelled, so nothing
// more is sent. Until ResetNetworkCancel, which the next exchange calls before it starts. Resolving
// a host name is the one step it cannot cut short.
void CancelNetwork();
void ResetNetworkCancel();

// An address and a port: IPv4 (address, host byte order) or IPv6 (v6: address6 in network
// byte order, and the scope of a link-local address).
struct Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  bool v6 = false;
  std::array<uint8_t, 16> address6{};
  uint32_t scope = 0;

  // The same host, whatever the port.
  bool SameAddress(const Endpoint& other) const;
  // "127.0.0.1", "::1" (the short form: the longest run of zero groups as "::").
  std::string AddressText() const;
  std::string ToString() const;  // "127.0.0.1:2121", "[::1]:2121"
  Endpoint WithPort(uint16_t p) const {
    Endpoint e = *this;
    e.port = p;
    return e;
  }
};

// What Socket::WaitReadable saw first.
enum class Readable { Neither, First, Second };

class Socket : public Stream {
 public:
  // The OS socket, owned by the one RAII type of the tool.
  using Owner = ::autoreg::SocketHandle;

  Socket() = default;
  // Takes over a socket made elsewhere (the tests' own server binds before connecting).
  explicit Socket(Owner owned) : handle_(std::move(owned)) {}

  // Resolves host (a name, an IPv4 address, or an IPv6 address with or without brackets) and
  // connects to the first of its addresses, in the resolver's order, that answers by the
  // deadline; each address but the last may take an equal share of the time left.
  static Socket Connect(const std::string& host, uint16_t port, Deadline by);
  // A listening socket on local (port 0: the system chooses).
  static Socket Listen(const Endpoint& local, int backlog = 4);

  bool Valid() const { return static_cast<bool>(handle_); }
  void Close() { handle_.reset(); }
  // The system's handle, for the calls this class does not make itself.
  Owner::Type Native() const { return handle_.get(); }

  // Takes the next pending connection; TimedOut when none arrives by the deadline.
  Socket Accept(Deadline by);
  size_t Read(char* buffer, size_t size, Deadline by) override;
  void WriteAll(const char* data, size_t size, Deadline by) override;
  using Stream::WriteAll;
  Endpoint LocalEndpoint() const;
  Endpoint PeerEndpoint() const;
  // Connects to one address by the deadline (a data connection to the server).
  static Socket ConnectTo(const Endpoint& remote, Deadline by);

  // Waits until first or second (either may be null or invalid) is readable or has a pending
  // connection: First when first is (also when both are), Second, or Neither when the deadline
  // passes.
  static Readable WaitReadable(const Socket* first, const Socket* second, Deadline by);

 private:
  void WaitFor(bool forWrite, Deadline by, const char* what) const;
  Owner handle_;
};

// The name or address in a host setting: an IPv6 address may come in brackets, as in a URL
// ("[::1]" is "::1"); what is resolved, and the name a certificate must carry.
std::string BareHost(const std::string& host);

// The message of a failed socket call: our text, then the system's description.
std::string NetErrorText(const std::string& what, int code);

}  // namespace autoreg::net
