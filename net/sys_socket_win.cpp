#include "common/winutil.h"
#include "net/sys_socket.h"
#include "net/texts.h"

namespace autoreg::net::sys {
namespace {

struct WinsockSession {
  bool ok;
  WinsockSession() {
    WSADATA data;
    ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (ok) WSACleanup();
  }
};

}  // namespace

void Startup() {
  // Started on first use and ended at process exit, after every socket is gone.
  static WinsockSession session;
  (void)session;
}

bool SetNonBlocking(Handle h, bool on) {
  u_long mode = on ? 1 : 0;
  return ioctlsocket(h, FIONBIO, &mode) == 0;
}

std::string ErrorText(int code) {
  const std::string text = SystemErrorText(static_cast<unsigned long>(code));
  if (text.empty()) return net_texts::UnexplainedError(code);
  return text;
}

std::string ResolverErrorText(int code) {
  // Windows gives the resolver's errors as Winsock codes, with texts; Wine has been seen to
  // pass on the C library's codes (negative), which have none.
  const std::string text = code > 0 ? SystemErrorText(static_cast<unsigned long>(code)) : "";
  if (!text.empty()) return text;
  switch (code) {
    case WSAHOST_NOT_FOUND:
    case -2:  // EAI_NONAME
    case -5:  // EAI_NODATA
      return net_texts::kNameNotFound;
    case WSATRY_AGAIN:
    case -3:  // EAI_AGAIN
      return net_texts::kResolveTryAgain;
    case WSANO_RECOVERY:
    case -4:  // EAI_FAIL
      return net_texts::kResolveFailed;
    case WSANO_DATA:
      return net_texts::kNoUsableAddress;
    case WSAEAFNOSUPPORT:
    case -6:  // EAI_FAMILY
    case -9:  // EAI_ADDRFAMILY
      return net_texts::kAddressFamily;
    default:
      return net_texts::UnexplainedError(code);
  }
}

int Wait(WaitItem* items, int count, int timeoutMs) {
  // select, not WSAPoll: WSAPoll does not report a failed connect on older Windows.
  fd_set readSet, writeSet, failSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&failSet);
  for (int i = 0; i < count; ++i) {
    if (items[i].forWrite) {
      FD_SET(items[i].handle, &writeSet);
      FD_SET(items[i].handle, &failSet);
    } else {
      FD_SET(items[i].handle, &readSet);
    }
  }
  timeval tv;
  tv.tv_sec = timeoutMs / 1000;
  tv.tv_usec = (timeoutMs % 1000) * 1000;
  const int n = select(0, &readSet, &writeSet, &failSet, &tv);
  for (int i = 0; i < count; ++i) {
    const Handle h = items[i].handle;
    items[i].ready =
        n > 0 && (FD_ISSET(h, &readSet) || FD_ISSET(h, &writeSet) || FD_ISSET(h, &failSet));
  }
  return n == SOCKET_ERROR ? -1 : n;
}

}  // namespace autoreg::net::sys
