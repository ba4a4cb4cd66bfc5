#include "desktop/RunAside.h"

#include <windows.h>

#include <exception>
#include <thread>

#include "common/scoped.h"

namespace autoreg {
namespace {

bool IsInput(UINT msg) {
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
         (msg >= WM_NCMOUSEMOVE && msg <= WM_NCXBUTTONDBLCLK) || msg == WM_NCMOUSEHOVER || msg == WM_NCMOUSELEAVE;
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
  bool quit = false;
  WPARAM quitCode = 0;
  HANDLE wait = done.get();
  // Sent messages are handled inside the wait and the peek; posted ones are taken here.
  while (MsgWaitForMultipleObjectsEx(1, &wait, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = msg.wParam;
        continue;
      }
      if (IsInput(msg.message)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  worker.join();
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  if (failure) std::rethrow_exception(failure);
}

}  // namespace autoreg
