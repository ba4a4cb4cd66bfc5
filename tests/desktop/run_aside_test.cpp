// Input that reaches the program's windows while the network work runs aside is dropped, as
// a blocked thread would have let it go by: keyboard, mouse, and touch and pen.
#include "desktop/run_aside.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace autoreg;

namespace {

struct Window {
  Window()
      : hwnd(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr)) {}
  ~Window() { DestroyWindow(hwnd); }
  HWND hwnd;
};

TEST(RunAside, InputPostedDuringTheWorkIsGoneAfterIt) {
  struct Case {
    const char* what;
    UINT message;
  } cases[] = {
      {"key", WM_KEYDOWN},
      {"mouse", WM_LBUTTONDOWN},
      {"touch (WM_TOUCH)", 0x0240},
      {"pen or finger down (WM_POINTERDOWN)", 0x0246},
      {"pointer up (WM_POINTERUP)", 0x0247},
      {"pointer wheel (WM_POINTERWHEEL)", 0x024E},
  };
  Window window;
  ASSERT_TRUE(window.hwnd);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunAside([&] { ASSERT_TRUE(PostMessageW(window.hwnd, c.message, 0, 0)); });
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window.hwnd, c.message, c.message, PM_REMOVE));
  }
}

TEST(RunAside, OtherPostedMessagesWaitForTheLoop) {
  Window window;
  RunAside([&] { PostMessageW(window.hwnd, WM_APP + 7, 0, 0); });
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, window.hwnd, WM_APP + 7, WM_APP + 7, PM_REMOVE));
}

}  // namespace
