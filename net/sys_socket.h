// The few lines where Winsock and POSIX sockets differ. Only net/socket*.cpp include this.
#pragma once

#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace autoreg::net::sys {

#ifdef _WIN32
using Handle = SOCKET;
using Length = int;
inline constexpr int kSendFlags = 0;
inline int LastError() { return WSAGetLastError(); }
inline bool ConnectPending(int e) { return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS; }
inline bool Interrupted(int) { return false; }
inline bool PeerGone(int e) {
  return e == WSAECONNREFUSED || e == WSAECONNRESET || e == WSAECONNABORTED || e == WSAENETRESET;
}
#else
using Handle = int;
using Length = socklen_t;
inline constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed peer is an error, not a signal
inline int LastError() { return errno; }
inline bool ConnectPending(int e) { return e == EINPROGRESS; }
inline bool Interrupted(int e) { return e == EINTR; }
inline bool PeerGone(int e) {
  return e == ECONNREFUSED || e == ECONNRESET || e == ECONNABORTED || e == ENETRESET || e == EPIPE;
}
#endif

// Winsock needs WSAStartup before the first call; elsewhere nothing.
void Startup();

// Switches a socket between blocking and non-blocking mode.
bool SetNonBlocking(Handle h, bool on);

// The system's own description of an error code, UTF-8, without a trailing line break; a
// Chinese text of ours where the system has none.
std::string ErrorText(int code);
// The same for what getaddrinfo returned.
std::string ResolverErrorText(int code);

// One socket to wait on and what for; `ready` is the answer.
struct WaitItem {
  Handle handle;
  bool forWrite;  // false: readable (or a pending connection); true: writable or failed
  bool ready;
};

// Waits until at least one item is ready or timeoutMs passes (0 when nothing became ready).
// Returns the number of ready items, or -1 with LastError() set.
int Wait(WaitItem* items, int count, int timeoutMs);

}  // namespace autoreg::net::sys
