// The program's cursor: a change shows at once under the pointer, with no message handled in
// between (the caller is about to block); while it is not Default it wins over a control's own
// cursor; back at Default each window shows its own again. Seen
// over the tool's own window: its help link (a hand of its own), a button and the window.
#include <gtest/gtest.h>

#include <memory>

#include "app/main_window.h"
#include "box_watch.h"
#include "ui/application.h"
#include "ui/program_cursor.h"
#include "ui/scale.h"

using namespace autoreg;
using namespace autoreg::test;

namespace {

class ScreenCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<ApplicationWindow>(cursor_);
    app_->Initialize();
    form_ = CreateMainWindow(*app_, "http://example.org/a-long-enough-link", nullptr);
    ShowWindow(form_, SW_SHOWNORMAL);
    SetForegroundWindow(form_);
    link_ = MainWindowControlsOf(form_).help_link;
    button_ = MainWindowControlsOf(form_).exit_button;
  }
  void TearDown() override {
    cursor_.Set(CursorShape::Default);
    DestroyWindow(form_);
    app_.reset();
  }
  // Brings the middle of a control under the pointer and lets the window settle its cursor.
  // The window moves, not the pointer: under Wine on a virtual X display a pointer warp is not
  // reliably kept (the next X event may put the old position back). The pointer's arrival is
  // announced as a mouse move would announce it.
  void PointAt(HWND c) {
    POINT pt;
    ASSERT_TRUE(GetCursorPos(&pt));
    RECT form, ctl;
    GetWindowRect(form_, &form);
    GetWindowRect(c, &ctl);
    // A control's middle; for the window itself, a spot of its own between the group and the
    // buttons (its middle lies in the group).
    POINT target{(ctl.left + ctl.right) / 2, (ctl.top + ctl.bottom) / 2};
    if (c == form_) {
      target = POINT{ScaleToDpi(10, WindowPixelsPerInch(form_)),
                     ScaleToDpi(196, WindowPixelsPerInch(form_))};
      ClientToScreen(form_, &target);
    }
    const int dx = pt.x - target.x, dy = pt.y - target.y;
    SetWindowPos(form_, nullptr, form.left + dx, form.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(PumpUntil(*app_, [&] {
      POINT now;
      GetCursorPos(&now);
      if (WindowFromPoint(now) != c) return false;
      SendMessageW(c, WM_SETCURSOR, reinterpret_cast<WPARAM>(c),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      return GetCursor() == Expected(c);
    }));
  }
  // A control's own cursor: the hand for the link, otherwise its window class's cursor (the
  // system button class's arrow need not be the same handle as the arrow we load).
  HCURSOR Expected(HWND c) {
    if (c == link_) return LoadCursorW(nullptr, IDC_HAND);
    return reinterpret_cast<HCURSOR>(GetClassLongPtrW(c, GCLP_HCURSOR));
  }
  ProgramCursor cursor_;
  std::unique_ptr<ApplicationWindow> app_;
  HWND form_ = nullptr;
  HWND link_ = nullptr;
  HWND button_ = nullptr;
};

TEST_F(ScreenCursor, ChangesShowAtOnceOverEveryKindOfWindow) {
  struct Case {
    CursorShape screen;
    const wchar_t* shown;
  } cases[] = {{CursorShape::Wait, IDC_WAIT},
               {CursorShape::WaitWithArrow, IDC_APPSTARTING},
               {CursorShape::Wait, IDC_WAIT}};
  for (HWND over : {link_, button_, form_}) {
    SCOPED_TRACE(over == link_ ? "link" : over == button_ ? "button" : "window");
    PointAt(over);
    const HCURSOR own = GetCursor();
    for (const auto& c : cases) {
      cursor_.Set(c.screen);
      // No message is handled here: the thread would be blocked in the real program.
      EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.shown));
    }
    cursor_.Set(CursorShape::Default);
    EXPECT_EQ(GetCursor(), own);
  }
}

TEST_F(ScreenCursor, ABusyCursorWinsOverTheControlsOwnWhenThePointerMoves) {
  PointAt(link_);
  cursor_.Set(CursorShape::Wait);
  // The pointer moving over the link, which has a hand of its own, still shows the hourglass.
  for (int i = 0; i < 3; ++i) {
    SendMessageW(link_, WM_SETCURSOR, reinterpret_cast<WPARAM>(link_),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  }
  cursor_.Set(CursorShape::Default);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
}

}  // namespace
