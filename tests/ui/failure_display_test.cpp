// A failure raised in a handler travels through the window procedure to the failure display:
// an error box captioned with the application title, the text with the "." rule, owned by
// the application's window and modal for the program; then the loop goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "box_watch.h"
#include "common/errors.h"
#include "ui/application.h"
#include "ui/controls.h"

using namespace autoreg;
using namespace autoreg::test;

namespace {

constexpr char kTitle[] = "失败显示测试";

// A control that notes the cancel-mode message the display sends to a capturing window.
class TProbe : public TWinControl {
 public:
  using TWinControl::TWinControl;
  int cancelModes = 0;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_CANCELMODE) ++cancelModes;
    return TWinControl::WndProc(msg, wp, lp);
  }
};

class TTestForm : public TForm {
 public:
  explicit TTestForm(TComponent* owner) : TForm(owner, L"TFailureTestForm") {
    SetClientSize(300, 200);
    fail = new TButton(this);
    fail->SetParent(this);
    fail->SetBounds(10, 10, 100, 30);
    fail->SetText("fail");
    fail->SetTabOrder(0);
    other = new TButton(this);
    other->SetParent(this);
    other->SetBounds(10, 50, 100, 30);
    other->SetText("other");
    other->SetTabOrder(1);
    probe = new TProbe(this);
    probe->SetParent(this);
    probe->SetBounds(10, 90, 100, 30);
  }
  TButton* fail;
  TButton* other;
  TProbe* probe;
};

class FailureDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<TApplication>();
    app_->Initialize();
    app_->SetTitle(kTitle);
    form_ = app_->CreateForm<TTestForm>();
    form_->Show();
    SetForegroundWindow(form_->Handle());
  }
  void TearDown() override { app_.reset(); }

  // Clicks the failing button through the real message path and pumps until its handler ran
  // and the display (if any) is over.
  void ClickFail() {
    handled_ = false;
    PostMessageW(form_->fail->Handle(), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return handled_; }));
  }

  std::unique_ptr<TApplication> app_;
  TTestForm* form_ = nullptr;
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
      {[] { throw EDatabaseError("执行语句时发生错误：\r\r"); }, "执行语句时发生错误：\r\r"},
      {[] { throw RegistryError("Failed to set data for 'regyccb'."); },
       "Failed to set data for 'regyccb'."},
      {[] { throw Exception("Connection refused (10061)"); }, "Connection refused (10061)"},
      {[] { throw Exception("注册表写入失败：regyccb；2013"); }, "注册表写入失败：regyccb；2013."},
      {[] { throw std::runtime_error("Socket Error # 10060"); }, "Socket Error # 10060."},
      {[] { throw Exception(""); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    form_->fail->OnClick = [&] {
      handled_ = true;
      c.raise();
    };
    form_->other->SetFocus();
    BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk, form_->Handle());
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
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
    // The click moved the focus to the failing button; that is where it comes back.
    EXPECT_EQ(GetFocus(), form_->fail->Handle());
    EXPECT_EQ(GetActiveWindow(), form_->Handle());
  }
}

TEST_F(FailureDisplay, CancelsTheMouseCaptureBeforeTheBox) {
  int cancelModesWhenRaised = -1;
  form_->fail->OnClick = [&] {
    handled_ = true;
    SetCapture(form_->probe->Handle());
    cancelModesWhenRaised = form_->probe->cancelModes;
    throw Exception("x");
  };
  BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk);
  ClickFail();
  ASSERT_TRUE(watcher.Result().seen);
  EXPECT_EQ(cancelModesWhenRaised, 0);
  EXPECT_EQ(form_->probe->cancelModes, 1);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(FailureDisplay, TheMessageLoopGoesOnAfterTheBox) {
  // Run the real loop: a failing click is waiting; after its box the next click (queued by
  // the watcher) closes the window, which ends the loop.
  int failures = 0;
  form_->fail->OnClick = [&] {
    ++failures;
    throw Exception("第一次失败");
  };
  bool closed = false;
  form_->other->OnClick = [&] {
    closed = true;
    form_->Close();
  };
  PostMessageW(form_->fail->Handle(), BM_CLICK, 0, 0);
  BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk);
  std::thread nextClick([&] {
    watcher.Result();
    PostMessageW(form_->other->Handle(), BM_CLICK, 0, 0);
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
  app_->Run();
  SetEvent(stop.get());
  watchdog.join();
  nextClick.join();
  EXPECT_TRUE(watcher.Result().seen);
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(watchdogFired) << "the loop ended by itself, when the window closed";
}

TEST_F(FailureDisplay, AFailureInTheShowHandlerIsShownAndTheWindowAppearsAnyway) {
  auto* second = new TTestForm(app_.get());
  second->OnShow = [] { throw Exception("显示失败"); };
  BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk);
  second->Show();
  const BoxSeen& seen = watcher.Result();
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.text, W("显示失败."));
  EXPECT_TRUE(IsWindowVisible(second->Handle()));
}

}  // namespace
