#include "net/socket.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "net/sys_socket.h"
#include "net/texts.h"

namespace autoreg::net {
namespace {

using Clock = Deadline::Clock;

// A socket call the system refused, with its code: one that says the peer refused the
// connection, or reset or aborted it, is PeerGone (a server that is full or restarting does
// that, and may not a moment later).
NetFailure SystemFailure(const std::string& what, int code) {
  return NetFailure(sys::PeerGone(code) ? NetFailureKind::PeerGone : NetFailureKind::SocketError,
                    NetErrorText(what, code));
}

// A socket address of either family, and its length.
struct SockAddr {
  sockaddr_storage storage;
  sys::Length length = 0;
  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

SockAddr ToSockaddr(const Endpoint& ep) {
  SockAddr out;
  std::memset(&out.storage, 0, sizeof out.storage);
  if (ep.v6) {
    sockaddr_in6 sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin6_family = AF_INET6;
    std::memcpy(&sa.sin6_addr, ep.address6.data(), 16);
    sa.sin6_port = htons(ep.port);
    sa.sin6_scope_id = ep.scope;
    std::memcpy(&out.storage, &sa, sizeof sa);
    out.length = sizeof sa;
  } else {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(ep.address);
    sa.sin_port = htons(ep.port);
    std::memcpy(&out.storage, &sa, sizeof sa);
    out.length = sizeof sa;
  }
  return out;
}

Endpoint FromSockaddr(const sockaddr* address) {
  Endpoint ep;
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 sa;
    std::memcpy(&sa, address, sizeof sa);
    ep.v6 = true;
    std::memcpy(ep.address6.data(), &sa.sin6_addr, 16);
    ep.port = ntohs(sa.sin6_port);
    ep.scope = sa.sin6_scope_id;
  } else if (address->sa_family == AF_INET) {
    sockaddr_in sa;
    std::memcpy(&sa, address, sizeof sa);
    ep.address = ntohl(sa.sin_addr.s_addr);
    ep.port = ntohs(sa.sin_port);
  }
  return ep;
}

// A fresh TCP socket of the family, owned from the moment it exists.
Socket::Owner NewTcpSocket(bool v6) {
  sys::Startup();
  Socket::Owner s(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) throw SystemFailure(net_texts::kCannotCreateSocket, sys::LastError());
  return s;
}

// What ends the waits of an exchange the user gave up: a flag, and a datagram socket on
// loopback that every wait also watches, so that one datagram sent to it wakes them all.
class Cancellation {
 public:
  static Cancellation& Instance() {
    static Cancellation instance;
    return instance;
  }
  bool Cancelled() const { return cancelled_; }
  // The socket to watch, made on first use; false when the system would not give one (then
  // a cancel is seen when the wait ends by itself).
  bool WakeHandle(sys::Handle& handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!wake_) Open();
    if (!wake_) return false;
    handle = wake_.get();
    return true;
  }
  void Cancel() {
    cancelled_ = true;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!wake_) Open();
    if (!wake_) return;
    const char byte = 1;
    ::sendto(wake_.get(), &byte, 1, 0, reinterpret_cast<const sockaddr*>(&address_),
             sizeof address_);
  }
  void Reset() {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = false;
    DrainLocked();
  }
  // A datagram left from a cancel that a reset has already answered.
  void Drain() {
    const std::lock_guard<std::mutex> lock(mutex_);
    DrainLocked();
  }

 private:
  void DrainLocked() {
    if (!wake_) return;
    char buffer[64];
    while (::recv(wake_.get(), buffer, sizeof buffer, 0) > 0) {
    }
  }

  void Open() {
    sys::Startup();
    Socket::Owner s(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s) return;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(0x7F000001);
    sys::Length len = sizeof sa;
    if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
        !sys::SetNonBlocking(s.get(), true))
      return;
    address_ = sa;
    wake_ = std::move(s);
  }

  std::mutex mutex_;
  std::atomic<bool> cancelled_{false};
  Socket::Owner wake_;
  sockaddr_in address_{};
};

void ThrowIfCancelled() {
  if (Cancellation::Instance().Cancelled()) throw ExchangeCancelled(net_texts::kCancelled);
}

