// The modules come up in order and go down in reverse; a failure on the way up takes down
// the ones already up and goes on to the caller.
#include "app/Startup.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "box_watch.h"
#include "desktop/busy_cursor.h"
#include "ftp/UFtp.h"
#include "kp/invoicing_system.h"

using namespace autoreg;

namespace {

std::vector<std::string> journal;
int failAt = -1;  // which module's start-up hook fails (-1: none)

template <int N>
void Init() {
  if (failAt == N) throw std::runtime_error("start-up failed");
  journal.push_back("init" + std::to_string(N));
}
template <int N>
void Fini() {
  journal.push_back("fini" + std::to_string(N));
}

std::vector<ModuleHooks> Modules() {
  return {{"A", Init<1>, Fini<1>}, {"B", Init<2>, Fini<2>}, {"C", Init<3>, Fini<3>}};
}

TEST(ModuleStartup, OrderAndUndoOnFailure) {
  struct Case {
    int failAt;
    std::vector<std::string> want;
  } cases[] = {
      {-1, {"init1", "init2", "init3", "body", "fini3", "fini2", "fini1"}},
      {1, {}},
      {2, {"init1", "fini1"}},
      {3, {"init1", "init2", "fini2", "fini1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt);
    journal.clear();
    failAt = c.failAt;
    bool raised = false;
    try {
      ModuleStartup modules(Modules());
      journal.push_back("body");
    } catch (const std::runtime_error&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.failAt != -1);
    EXPECT_EQ(journal, c.want);
  }
  failAt = -1;
}

TEST(ModuleStartup, TheToolsModulesCreateAndFreeTheirGlobals) {
  ASSERT_EQ(FtpClient, nullptr);
  ASSERT_EQ(AppBusyCursor, nullptr);
  ASSERT_EQ(InstalledInvoicingSystem, nullptr);
  std::vector<std::string> names;
  for (const auto& m : ToolModules()) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"UFtp", "BusyCursor", "InvoicingSystem"}));
  {
    ModuleStartup modules(ToolModules());
    EXPECT_NE(FtpClient, nullptr);
    ASSERT_NE(AppBusyCursor, nullptr);
    EXPECT_EQ(AppBusyCursor->WaitCount(), 0);
    EXPECT_NE(InstalledInvoicingSystem, nullptr);
  }
  EXPECT_EQ(FtpClient, nullptr);
  EXPECT_EQ(AppBusyCursor, nullptr);
  EXPECT_EQ(InstalledInvoicingSystem, nullptr);
}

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
  // The tool's own modules with one that fails to come up, first or last.
  for (int at : {0, 3}) {
    SCOPED_TRACE(at);
    std::vector<ModuleHooks> modules = ToolModules();
    modules.insert(modules.begin() + at,
                   ModuleHooks{"Failing", [] { throw std::runtime_error("no"); }, [] {}});
    formsMade = 0;
    HHOOK hook = SetWindowsHookExW(WH_CBT, CountForms, nullptr, GetCurrentThreadId());
    test::BoxWatcher watcher(GetCurrentThreadId(), test::Answer::PressOk);
    const int code = RunTool(modules);
    const test::BoxSeen& box = watcher.Result();
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.caption, L"Error");
    EXPECT_EQ(box.text, L"Runtime error: the program could not start.");
    EXPECT_EQ(formsMade, 0);
    // The modules that came up went down again.
    EXPECT_EQ(FtpClient, nullptr);
    EXPECT_EQ(AppBusyCursor, nullptr);
    EXPECT_EQ(InstalledInvoicingSystem, nullptr);
  }
}

}  // namespace
