/*
 * Carries the socket layer's system-dependent steps on POSIX: fcntl switches blocking mode, poll
 * waits, and error codes become user-readable text. No state is kept between calls.
 */
#include <string.h>

#include "net/sys_socket.h"
#include "net/texts.h"

namespace autoreg::net::sys {

void Startup() {}

bool SetNonBlocking(Handle h, bool on) {
  const int flags = fcntl(h, F_GETFL, 0);
  if (flags < 0) return false;
  // Changes O_NONBLOCK alone; F_SETFL replaces the whole flag set, so the others are written back.
  return fcntl(h, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

std::string ErrorText(int code) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? text : net_texts::UnexplainedError(code);
}

std::string ResolverErrorText(int code) {
  switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return net_texts::kNameNotFound;
    case EAI_AGAIN:
      return net_texts::kResolveTryAgain;
    case EAI_FAIL:
      return net_texts::kResolveFailed;
    case EAI_FAMILY:
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return net_texts::kAddressFamily;
    // Here the real reason is in errno, so call this before anything else overwrites it.
    case EAI_SYSTEM:
      return ErrorText(errno);
    default:
      return net_texts::UnexplainedError(code);
  }
}

int Wait(WaitItem* items, int count, int timeoutMs) {
  pollfd fds[8];
  if (count > 8) count = 8;
  for (int i = 0; i < count; ++i) {
    fds[i].fd = items[i].handle;
    fds[i].events = items[i].forWrite ? POLLOUT : POLLIN;
    fds[i].revents = 0;
  }
  const int n = ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
  // poll reports POLLERR and POLLHUP unasked, so a failed connect also counts as ready. With n at
  // 0 or -1 every item is false.
  for (int i = 0; i < count; ++i) items[i].ready = n > 0 && fds[i].revents != 0;
  return n;
}

}  // namespace autoreg::net::sys
