// The message boxes of both kinds, as Windows shows them and as the user answers them.
#include "desktop/message_box.h"

#include <gtest/gtest.h>

#include <memory>

#include "box_watch.h"
#include "ui/application.h"
#include "ui/controls.h"

using namespace autoreg;
using namespace autoreg::test;

namespace {

class TMsgForm : public TForm {
 public:
  explicit TMsgForm(TComponent* owner) : TForm(owner, L"TMessageBoxTestForm") {
    SetClientSize(200, 100);
    button = new TButton(this);
    button->SetParent(this);
    button->SetBounds(10, 10, 80, 30);
    button->SetText("b");
  }
  TButton* button;
};

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<TApplication>();
    app_->Initialize();
    app_->SetTitle("message box");
    form_ = app_->CreateForm<TMsgForm>();
    form_->Show();
    SetForegroundWindow(form_->Handle());
    form_->button->SetFocus();
  }
  std::unique_ptr<TApplication> app_;
  TMsgForm* form_ = nullptr;
};

TEST_F(MessageBoxTest, KindsShowTheirBoxAndReturnTheButtonPressed) {
  struct Case {
    MessageKind kind;
    Answer answer;
    int32_t want;
    const wchar_t* caption;
    const wchar_t* icon;
    std::vector<int> buttons;
    int defaultButton;
  } cases[] = {
      {MessageKind::Information, Answer::PressOk, IDOK, L"信息", IDI_ASTERISK, {IDOK}, IDOK},
      {MessageKind::Information, Answer::PressEnter, IDOK, L"信息", IDI_ASTERISK, {IDOK}, IDOK},
      {MessageKind::Question, Answer::PressEnter, IDNO, L"询问", IDI_QUESTION, {IDYES, IDNO}, IDNO},
      {MessageKind::Question, Answer::PressYes, IDYES, L"询问", IDI_QUESTION, {IDYES, IDNO}, IDNO},
      {MessageKind::Question, Answer::PressNo, IDNO, L"询问", IDI_QUESTION, {IDYES, IDNO}, IDNO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << ", answer "
                                      << static_cast<int>(c.answer));
    BoxWatcher watcher(GetCurrentThreadId(), c.answer, form_->Handle());
    const int32_t got = ShowMessageBox("恭喜，远程抄报文件注册成功！", c.kind);
    const BoxSeen& seen = watcher.Result();
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.text, L"恭喜，远程抄报文件注册成功！");
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, c.icon));
    EXPECT_EQ(seen.owner, app_->Handle());
    std::vector<int> ids;
    int defaultId = 0;
    for (const auto& b : seen.buttons) {
      ids.push_back(b.id);
      if (b.isDefault) defaultId = b.id;
    }
    EXPECT_EQ(ids, c.buttons);
    EXPECT_EQ(defaultId, c.defaultButton);
    EXPECT_EQ(seen.focusId, c.defaultButton);
    EXPECT_FALSE(seen.watchedWindowEnabled);
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
    EXPECT_EQ(GetActiveWindow(), form_->Handle());
    EXPECT_EQ(GetFocus(), form_->button->Handle());
  }
}

TEST_F(MessageBoxTest, TextEndsAtItsFirstZeroCharacter) {
  BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk);
  ShowMessageBox(std::string("前半\0后半", 13), MessageKind::Information);
  EXPECT_EQ(watcher.Result().text, L"前半");
}

}  // namespace
