#include <string.h>

#include "net/sys_socket.h"

namespace autoreg::net::sys {

void Startup() {}

bool SetNonBlocking(Handle h, bool on) {
  const int flags = fcntl(h, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(h, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

std::string ErrorText(int code) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? text : "error " + std::to_string(code);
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
  for (int i = 0; i < count; ++i) items[i].ready = n > 0 && fds[i].revents != 0;
  return n;
}

}  // namespace autoreg::net::sys
