#include "net/socket.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "net/sys_socket.h"

namespace autoreg::net {
namespace {

using Clock = std::chrono::steady_clock;

sys::Handle H(uintptr_t h) { return static_cast<sys::Handle>(h); }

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

sys::Handle NewTcpSocket() {
  sys::Startup();
  const sys::Handle h = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (h == sys::kNone) throw Exception(NetErrorText("无法创建网络连接", sys::LastError()));
  return h;
}

// Waits, retrying when a signal interrupts, until the item is ready or the deadline passes.
bool WaitUntil(sys::WaitItem* items, int count, Clock::time_point deadline) {
  for (;;) {
    const int n = sys::Wait(items, count, RemainingMs(deadline));
    if (n > 0) return true;
    if (n < 0 && !sys::Interrupted(sys::LastError()))
      throw Exception(NetErrorText("网络等待失败", sys::LastError()));
    if (n == 0 && Clock::now() >= deadline) return false;
  }
}

// Connects the fresh socket h to remote within the deadline; closes h on failure.
void ConnectHandle(sys::Handle h, const Endpoint& remote, Clock::time_point deadline) {
  const sockaddr_in sa = ToSockaddr(remote);
  sys::SetNonBlocking(h, true);
  int rc = ::connect(h, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  int err = rc == 0 ? 0 : sys::LastError();
  if (rc != 0 && sys::ConnectPending(err)) {
    sys::WaitItem item{h, true, false};
    if (!WaitUntil(&item, 1, deadline)) {
      sys::CloseHandle(h);
      throw ETimeout("连接服务器 " + remote.ToString() + " 超时。");
    }
    int soError = 0;
    sys::Length len = sizeof soError;
    getsockopt(h, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
    err = soError;
  }
  if (err != 0) {
    sys::CloseHandle(h);
    throw Exception(NetErrorText("无法连接到服务器 " + remote.ToString(), err));
  }
  sys::SetNonBlocking(h, false);
  int one = 1;
  setsockopt(h, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

}  // namespace

std::string Endpoint::ToString() const {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255) + ":" +
         std::to_string(port);
}

std::string NetErrorText(const std::string& what, int code) {
  return what + "：" + sys::ErrorText(code);
}

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

void Socket::Close() {
  if (handle_ != kNone) sys::CloseHandle(H(handle_));
  handle_ = kNone;
}

Socket Socket::Connect(const std::string& host, uint16_t port, int timeoutMs) {
  sys::Startup();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
#ifdef _WIN32
    const std::string reason = sys::ErrorText(rc);
#else
    const std::string reason = rc == EAI_SYSTEM ? sys::ErrorText(errno) : gai_strerror(rc);
#endif
    throw Exception("无法解析服务器地址“" + host + "”：" + reason);
  }
  // Try each address in turn; the last failure is the one reported.
  std::string lastError;
  bool timedOut = false;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    Endpoint ep = FromSockaddr(*reinterpret_cast<const sockaddr_in*>(ai->ai_addr));
    ep.port = port;
    try {
      const sys::Handle h = NewTcpSocket();
      ConnectHandle(h, ep, deadline);
      freeaddrinfo(found);
      return Socket(static_cast<NativeHandle>(h));
    } catch (const ETimeout& e) {
      lastError = e.what();
      timedOut = true;
      break;
    } catch (const Exception& e) {
      lastError = e.what();
    }
  }
  freeaddrinfo(found);
  if (timedOut) throw ETimeout(lastError);
  throw Exception(lastError);
}

Socket Socket::ConnectFrom(const Endpoint& local, const Endpoint& remote, int timeoutMs) {
  const sys::Handle h = NewTcpSocket();
  const sockaddr_in sa = ToSockaddr(local);
  if (::bind(h, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    const int err = sys::LastError();
    sys::CloseHandle(h);
    throw Exception(NetErrorText("无法绑定本地地址 " + local.ToString(), err));
  }
  ConnectHandle(h, remote, Clock::now() + std::chrono::milliseconds(timeoutMs));
  return Socket(static_cast<NativeHandle>(h));
}

Socket Socket::Listen(const Endpoint& local, int backlog) {
  const sys::Handle h = NewTcpSocket();
  Socket s(static_cast<NativeHandle>(h));
  const sockaddr_in sa = ToSockaddr(local);
  if (::bind(h, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(h, backlog) != 0)
    throw Exception(NetErrorText("无法在 " + local.ToString() + " 上等待连接", sys::LastError()));
  return s;
}

void Socket::WaitFor(bool forWrite, int timeoutMs, const char* what) const {
  sys::WaitItem item{H(handle_), forWrite, false};
  if (!WaitUntil(&item, 1, Clock::now() + std::chrono::milliseconds(timeoutMs)))
    throw ETimeout(what);
}

Socket Socket::Accept(int timeoutMs) {
  WaitFor(false, timeoutMs, "等待连接超时。");
  sockaddr_in sa;
  sys::Length len = sizeof sa;
  const sys::Handle h = ::accept(H(handle_), reinterpret_cast<sockaddr*>(&sa), &len);
  if (h == sys::kNone) throw Exception(NetErrorText("无法接受连接", sys::LastError()));
  return Socket(static_cast<NativeHandle>(h));
}

size_t Socket::Read(char* buffer, size_t size, int timeoutMs) {
  for (;;) {
    WaitFor(false, timeoutMs, "接收数据超时。");
    const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    const auto n = ::recv(H(handle_), buffer, chunk, 0);
    if (n >= 0) return static_cast<size_t>(n);
    const int err = sys::LastError();
    if (!sys::Interrupted(err)) throw Exception(NetErrorText("接收数据失败", err));
  }
}

void Socket::WriteAll(const char* data, size_t size, int timeoutMs) {
  while (size > 0) {
    WaitFor(true, timeoutMs, "发送数据超时。");
    const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    const auto n = ::send(H(handle_), data, chunk, sys::kSendFlags);
    if (n < 0) {
      const int err = sys::LastError();
      if (sys::Interrupted(err)) continue;
      throw Exception(NetErrorText("发送数据失败", err));
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void Socket::ShutdownWrite() {
#ifdef _WIN32
  ::shutdown(H(handle_), SD_SEND);
#else
  ::shutdown(H(handle_), SHUT_WR);
#endif
}

Endpoint Socket::LocalEndpoint() const {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sys::Length len = sizeof sa;
  getsockname(H(handle_), reinterpret_cast<sockaddr*>(&sa), &len);
  return FromSockaddr(sa);
}

Endpoint Socket::PeerEndpoint() const {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sys::Length len = sizeof sa;
  getpeername(H(handle_), reinterpret_cast<sockaddr*>(&sa), &len);
  return FromSockaddr(sa);
}

int Socket::WaitReadable(const Socket* a, const Socket* b, int timeoutMs) {
  sys::WaitItem items[2];
  int which[2];
  int count = 0;
  if (a && a->Valid()) {
    items[count] = {H(a->handle_), false, false};
    which[count++] = 1;
  }
  if (b && b->Valid()) {
    items[count] = {H(b->handle_), false, false};
    which[count++] = 2;
  }
  if (count == 0) return 0;
  if (!WaitUntil(items, count, Clock::now() + std::chrono::milliseconds(timeoutMs))) return 0;
  for (int i = 0; i < count; ++i)
    if (items[i].ready) return which[i];
  return 0;
}

}  // namespace autoreg::net