// Waits, retrying when a signal interrupts, until the item is ready or the deadline passes.
// A cancel ends the wait at once with ExchangeCancelled.
bool WaitUntil(sys::WaitItem* items, int count, Deadline deadline) {
  Cancellation& cancel = Cancellation::Instance();
  sys::WaitItem all[8];
  if (count > 7) count = 7;
  for (int i = 0; i < count; ++i) all[i] = items[i];
  sys::Handle wake{};
  const bool watchWake = cancel.WakeHandle(wake);
  if (watchWake) all[count] = {wake, false, false};
  for (;;) {
    ThrowIfCancelled();
    const int n = sys::Wait(all, count + (watchWake ? 1 : 0), deadline.LeftMs());
    ThrowIfCancelled();
    if (n < 0 && !sys::Interrupted(sys::LastError()))
      throw SystemFailure(net_texts::kWaitFailed, sys::LastError());
    bool ready = false;
    for (int i = 0; i < count; ++i) {
      items[i].ready = all[i].ready;
      ready = ready || all[i].ready;
    }
    if (ready) return true;
    if (watchWake && all[count].ready) cancel.Drain();
    if (deadline.Passed()) return false;
  }
}

// Connects a fresh socket to remote within the deadline; on failure the owner closes it.
Socket::Owner ConnectNew(const Endpoint& remote, Deadline deadline) {
  Socket::Owner s = NewTcpSocket(remote.v6);
  const sys::Handle h = s.get();
  const SockAddr sa = ToSockaddr(remote);
  sys::SetNonBlocking(h, true);
  int rc = ::connect(h, sa.get(), sa.length);
  int err = rc == 0 ? 0 : sys::LastError();
  if (rc != 0 && sys::ConnectPending(err)) {
    sys::WaitItem item{h, true, false};
    if (!WaitUntil(&item, 1, deadline))
      throw NetFailure(NetFailureKind::TimedOut, net_texts::ConnectTimedOut(remote.ToString()));
    int soError = 0;
    sys::Length len = sizeof soError;
    getsockopt(h, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
    err = soError;
  }
  if (err != 0) throw SystemFailure(net_texts::CannotConnect(remote.ToString()), err);
  sys::SetNonBlocking(h, false);
  int one = 1;
  setsockopt(h, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return s;
}

}  // namespace

std::string BareHost(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

void CancelNetwork() { Cancellation::Instance().Cancel(); }

void ResetNetworkCancel() { Cancellation::Instance().Reset(); }

bool Endpoint::SameAddress(const Endpoint& other) const {
  if (v6 != other.v6) return false;
  return v6 ? address6 == other.address6 && scope == other.scope : address == other.address;
}

std::string Endpoint::AddressText() const {
  if (!v6) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
  }
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = address6[2 * i] << 8 | address6[2 * i + 1];
  // The longest run of two or more zero groups (the first of equal runs) becomes "::".
  int bestStart = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      text += "::";
      i += bestLength - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    std::string group;
    for (unsigned g = groups[i]; g != 0 || group.empty(); g >>= 4) group.insert(0, 1, kHex[g & 15]);
    text += group;
  }
  return text;
}

std::string Endpoint::ToString() const {
  return v6 ? "[" + AddressText() + "]:" + std::to_string(port)
            : AddressText() + ":" + std::to_string(port);
}

std::string NetErrorText(const std::string& what, int code) {
  return what + "：" + sys::ErrorText(code);
}

