#include "net/socket.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>

#include "net/sys_socket.h"
#include "net/texts.h"

namespace autoreg::net {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

sockaddr_in ToSockaddr(const Endpoint& ep) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(ep.address);
  sa.sin_port = htons(ep.port);
  return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa) {
  return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

// A fresh TCP socket, owned from the moment it exists.
Socket::Owner NewTcpSocket() {
  sys::Startup();
  Socket::Owner s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) throw Exception(NetErrorText(net_texts::kCannotCreateSocket, sys::LastError()));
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
  if (Cancellation::Instance().Cancelled()) throw ECancelled(net_texts::kCancelled);
}

// Waits, retrying when a signal interrupts, until the item is ready or the deadline passes.
// A cancel ends the wait at once with ECancelled.
bool WaitUntil(sys::WaitItem* items, int count, Clock::time_point deadline) {
  Cancellation& cancel = Cancellation::Instance();
  sys::WaitItem all[8];
  if (count > 7) count = 7;
  for (int i = 0; i < count; ++i) all[i] = items[i];
  sys::Handle wake{};
  const bool watchWake = cancel.WakeHandle(wake);
  if (watchWake) all[count] = {wake, false, false};
  for (;;) {
    ThrowIfCancelled();
    const int n = sys::Wait(all, count + (watchWake ? 1 : 0), RemainingMs(deadline));
    ThrowIfCancelled();
    if (n < 0 && !sys::Interrupted(sys::LastError()))
      throw Exception(NetErrorText(net_texts::kWaitFailed, sys::LastError()));
    bool ready = false;
    for (int i = 0; i < count; ++i) {
      items[i].ready = all[i].ready;
      ready = ready || all[i].ready;
    }
    if (ready) return true;
    if (watchWake && all[count].ready) cancel.Drain();
    if (Clock::now() >= deadline) return false;
  }
}

// Connects a fresh socket to remote within the deadline; on failure the owner closes it.
Socket::Owner ConnectNew(const Endpoint& remote, Clock::time_point deadline) {
  Socket::Owner s = NewTcpSocket();
  const sys::Handle h = s.get();
  const sockaddr_in sa = ToSockaddr(remote);
  sys::SetNonBlocking(h, true);
  int rc = ::connect(h, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  int err = rc == 0 ? 0 : sys::LastError();
  if (rc != 0 && sys::ConnectPending(err)) {
    sys::WaitItem item{h, true, false};
    if (!WaitUntil(&item, 1, deadline))
      throw ETimeout(net_texts::ConnectTimedOut(remote.ToString()));
    int soError = 0;
    sys::Length len = sizeof soError;
    getsockopt(h, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
    err = soError;
  }
  if (err != 0) throw Exception(NetErrorText(net_texts::CannotConnect(remote.ToString()), err));
  sys::SetNonBlocking(h, false);
  int one = 1;
  setsockopt(h, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return s;
}

}  // namespace

void CancelNetwork() { Cancellation::Instance().Cancel(); }

void ResetNetworkCancel() { Cancellation::Instance().Reset(); }

std::string Endpoint::ToString() const {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255) + ":" +
         std::to_string(port);
}

std::string NetErrorText(const std::string& what, int code) {
  return what + "：" + sys::ErrorText(code);
}

Socket Socket::Connect(const std::string& host, uint16_t port, int timeoutMs) {
  sys::Startup();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  AddrInfo found;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, found.put());
  if (rc != 0 || !found) {
#ifdef _WIN32
    const std::string reason = sys::ErrorText(rc);
#else
    const std::string reason = rc == EAI_SYSTEM ? sys::ErrorText(errno) : gai_strerror(rc);
#endif
    throw Exception(net_texts::CannotResolve(host) + "：" + reason);
  }
  // Try each address in turn; the last failure is the one reported, and a time-out ends the
  // attempts because the time for all of them is spent.
  std::string lastError;
  for (addrinfo* ai = found.get(); ai; ai = ai->ai_next) {
    Endpoint ep = FromSockaddr(*reinterpret_cast<const sockaddr_in*>(ai->ai_addr));
    ep.port = port;
    try {
      return Socket(ConnectNew(ep, deadline));
    } catch (const ETimeout&) {
      throw;
    } catch (const Exception& e) {
      lastError = e.what();
    }
  }
  throw Exception(lastError);
}

Socket Socket::ConnectTo(const Endpoint& remote, int timeoutMs) {
  return Socket(ConnectNew(remote, Clock::now() + std::chrono::milliseconds(timeoutMs)));
}

Socket Socket::Listen(const Endpoint& local, int backlog) {
  Socket s(NewTcpSocket());
  const sockaddr_in sa = ToSockaddr(local);
  if (::bind(s.Native(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(s.Native(), backlog) != 0)
    throw Exception(NetErrorText(net_texts::CannotListen(local.ToString()), sys::LastError()));
  return s;
}

void Socket::WaitFor(bool forWrite, int timeoutMs, const char* what) const {
  sys::WaitItem item{Native(), forWrite, false};
  if (!WaitUntil(&item, 1, Clock::now() + std::chrono::milliseconds(timeoutMs)))
    throw ETimeout(what);
}

Socket Socket::Accept(int timeoutMs) {
  WaitFor(false, timeoutMs, net_texts::kAcceptTimedOut);
  sockaddr_in sa;
  sys::Length len = sizeof sa;
  Owner accepted(::accept(Native(), reinterpret_cast<sockaddr*>(&sa), &len));
  if (!accepted) throw Exception(NetErrorText(net_texts::kCannotAccept, sys::LastError()));
  return Socket(std::move(accepted));
}

size_t Socket::Read(char* buffer, size_t size, int timeoutMs) {
  for (;;) {
    WaitFor(false, timeoutMs, net_texts::kReceiveTimedOut);
    const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    const auto n = ::recv(Native(), buffer, chunk, 0);
    if (n >= 0) return static_cast<size_t>(n);
    const int err = sys::LastError();
    if (!sys::Interrupted(err)) throw Exception(NetErrorText(net_texts::kReceiveFailed, err));
  }
}

void Socket::WriteAll(const char* data, size_t size, int timeoutMs) {
  while (size > 0) {
    WaitFor(true, timeoutMs, net_texts::kSendTimedOut);
    const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    const auto n = ::send(Native(), data, chunk, sys::kSendFlags);
    if (n < 0) {
      const int err = sys::LastError();
      if (sys::Interrupted(err)) continue;
      throw Exception(NetErrorText(net_texts::kSendFailed, err));
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

Endpoint Socket::LocalEndpoint() const {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sys::Length len = sizeof sa;
  getsockname(Native(), reinterpret_cast<sockaddr*>(&sa), &len);
  return FromSockaddr(sa);
}

Endpoint Socket::PeerEndpoint() const {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sys::Length len = sizeof sa;
  getpeername(Native(), reinterpret_cast<sockaddr*>(&sa), &len);
  return FromSockaddr(sa);
}

int Socket::WaitReadable(const Socket* a, const Socket* b, int timeoutMs) {
  sys::WaitItem items[2];
  int which[2];
  int count = 0;
  if (a && a->Valid()) {
    items[count] = {a->Native(), false, false};
    which[count++] = 1;
  }
  if (b && b->Valid()) {
    items[count] = {b->Native(), false, false};
    which[count++] = 2;
  }
  if (count == 0) return 0;
  if (!WaitUntil(items, count, Clock::now() + std::chrono::milliseconds(timeoutMs))) return 0;
  for (int i = 0; i < count; ++i)
    if (items[i].ready) return which[i];
  return 0;
}

}  // namespace autoreg::net
