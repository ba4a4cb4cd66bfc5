// The message boxes of both kinds, as Windows shows them and as the user answers them.
#include "desktop/message_box.h"

#include <gtest/gtest.h>

#include <memory>

#include "box_watch.h"
#include "ui/application.h"
#include "ui/program_cursor.h"

using namespace autoreg;
using namespace autoreg::test;

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<ApplicationWindow>(cursor_);
    app_->Initialize();
    app_->SetTitle("message box");
    // A window of the program's with a button that has the focus.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TMessageBoxTestForm";
    RegisterClassW(&wc);
    form_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 100,
                            100, 200, 100, app_->Handle(), nullptr, wc.hInstance, nullptr);
    button_ = CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80,
                              30, form_, nullptr, wc.hInstance, nullptr);
    ShowWindow(form_, SW_SHOWNORMAL);
    SetForegroundWindow(form_);
    SetFocus(button_);
  }
  void TearDown() override { DestroyWindow(form_); }
  ProgramCursor cursor_;
  std::unique_ptr<ApplicationWindow> app_;
  HWND form_ = nullptr;
  HWND button_ = nullptr;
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
    BoxWatcher watcher(GetCurrentThreadId(), c.answer, form_);
    const int32_t got = ShowMessageBox(*app_, "恭喜，远程抄报文件注册成功！", c.kind);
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
    EXPECT_TRUE(IsWindowEnabled(form_));
    EXPECT_EQ(GetActiveWindow(), form_);
    EXPECT_EQ(GetFocus(), button_);
  }
}

TEST_F(MessageBoxTest, TextEndsAtItsFirstZeroCharacter) {
  BoxWatcher watcher(GetCurrentThreadId(), Answer::PressOk);
  ShowMessageBox(*app_, std::string("前半\0后半", 13), MessageKind::Information);
  EXPECT_EQ(watcher.Result().text, L"前半");
}

}  // namespace
