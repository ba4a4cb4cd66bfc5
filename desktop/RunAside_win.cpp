#include "desktop/RunAside.h"

#include <windows.h>

#include <exception>
#include <thread>

#include "common/scoped.h"

namespace autoreg {
namespace {

// Touch and pen input: WM_TOUCH (0x0240, Windows 7) up to WM_POINTERHWHEEL (0x024F), the
// pointer messages of Windows 8 on. Numbered here, as the Windows 7 headers we build with
// lack the pointer names.
constexpr UINT kTouchFirst = 0x0240;
constexpr UINT kPointerLast = 0x024F;

// Keyboard, mouse, touch and pen messages, in the ranges PeekMessage filters by.
constexpr UINT kInputRanges[][2] = {
    {WM_KEYFIRST, WM_KEYLAST},         {WM_MOUSEFIRST, WM_MOUSELAST},
    {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK}, {WM_NCMOUSEHOVER, WM_NCMOUSELEAVE},
    {kTouchFirst, kPointerLast}};

// What wakes the wait for input: from Windows 8 on also touch and pen (QS_TOUCH, QS_POINTER),
// which Windows 7 refuses as an unknown flag, failing every wait.
DWORD InputWakeMask() {
  constexpr DWORD kQsTouch = 0x0800, kQsPointer = 0x1000;
  OSVERSIONINFOEXW want = {};
  want.dwOSVersionInfoSize = sizeof want;
  want.dwMajorVersion = 6;
  want.dwMinorVersion = 2;
  DWORDLONG condition = 0;
  condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
  condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
  const bool eightOrLater =
      VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION, condition) != FALSE;
  return QS_INPUT | (eightOrLater ? kQsTouch | kQsPointer : 0);
}

// A quit request met while waiting (PeekMessage hands WM_QUIT out whatever the filter).
struct QuitRequest {
  bool seen = false;
  WPARAM code = 0;
  // Takes the next message of the range; false when there is none. WM_QUIT is kept here.
  bool Take(MSG& msg, UINT first, UINT last) {
    while (PeekMessageW(&msg, nullptr, first, last, PM_REMOVE)) {
      if (msg.message != WM_QUIT) return true;
      seen = true;
      code = msg.wParam;
    }
    return false;
  }
};

void DropInput(QuitRequest& quit) {
  MSG msg;
  for (const auto& range : kInputRanges)
    while (quit.Take(msg, range[0], range[1])) {
    }
}

}  // namespace

void RunAside(const std::function<void()>& work) {
  const Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) {  // no event, no thread: the work runs here, as it always could
    work();
    return;
  }
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    SetEvent(done.get());
  });
  // Woken by messages sent to the windows (handled inside the wait and the peeks), paint
  // requests and input; other posted messages stay queued for after the run, as they would
  // while the thread was blocked.
  QuitRequest quit;
  HANDLE wait = done.get();
  const DWORD wake = QS_SENDMESSAGE | QS_PAINT | InputWakeMask();
  while (MsgWaitForMultipleObjectsEx(1, &wait, INFINITE, wake, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) {
    DropInput(quit);
    MSG msg;
    while (quit.Take(msg, WM_PAINT, WM_PAINT)) DispatchMessageW(&msg);
  }
  worker.join();
  // What was clicked or typed during the run is dropped too, not handled after it.
  DropInput(quit);
  if (quit.seen) PostQuitMessage(static_cast<int>(quit.code));
  if (failure) std::rethrow_exception(failure);
}

}  // namespace autoreg
