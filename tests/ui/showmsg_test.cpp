// ShowMsg's two kinds, and the -1 answer for every other kind.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "box_watch.h"
#include "desktop/UJCommon.h"
#include "ui/Application.h"
#include "ui/Controls.h"

using namespace autoreg;
using namespace autoreg::test;

namespace {

// A window with a single button that can hold the focus, so a test can check that window and
// button are active again after a box closes.
class TMsgForm : public TForm {
 public:
  explicit TMsgForm(TComponent* owner) : TForm(owner, L"TShowMsgTestForm") {
    SetClientSize(200, 100);
    button = new TButton(this);
    button->SetParent(this);
    button->SetBounds(10, 10, 80, 30);
    button->SetText("b");
  }
  TButton* button;
};

class ShowMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<TApplication>();
    app_->Initialize();
    app_->SetTitle("ShowMsg");
    form_ = app_->CreateForm<TMsgForm>();
    form_->Show();
    // The window is made active and its button focused before any box opens; the checks on
    // GetActiveWindow and GetFocus after ShowMsg rely on this starting state.
    SetForegroundWindow(form_->Handle());
    form_->button->SetFocus();
  }
  std::unique_ptr<TApplication> app_;
  TMsgForm* form_ = nullptr;
};

TEST_F(ShowMsgTest, OtherKindsReturnMinusOneAndShowNothing) {
  BoxCounter boxes;
  // 2 and -1 sit right beside the valid kinds 0 and 1; the two extremes cover the ends of the
  // int32_t range. The count is read after the loop, so one stray box from any kind fails the
  // test.
  for (int32_t kind : {2, -1, 3, 100, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(ShowMsg("不应显示", kind), -1) << kind;
  }
  EXPECT_EQ(boxes.Count(), 0);
}

// In kind 1 the default button is No, so Enter returns IDNO, while Yes has to be chosen explicitly
// to get IDYES. Kind 0 has only OK, so both answers give IDOK.
TEST_F(ShowMsgTest, KindsShowTheirBoxAndReturnTheButtonPressed) {
  struct Case {
    int32_t kind;
    Answer answer;
    int32_t want;
    const wchar_t* caption;
    const wchar_t* icon;
    std::vector<int> buttons;
    int defaultButton;
  } cases[] = {
      {0, Answer::PressOk, IDOK, L"信息", IDI_ASTERISK, {IDOK}, IDOK},
      {0, Answer::PressEnter, IDOK, L"信息", IDI_ASTERISK, {IDOK}, IDOK},
      {1, Answer::PressEnter, IDNO, L"询问", IDI_QUESTION, {IDYES, IDNO}, IDNO},
      {1, Answer::PressYes, IDYES, L"询问", IDI_QUESTION, {IDYES, IDNO}, IDNO},
      {1, Answer::PressNo, IDNO, L"询问", IDI_QUESTION, {IDYES, IDNO}, IDNO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "kind " << c.kind << ", answer " << static_cast<int>(c.answer));
    // The watcher has to exist before ShowMsg, which returns only once a button has been pressed;
    // the answer must therefore be arranged beforehand.
    BoxWatcher watcher(GetCurrentThreadId(), c.answer, form_->Handle());
    const int32_t got = ShowMsg("恭喜，远程抄报文件注册成功！", c.kind);
    const BoxSeen& seen = watcher.Result();
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.text, L"恭喜，远程抄报文件注册成功！");
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, c.icon));
    EXPECT_EQ(seen.owner, app_->Handle());
    std::vector<int> ids;
    // 0 is the id of none of the expected buttons, so a box without a default button fails the
    // comparison below.
    int defaultId = 0;
    for (const auto& b : seen.buttons) {
      ids.push_back(b.id);
      if (b.isDefault) defaultId = b.id;
    }
    EXPECT_EQ(ids, c.buttons);
    EXPECT_EQ(defaultId, c.defaultButton);
    EXPECT_EQ(seen.focusId, c.defaultButton);
    // The box is owned by the application's window, not the form, yet the form must be disabled
    // while the box is up and enabled again afterwards.
    EXPECT_FALSE(seen.watchedWindowEnabled);
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
    EXPECT_EQ(GetActiveWindow(), form_->Handle());
    EXPECT_EQ(GetFocus(), form_->button->Handle());
  }
}

TEST_F(ShowMsgTest, TextEndsAtItsFirstZeroCharacter) {
  BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk);
  // The length 13 is needed: 6 bytes of UTF-8, the zero, then 6 more. Without it the string would
  // be built only up to the zero, and the cut made by ShowMsg would go untested.
  ShowMsg(std::string("前半\0后半", 13), 0);
  EXPECT_EQ(watcher.Result().text, L"前半");
}

}  // namespace
