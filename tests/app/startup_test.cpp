// Start-up: the process-wide objects come first; a failure making them is the start-up
// failure, with the fatal box, no window and exit code 1.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "box_watch.h"

using namespace autoreg;

namespace {

// Counts the main windows this thread makes while it exists.
int formsMade = 0;
LRESULT CALLBACK CountForms(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND) {
    wchar_t cls[32];
    GetClassNameW(reinterpret_cast<HWND>(wp), cls, 32);
    if (lstrcmpW(cls, L"TForm1") == 0) ++formsMade;
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST(RunTool, AStartUpFailureShowsTheFatalBoxNoWindowAndEndsWithCodeOne) {
  // Making the objects fails before any of them exists, or once all of them do (they are
  // freed again before the box).
  const MakeProcessObjects failFirst = []() -> std::unique_ptr<ProcessObjects> {
    throw std::runtime_error("no");
  };
  const MakeProcessObjects failLast = []() -> std::unique_ptr<ProcessObjects> {
    auto made = MakeRealProcessObjects();
    throw std::runtime_error("no");
  };
  for (const MakeProcessObjects& make : {failFirst, failLast}) {
    formsMade = 0;
    HHOOK hook = SetWindowsHookExW(WH_CBT, CountForms, nullptr, GetCurrentThreadId());
    test::BoxWatcher watcher(GetCurrentThreadId(), test::Answer::PressOk);
    const int code = RunTool({}, make);
    const test::BoxSeen& box = watcher.Result();
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.caption, L"Error");
    EXPECT_EQ(box.text, L"Runtime error: the program could not start.");
    EXPECT_EQ(formsMade, 0);
  }
}

TEST(ProcessObjects, ComIsUpWhileTheyLiveAndDownAfter) {
  // The shell's handlers behind the help link want COM on the window's thread.
  {
    const auto objects = MakeRealProcessObjects();
    EXPECT_EQ(objects->busyCursor.WaitCount(), 0);
    EXPECT_FALSE(objects->ftp.Connected());
    // Already initialised on this thread: a further call says so.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
  }
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

}  // namespace
