// The application-wide screen cursor: a change shows at once under the pointer, with no
// message handled in between (the caller is about to block); while it is not crDefault it
// wins over a control's own cursor; back at crDefault each window shows its own again.
#include <gtest/gtest.h>

#include <memory>

#include "box_watch.h"
#include "common/screen.h"
#include "ui/Application.h"
#include "ui/Controls.h"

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
  // Puts the pointer over the middle of a control and lets the window settle its cursor.
  void PointAt(TWinControl* c) {
    RECT r;
    GetWindowRect(c->Handle(), &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(PumpUntil([&] {
      POINT pt;
      GetCursorPos(&pt);
      return WindowFromPoint(pt) == c->Handle() && GetCursor() == Expected(c);
    }));
  }
  HCURSOR Expected(TWinControl* c) {
    return LoadCursorW(nullptr, c->Cursor() == crHandPoint ? IDC_HAND : IDC_ARROW);
  }
  std::unique_ptr<TApplication> app_;
  TCursorForm* form_ = nullptr;
};

TEST_F(ScreenCursor, ChangesShowAtOnceOverEveryKindOfWindow) {
  struct Case {
    TCursor screen;
    const wchar_t* shown;
  } cases[] = {{crHourGlass, IDC_WAIT}, {crSQLWait, IDC_APPSTARTING}, {crHourGlass, IDC_WAIT}};
  for (TWinControl* over : {static_cast<TWinControl*>(form_->link), static_cast<TWinControl*>(form_->button),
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
    SendMessageW(form_->link->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form_->link->Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  }
  Screen().SetCursor(crDefault);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
}

}  // namespace
