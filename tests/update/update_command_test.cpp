// The update command inside the real window, under Wine: what the user is left with when a
// box appears, and a press that arrives while a run is starting.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/Startup.h"
#include "app/autoreg.h"
#include "common/UJCommon.h"
#include "common/WaitHint.h"
#include "common/screen.h"
#include "common/wide.h"
#include "ui/Application.h"

using namespace autoreg;

namespace {

// What was on the screen and in the program at the moment each box came up. The hook runs on
// the thread that shows the box, answers it at once and counts it.
struct BoxMoment {
  std::wstring text;
  bool bannerWindow;
  bool bannerObject;
  TCursor cursor;
  int busyCount;
};
std::vector<BoxMoment>* boxes = nullptr;

BOOL CALLBACK FindBanner(HWND w, LPARAM found) {
  wchar_t c[32];
  GetClassNameW(w, c, 32);
  if (lstrcmpW(c, L"TWndHint") == 0 && IsWindowVisible(w)) *reinterpret_cast<bool*>(found) = true;
  return TRUE;
}

LRESULT CALLBACK OnBox(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE && boxes) {
    HWND h = reinterpret_cast<HWND>(wp);
    wchar_t cls[16];
    GetClassNameW(h, cls, 16);
    if (lstrcmpW(cls, L"#32770") == 0) {
      wchar_t text[1024] = {};
      GetDlgItemTextW(h, 0xFFFF, text, 1024);
      bool banner = false;
      EnumThreadWindows(GetCurrentThreadId(), FindBanner, reinterpret_cast<LPARAM>(&banner));
      boxes->push_back({text, banner, WaitHint != nullptr, Screen().Cursor(), BusyCursor->WaitCount()});
      PostMessageW(h, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

bool Pump(const std::function<bool()>& done, DWORD timeoutMs = 30000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

class UpdateCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // No invoicing system on this machine: the run fails at its first step.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kp.exe",
                    KEY_WOW64_32KEY, 0);
    modules_ = std::make_unique<ModuleStartup>(ToolModules());
    app_ = std::make_unique<TApplication>();
    app_->Initialize();
    app_->SetTitle("update test");
    LoadAppSettingsFrom("Z:\\nonexistent\\autoreg.ini");
    form_ = app_->CreateForm<TForm1>();
    form_->Show();
    boxes = &seen_;
    hook_ = SetWindowsHookExW(WH_CBT, OnBox, nullptr, GetCurrentThreadId());
  }
  void TearDown() override {
    UnhookWindowsHookEx(hook_);
    boxes = nullptr;
    app_.reset();
    modules_.reset();
  }

  std::unique_ptr<ModuleStartup> modules_;
  std::unique_ptr<TApplication> app_;
  TForm1* form_ = nullptr;
  HHOOK hook_ = nullptr;
  std::vector<BoxMoment> seen_;
};

}  // namespace

TEST_F(UpdateCommand, BannerAndHourglassAreGoneBeforeTheFailureBoxAndTheNextRunStartsClean) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    PostMessageW(form_->btn_AutoReg->Handle(), BM_CLICK, 0, 0);
    ASSERT_TRUE(Pump([&] { return seen_.size() == static_cast<size_t>(run); }));
    const BoxMoment& m = seen_.back();
    EXPECT_EQ(m.text, L"没有找到[ 开票系统 ]！.");
    EXPECT_FALSE(m.bannerWindow);
    EXPECT_FALSE(m.bannerObject);
    EXPECT_EQ(m.cursor, crDefault);
    EXPECT_EQ(m.busyCount, 0);
  }
}

TEST_F(UpdateCommand, APressAlreadyQueuedWhenARunStartsDoesNotStartASecondRun) {
  // Two presses in the queue: the banner's pass over waiting messages dispatches the second
  // while the first run is starting. Only one run may happen, so only one failure is shown.
  PostMessageW(form_->btn_AutoReg->Handle(), BM_CLICK, 0, 0);
  PostMessageW(form_->btn_AutoReg->Handle(), BM_CLICK, 0, 0);
  ASSERT_TRUE(Pump([&] { return !seen_.empty(); }));
  // Whatever else was queued has been handled once the loop is idle again.
  MSG msg;
  ASSERT_TRUE(Pump([&] { return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); }));
  EXPECT_EQ(seen_.size(), 1u);
  EXPECT_EQ(BusyCursor->WaitCount(), 0);
}
