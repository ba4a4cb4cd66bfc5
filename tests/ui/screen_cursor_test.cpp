// The application-wide screen cursor: a change shows at once under the pointer, with no
// message handled in between (the caller is about to block); while it is not crDefault it
// wins over a control's own cursor; back at crDefault each window shows its own again.
#include <gtest/gtest.h>

#include <memory>

#include "box_watch.h"
#include "common/screen.h"
#include "ui/application.h"
#include "ui/controls.h"

using namespace autoreg;
using namespace autoreg::test;

namespace {

class TCursorForm : public TForm {
 public:
  explicit TCursorForm(TComponent* owner) : TForm(owner, L"TCursorTestForm") {
    SetClientSize(300, 200);
    link = new TLabel(this);
    link->SetParent(this);
    link->SetBounds(20, 20, 0, 0);
    link->SetText("http://example.org/a-long-enough-link");
    link->SetCursor(crHandPoint);
    button = new TButton(this);
    button->SetParent(this);
    button->SetBounds(20, 100, 120, 40);
    button->SetText("b");
  }
  TLabel* link;
  TButton* button;
};

class ScreenCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<TApplication>();
    app_->Initialize();
    form_ = app_->CreateForm<TCursorForm>();
    form_->Show();
    SetForegroundWindow(form_->Handle());
  }
  void TearDown() override {
    Screen().SetCursor(crDefault);
    app_.reset();
  }
  // Brings the middle of a control under the pointer and lets the window settle its cursor.
  // The window moves, not the pointer: under Wine on a virtual X display a pointer warp is not
  // reliably kept (the next X event may put the old position back). The pointer's arrival is
  // announced as a mouse move would announce it.
  void PointAt(TWinControl* c) {
    POINT pt;
    ASSERT_TRUE(GetCursorPos(&pt));
    RECT form, ctl;
    GetWindowRect(form_->Handle(), &form);
    GetWindowRect(c->Handle(), &ctl);
    const int dx = pt.x - (ctl.left + ctl.right) / 2, dy = pt.y - (ctl.top + ctl.bottom) / 2;
    SetWindowPos(form_->Handle(), nullptr, form.left + dx, form.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(PumpUntil([&] {
      POINT now;
      GetCursorPos(&now);
      if (WindowFromPoint(now) != c->Handle()) return false;
      SendMessageW(c->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(c->Handle()),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      return GetCursor() == Expected(c);
    }));
  }
  // A control's own cursor: the hand for the link, otherwise its window class's cursor (the
  // system button class's arrow need not be the same handle as the arrow we load).
  HCURSOR Expected(TWinControl* c) {
    if (c->Cursor() == crHandPoint) return LoadCursorW(nullptr, IDC_HAND);
    return reinterpret_cast<HCURSOR>(GetClassLongPtrW(c->Handle(), GCLP_HCURSOR));
  }
  std::unique_ptr<TApplication> app_;
  TCursorForm* form_ = nullptr;
};

TEST_F(ScreenCursor, ChangesShowAtOnceOverEveryKindOfWindow) {
  struct Case {
    CursorShape screen;
    const wchar_t* shown;
  } cases[] = {{crHourGlass, IDC_WAIT}, {crSQLWait, IDC_APPSTARTING}, {crHourGlass, IDC_WAIT}};
  for (TWinControl* over :
       {static_cast<TWinControl*>(form_->link), static_cast<TWinControl*>(form_->button),
        static_cast<TWinControl*>(form_)}) {
    SCOPED_TRACE(over->Text());
    PointAt(over);
    const HCURSOR own = GetCursor();
    for (const auto& c : cases) {
      Screen().SetCursor(c.screen);
      // No message is handled here: the thread would be blocked in the real program.
      EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.shown));
    }
    Screen().SetCursor(crDefault);
    EXPECT_EQ(GetCursor(), own);
  }
}

TEST_F(ScreenCursor, ABusyCursorWinsOverTheControlsOwnWhenThePointerMoves) {
  PointAt(form_->link);
  Screen().SetCursor(crHourGlass);
  // The pointer moving over the link, which has a hand of its own, still shows the hourglass.
  for (int i = 0; i < 3; ++i) {
    SendMessageW(form_->link->Handle(), WM_SETCURSOR,
                 reinterpret_cast<WPARAM>(form_->link->Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  }
  Screen().SetCursor(crDefault);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
}

}  // namespace
