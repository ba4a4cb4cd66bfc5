// A failure raised in a handler travels through the window procedure to the failure display:
// an error box captioned with the application title, the text with the "." rule, owned by
// the application's window and modal for the program; then the loop goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "box_watch.h"
#include "common/errors.h"
#include "common/scoped.h"
#include "ui/application.h"
#include "ui/program_cursor.h"

using namespace autoreg;
using namespace autoreg::test;

namespace {

constexpr char kTitle[] = "失败显示测试";

// A window of the program's, its procedure catching as the tool's windows do: a button that
// fails, another, and a probe that notes the cancel-mode message the display sends to a
// capturing window.
struct TestWindow {
  ApplicationWindow* app = nullptr;
  HWND hwnd = nullptr, fail = nullptr, other = nullptr, probe = nullptr;
  std::function<void()> on_fail, on_other, on_show;
  int cancel_modes = 0;
};

TestWindow* test_window_of(HWND hwnd) {
  return reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK test_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE)
    SetWindowLongPtrW(
        hwnd, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  TestWindow* w = test_window_of(hwnd);
  try {
    if (w && msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
      const HWND from = reinterpret_cast<HWND>(lp);
      if (from == w->fail && w->on_fail) w->on_fail();
      if (from == w->other && w->on_other) w->on_other();
      return 0;
    }
    if (w && msg == WM_SHOWWINDOW && wp && w->on_show) w->on_show();
  } catch (const std::exception& e) {
    w->app->HandleCallbackFailure(&e);
  } catch (...) {
    w->app->HandleCallbackFailure(nullptr);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK probe_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CANCELMODE)
    if (TestWindow* w = test_window_of(GetParent(hwnd))) ++w->cancel_modes;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void MakeTestWindow(TestWindow& w, ApplicationWindow& app) {
  w.app = &app;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpfnWndProc = test_window_proc;
  wc.lpszClassName = L"FailureTestWindow";
  RegisterClassW(&wc);
  wc.lpfnWndProc = probe_proc;
  wc.lpszClassName = L"FailureTestProbe";
  RegisterClassW(&wc);
  w.hwnd = CreateWindowExW(0, L"FailureTestWindow", L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                           100, 100, 300, 200, app.Handle(), nullptr, inst, &w);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  w.fail = CreateWindowExW(0, L"BUTTON", L"fail", child | BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 100,
                           30, w.hwnd, reinterpret_cast<HMENU>(11), inst, nullptr);
  w.other = CreateWindowExW(0, L"BUTTON", L"other", child | BS_PUSHBUTTON | WS_TABSTOP, 10, 50, 100,
                            30, w.hwnd, reinterpret_cast<HMENU>(12), inst, nullptr);
  w.probe = CreateWindowExW(0, L"FailureTestProbe", L"", child, 10, 90, 100, 30, w.hwnd,
                            reinterpret_cast<HMENU>(13), inst, nullptr);
}

class FailureDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<ApplicationWindow>(cursor_);
    app_->Initialize();
    app_->SetTitle(kTitle);
    MakeTestWindow(window_, *app_);
    ShowWindow(window_.hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(window_.hwnd);
  }
  void TearDown() override {
    DestroyWindow(window_.hwnd);
    app_.reset();
  }

  // Clicks the failing button through the real message path and pumps until its handler ran
  // and the display (if any) is over.
  void ClickFail() {
    handled_ = false;
    PostMessageW(window_.fail, BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil(*app_, [&] { return handled_; }));
  }

  ProgramCursor cursor_;
  std::unique_ptr<ApplicationWindow> app_;
  TestWindow window_;
  bool handled_ = false;
};

std::wstring W(const std::string& s) {
  std::wstring w(MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0),
                 L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                      static_cast<int>(w.size()));
  return w;
}

