#include <windows.h>

#include <exception>
#include <thread>

#include "common/scoped.h"
#include "desktop/run_aside.h"
#include "desktop/run_stop.h"

namespace autoreg {
namespace {

// Touch and pen input: WM_TOUCH (0x0240, Windows 7) up to WM_POINTERHWHEEL (0x024F), the
// pointer messages of Windows 8 on. Numbered here, as the Windows 7 headers we build with
// lack the pointer names.
constexpr UINT kTouchFirst = 0x0240;
constexpr UINT kPointerLast = 0x024F;

// Keyboard, mouse, touch and pen messages, in the ranges PeekMessage filters by.
constexpr UINT kInputRanges[][2] = {{WM_KEYFIRST, WM_KEYLAST},
                                    {WM_MOUSEFIRST, WM_MOUSELAST},
                                    {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK},
                                    {WM_NCMOUSEHOVER, WM_NCMOUSELEAVE},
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

// What a dropped input message asks of the run: Esc cancels it; Alt+F4 and a press on the
// caption's close button close the window, which ends the run first.
StopRequest StopAskedBy(const MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) return StopRequest::Cancel;
  if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 && (msg.lParam & (1 << 29)))
    return StopRequest::Close;
  if ((msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCLBUTTONUP) && msg.wParam == HTCLOSE)
    return StopRequest::Close;
  return StopRequest::None;
}

// runStop: the run's stop when the user may end it, else null.
void DropInput(QuitRequest& quit, RunStop* runStop) {
  MSG msg;
  for (const auto& range : kInputRanges)
    while (quit.Take(msg, range[0], range[1])) {
      const StopRequest asked = runStop ? StopAskedBy(msg) : StopRequest::None;
      if (asked != StopRequest::None) runStop->Request(asked);
    }
  if (!runStop) return;
  // A close posted to a window (the system menu's Close, a program asking) would otherwise
  // wait for the run's end; it ends the run now, and the window closes after it.
  if (quit.Take(msg, WM_CLOSE, WM_CLOSE)) runStop->Request(StopRequest::Close);
  if (PeekMessageW(&msg, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE) &&
      (msg.wParam & 0xFFF0) == SC_CLOSE && quit.Take(msg, WM_SYSCOMMAND, WM_SYSCOMMAND))
    runStop->Request(StopRequest::Close);
}

// runStop and stop are both given when the user may end the run, else both null.
void RunWorkAside(const std::function<void()>& work, RunStop* runStop,
                  const std::function<void()>& stop) {
  const Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) {  // no event, no thread: the work runs here, as it always could
    work();
    return;
  }
  if (runStop) runStop->Begin(stop);
  const ScopeExit ended([runStop] {
    if (runStop) runStop->End();
  });
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    if (runStop) runStop->WorkDone();
    SetEvent(done.get());
  });
  // Woken by messages sent to the windows (handled inside the wait and the peeks), paint
  // requests and input; other posted messages stay queued for after the run, as they would
  // while the thread was blocked.
  QuitRequest quit;
  HANDLE wait = done.get();
  const DWORD wake = QS_SENDMESSAGE | QS_PAINT | InputWakeMask();
  // A posted close does not wake the wait (other posted messages must stay queued without
  // waking it again and again), so a stoppable run also looks five times a second.
  const DWORD every = runStop ? 200 : INFINITE;
  while (MsgWaitForMultipleObjectsEx(1, &wait, every, wake, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) {
    DropInput(quit, runStop);
    MSG msg;
    while (quit.Take(msg, WM_PAINT, WM_PAINT)) DispatchMessageW(&msg);
  }
  worker.join();
  // What was clicked or typed during the run is dropped too, not handled after it.
  DropInput(quit, runStop);
  if (quit.seen) PostQuitMessage(static_cast<int>(quit.code));
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void RunAside(const std::function<void()>& work) { RunWorkAside(work, nullptr, nullptr); }

void RunAside(RunStop& runStop, const std::function<void()>& work,
              const std::function<void()>& stop) {
  // Without a stop to call, the user's requests would have nothing to end: as before, such a
  // run is not one the user can stop.
  RunWorkAside(work, stop ? &runStop : nullptr, stop);
}

}  // namespace autoreg