Socket Socket::Connect(const std::string& host, uint16_t port, Deadline deadline) {
  sys::Startup();
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;  // IPv6 as well: some networks have nothing else
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  AddrInfo found;
  const int rc = getaddrinfo(BareHost(host).c_str(), nullptr, &hints, found.put());
  if (rc != 0 || !found)
    throw NetFailure(NetFailureKind::SocketError,
                     net_texts::CannotResolve(host) + "：" + sys::ResolverErrorText(rc));
  // Try each address in turn, the last failure being the one reported. The connect time is
  // shared out: each address gets an equal part of what is left, so that a path that drops
  // packets (an IPv6 route that goes nowhere, typically listed first) cannot spend it all
  // before an address that works is tried; the last one gets the rest.
  std::vector<Endpoint> addresses;
  for (addrinfo* ai = found.get(); ai; ai = ai->ai_next)
    if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6)
      addresses.push_back(FromSockaddr(ai->ai_addr).WithPort(port));
  if (addresses.empty())
    throw NetFailure(NetFailureKind::SocketError,
                     net_texts::CannotResolve(host) + "：" + net_texts::kNoUsableAddress);
  for (size_t i = 0; i < addresses.size(); ++i) {
    const size_t left = addresses.size() - i;
    Deadline share = deadline;
    if (left > 1)
      share = Deadline(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          (deadline.At() - Clock::now()) / static_cast<int>(left)));
    try {
      return Socket(ConnectNew(addresses[i], share));
    } catch (const NetFailure& e) {
      // The user's cancel ends the tries; any other failure leaves the next address to try.
      if (left == 1 || e.Kind() == NetFailureKind::Cancelled) throw;
    }
  }
  // Not reached: the last attempt throws.
  throw NetFailure(NetFailureKind::SocketError, net_texts::CannotResolve(host));
}

Socket Socket::ConnectTo(const Endpoint& remote, Deadline by) {
  return Socket(ConnectNew(remote, by));
}

Socket Socket::Listen(const Endpoint& local, int backlog) {
  Socket s(NewTcpSocket(local.v6));
  const SockAddr sa = ToSockaddr(local);
  if (::bind(s.Native(), sa.get(), sa.length) != 0 || ::listen(s.Native(), backlog) != 0)
    throw SystemFailure(net_texts::CannotListen(local.ToString()), sys::LastError());
  return s;
}

void Socket::WaitFor(bool forWrite, Deadline by, const char* what) const {
  sys::WaitItem item{Native(), forWrite, false};
  if (!WaitUntil(&item, 1, by)) throw NetFailure(NetFailureKind::TimedOut, what);
}

Socket Socket::Accept(Deadline by) {
  WaitFor(false, by, net_texts::kAcceptTimedOut);
  SockAddr sa;
  sa.length = sizeof sa.storage;
  Owner accepted(::accept(Native(), sa.get(), &sa.length));
  if (!accepted) throw SystemFailure(net_texts::kCannotAccept, sys::LastError());
  return Socket(std::move(accepted));
}

size_t Socket::Read(char* buffer, size_t size, Deadline by) {
  for (;;) {
    WaitFor(false, by, net_texts::kReceiveTimedOut);
    const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    const auto n = ::recv(Native(), buffer, chunk, 0);
    if (n >= 0) return static_cast<size_t>(n);
    const int err = sys::LastError();
    if (!sys::Interrupted(err)) throw SystemFailure(net_texts::kReceiveFailed, err);
  }
}

void Socket::WriteAll(const char* data, size_t size, Deadline by) {
  while (size > 0) {
    WaitFor(true, by, net_texts::kSendTimedOut);
    const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    const auto n = ::send(Native(), data, chunk, sys::kSendFlags);
    if (n < 0) {
      const int err = sys::LastError();
      if (sys::Interrupted(err)) continue;
      throw SystemFailure(net_texts::kSendFailed, err);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

Endpoint Socket::LocalEndpoint() const {
  SockAddr sa;
  std::memset(&sa.storage, 0, sizeof sa.storage);
  sa.length = sizeof sa.storage;
  getsockname(Native(), sa.get(), &sa.length);
  return FromSockaddr(sa.get());
}

Endpoint Socket::PeerEndpoint() const {
  SockAddr sa;
  std::memset(&sa.storage, 0, sizeof sa.storage);
  sa.length = sizeof sa.storage;
  getpeername(Native(), sa.get(), &sa.length);
  return FromSockaddr(sa.get());
}

Readable Socket::WaitReadable(const Socket* first, const Socket* second, Deadline by) {
  sys::WaitItem items[2];
  Readable which[2];
  int count = 0;
  if (first && first->Valid()) {
    items[count] = {first->Native(), false, false};
    which[count++] = Readable::First;
  }
  if (second && second->Valid()) {
    items[count] = {second->Native(), false, false};
    which[count++] = Readable::Second;
  }
  if (count == 0 || !WaitUntil(items, count, by)) return Readable::Neither;
  for (int i = 0; i < count; ++i)
    if (items[i].ready) return which[i];
  return Readable::Neither;
}

}  // namespace autoreg::net