TEST_F(FailureDisplay, ShowsTheTextWithThePeriodRuleInAnErrorBoxCaptionedWithTheTitle) {
  struct Case {
    std::function<void()> raise;
    const char* shown;
  } cases[] = {
      {[] {
         throw Exception(
             "在服务器上没有找到注册文件：QW47TN000.MZQD\r请确认您是否已缴纳本年度服务费。");
       },
       "在服务器上没有找到注册文件：QW47TN000.MZQD\r请确认您是否已缴纳本年度服务费。"},
      {[] { throw Exception("没有找到[ 开票系统 ]！"); }, "没有找到[ 开票系统 ]！"},
      {[] { throw DatabaseError("执行语句时发生错误：\r\r"); }, "执行语句时发生错误：\r\r"},
      {[] { throw RegistryError("Failed to set data for 'regyccb'."); },
       "Failed to set data for 'regyccb'."},
      {[] { throw Exception("Connection refused (10061)"); }, "Connection refused (10061)"},
      {[] { throw Exception("注册表写入失败：regyccb；2013"); }, "注册表写入失败：regyccb；2013."},
      {[] { throw std::runtime_error("Socket Error # 10060"); }, "Socket Error # 10060."},
      {[] { throw Exception(""); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    window_.on_fail = [&] {
      handled_ = true;
      c.raise();
    };
    SetFocus(window_.other);
    BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk, window_.hwnd);
    ClickFail();
    const BoxSeen& seen = watcher.Result();
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.caption, W(kTitle));
    EXPECT_EQ(seen.text, W(c.shown));
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_HAND));
    ASSERT_EQ(seen.buttons.size(), 1u);
    EXPECT_EQ(seen.buttons[0].id, IDOK);
    EXPECT_EQ(seen.owner, app_->Handle());
    EXPECT_FALSE(seen.watchedWindowEnabled)
        << "the program's window must be disabled while the box is up";
    EXPECT_TRUE(IsWindowEnabled(window_.hwnd));
    // The click moved the focus to the failing button; that is where it comes back.
    EXPECT_EQ(GetFocus(), window_.fail);
    EXPECT_EQ(GetActiveWindow(), window_.hwnd);
  }
}

TEST_F(FailureDisplay, CancelsTheMouseCaptureBeforeTheBox) {
  int cancelModesWhenRaised = -1;
  window_.on_fail = [&] {
    handled_ = true;
    SetCapture(window_.probe);
    cancelModesWhenRaised = window_.cancel_modes;
    throw Exception("x");
  };
  BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk);
  ClickFail();
  ASSERT_TRUE(watcher.Result().seen);
  EXPECT_EQ(cancelModesWhenRaised, 0);
  EXPECT_EQ(window_.cancel_modes, 1);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(FailureDisplay, TheMessageLoopGoesOnAfterTheBox) {
  // Run the real loop: a failing click is waiting; after its box the next click (queued by
  // the watcher) closes the window, which ends the loop.
  int failures = 0;
  window_.on_fail = [&] {
    ++failures;
    throw Exception("第一次失败");
  };
  bool closed = false;
  window_.on_other = [&] {
    closed = true;
    app_->Terminate();
  };
  PostMessageW(window_.fail, BM_CLICK, 0, 0);
  BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk);
  std::thread nextClick([&] {
    watcher.Result();
    PostMessageW(window_.other, BM_CLICK, 0, 0);
  });
  // Should the loop not end, the watchdog ends it, and the checks below fail.
  const DWORD tid = GetCurrentThreadId();
  const autoreg::Handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<bool> watchdogFired{false};
  std::thread watchdog([&] {
    if (WaitForSingleObject(stop.get(), 30000) == WAIT_TIMEOUT) {
      watchdogFired = true;
      PostThreadMessageW(tid, WM_QUIT, 99, 0);
    }
  });
  app_->Run(window_.hwnd);
  SetEvent(stop.get());
  watchdog.join();
  nextClick.join();
  EXPECT_TRUE(watcher.Result().seen);
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(watchdogFired) << "the loop ended by itself, when the window closed";
}

TEST_F(FailureDisplay, AFailureInTheShowHandlerIsShownAndTheWindowAppearsAnyway) {
  TestWindow second;
  MakeTestWindow(second, *app_);
  second.on_show = [] { throw Exception("显示失败"); };
  BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk);
  ShowWindow(second.hwnd, SW_SHOWNORMAL);
  const BoxSeen& seen = watcher.Result();
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.text, W("显示失败."));
  EXPECT_TRUE(IsWindowVisible(second.hwnd));
  DestroyWindow(second.hwnd);
}

}  // namespace
