// The update command inside the real window, under Wine: what the user is left with when a
// box appears, and a press that arrives while a run is starting.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "app/main_window.h"
#include "app/process_objects.h"
#include "app/tool_services.h"
#include "common/registry.h"
#include "common/scoped.h"
#include "common/wide.h"
#include "desktop/busy_cursor.h"
#include "desktop/wait_hint.h"
#include "ftp/downloader.h"
#include "installation.h"
#include "kp/invoicing_system.h"
#include "scripted_ftp_server.h"
#include "ui/application.h"
#include "ui/program_cursor.h"

using namespace autoreg;

namespace {

// What was on the screen and in the program at the moment each box came up. The hook runs on
// the thread that shows the box, answers it at once and counts it.
struct BoxMoment {
  std::wstring caption;
  std::wstring text;
  bool bannerWindow;
  bool bannerObject;
  CursorShape cursor;
  int busyCount;
};
// A failure box is what happened, then, after a blank line, what to do next and the code to
// tell the provider: the first part, and whether the last one names the code.
std::wstring Told(const std::wstring& box) { return box.substr(0, box.rfind(L"\r\r")); }
bool NamesCode(const std::wstring& box, int code) {
  return box.substr(box.rfind(L"\r\r")).find(L"错误代码 " + std::to_wstring(code)) !=
         std::wstring::npos;
}

std::vector<BoxMoment>* boxes = nullptr;
// The test's process-wide objects, for the box hook to read the busy count.
ProcessObjects* theObjects = nullptr;
int busyCount() { return theObjects ? theObjects->busyCursor.WaitCount() : 0; }
// How many boxes have come up, for other threads to read.
std::atomic<int> boxesShown{0};
// While set, the window system refuses to make the banner's window.
bool refuseBanner = false;

BOOL CALLBACK FindBanner(HWND w, LPARAM found) {
  wchar_t c[32];
  GetClassNameW(w, c, 32);
  if (lstrcmpW(c, L"TWndHint") == 0 && IsWindowVisible(w)) *reinterpret_cast<bool*>(found) = true;
  return TRUE;
}

LRESULT CALLBACK OnBox(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND && refuseBanner) {
    wchar_t cls[32];
    GetClassNameW(reinterpret_cast<HWND>(wp), cls, 32);
    if (lstrcmpW(cls, L"TWndHint") == 0) return 1;
  }
  if (code == HCBT_ACTIVATE && boxes) {
    HWND h = reinterpret_cast<HWND>(wp);
    wchar_t cls[16];
    GetClassNameW(h, cls, 16);
    if (lstrcmpW(cls, L"#32770") == 0) {
      wchar_t text[1024] = {}, caption[256] = {};
      GetDlgItemTextW(h, 0xFFFF, text, 1024);
      GetWindowTextW(h, caption, 256);
      bool banner = false;
      EnumThreadWindows(GetCurrentThreadId(), FindBanner, reinterpret_cast<LPARAM>(&banner));
      boxes->push_back({caption, text, banner, FindWaitHint() != nullptr,
                        theObjects->cursor.Shape(), busyCount()});
      ++boxesShown;
      PostMessageW(h, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

class UpdateCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // No invoicing system on this machine: the run fails at its first step.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE,
                    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kp.exe",
                    KEY_WOW64_32KEY, 0);
    objects_ = std::make_unique<ProcessObjects>(ftpLimits_);
    theObjects = objects_.get();
    app_ = std::make_unique<ApplicationWindow>(objects_->cursor);
    app_->Initialize();
    app_->SetTitle("update test");
    options_ = ReadAppSettings("Z:\\nonexistent\\autoreg.ini");
    // The services see options_ as it stands when a run starts: a case may read another file.
    services_ = std::make_unique<ToolServices>(options_, objects_->ftp, objects_->invoicingSystem,
                                               objects_->busyCursor, objects_->runStop);
    form_ = CreateMainWindow(*app_, options_.helpUrl, services_.get());
    update_button_ = MainWindowControlsOf(form_).update_button;
    ShowWindow(form_, SW_SHOWNORMAL);
    boxes = &seen_;
    hook_ = SetWindowsHookExW(WH_CBT, OnBox, nullptr, GetCurrentThreadId());
  }
  void TearDown() override {
    refuseBanner = false;
    kptest::RemoveAppPaths();
    UnhookWindowsHookEx(hook_);
    boxes = nullptr;
    DestroyWindow(form_);
    app_.reset();
    services_.reset();
    theObjects = nullptr;
    objects_.reset();
  }

  // Dispatches through the application's loop until done() or the deadline.
  bool Pump(const std::function<bool()>& done, DWORD timeoutMs = 30000) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > timeoutMs) return false;
      app_->ProcessMessages();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
  }

  // The port is no setting of the file's: the run's options are pointed at the server.
  void ServeFrom(const autoreg::testing::ScriptedFtpServer& server) {
    if (options_.ftp) options_.ftp->port = server.Port();
  }

  // The downloader's limits, production's unless a fixture shortens them before SetUp.
  FtpLimits ftpLimits_;
  std::unique_ptr<ProcessObjects> objects_;
  ToolOptions options_;
  std::unique_ptr<ApplicationWindow> app_;
  std::unique_ptr<ToolServices> services_;
  HWND form_ = nullptr;
  HWND update_button_ = nullptr;
  HHOOK hook_ = nullptr;
  std::vector<BoxMoment> seen_;
};

}  // namespace

TEST_F(UpdateCommand, BannerAndHourglassAreGoneBeforeTheFailureBoxAndTheNextRunStartsClean) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    PostMessageW(update_button_, BM_CLICK, 0, 0);
    ASSERT_TRUE(Pump([&] { return seen_.size() == static_cast<size_t>(run); }));
    const BoxMoment& m = seen_.back();
    EXPECT_EQ(Told(m.text), L"没有找到[ 开票系统 ]！");
    EXPECT_TRUE(NamesCode(m.text, 2)) << Narrow(m.text);
    EXPECT_FALSE(m.bannerWindow);
    EXPECT_FALSE(m.bannerObject);
    EXPECT_EQ(m.cursor, CursorShape::Default);
    EXPECT_EQ(m.busyCount, 0);
  }
}

TEST_F(UpdateCommand, APressAlreadyQueuedWhenARunStartsDoesNotStartASecondRun) {
  // Two presses in the queue: the banner's pass over waiting messages dispatches the second
  // while the first run is starting. Only one run may happen, so only one failure is shown.
  PostMessageW(update_button_, BM_CLICK, 0, 0);
  PostMessageW(update_button_, BM_CLICK, 0, 0);
  ASSERT_TRUE(Pump([&] { return !seen_.empty(); }));
  // Whatever else was queued has been handled once the loop is idle again.
  MSG msg;
  ASSERT_TRUE(Pump([&] { return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); }));
  EXPECT_EQ(seen_.size(), 1u);
  EXPECT_EQ(busyCount(), 0);
}

TEST_F(UpdateCommand, ABannerThatCannotComeUpTakesTheHourglassDownWithIt) {
  refuseBanner = true;
  PostMessageW(update_button_, BM_CLICK, 0, 0);
  ASSERT_TRUE(Pump([&] { return !seen_.empty(); }));
  const BoxMoment& m = seen_.front();
  EXPECT_EQ(m.caption, L"update test");  // the failure display, not a message of the run
  EXPECT_FALSE(m.bannerWindow);
  EXPECT_FALSE(m.bannerObject);
  EXPECT_EQ(m.cursor, CursorShape::Default);
  EXPECT_EQ(m.busyCount, 0);
  EXPECT_EQ(objects_->cursor.Shape(), CursorShape::Default);
  EXPECT_EQ(seen_.size(), 1u);
}

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(std::filesystem::path(Widen(path)), std::ios::binary) << bytes;
}

std::wstring YearRecord() {
  RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tesmirel\\Vantrelis", 0,
                    KEY_READ | KEY_WOW64_32KEY, key.put()))
    return L"<none>";
  wchar_t value[64] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  const LONG rc = RegQueryValueExW(key.get(), L"regyccb", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(value), &size);
  return rc == ERROR_SUCCESS ? value : L"<none>";
}

}  // namespace

// A run against a real installation: the status table pxlib wrote for taxpayer
// 91110108MA01ABCD2X, machine 1, an older registration file in place, and the scripted server.
class RunInWindow : public UpdateCommand {
 protected:
  void SetUp() override {
    UpdateCommand::SetUp();
    root_ = kptest::FreshDir();
    const std::string bin = root_ + "\\KP\\Bin", db = root_ + "\\KP\\DATABASE\\SYSTEM\\SUIT";
    kptest::MakeDirs(bin);
    kptest::MakeDirs(db);
    kptest::CopyTableFile(
        kptest::Prepared("short") + "\\KP\\DATABASE\\SYSTEM\\SUIT\\系统状态信息.DB",
        db + "\\系统状态信息.DB");
    kptest::SetAppPath(kRegSz, bin);
    local_ = bin + "\\QW47TN91110108MA01ABCD2X001.MZQD";
    WriteFile(local_, std::string(5000, 'o'));  // an older, longer file
    session_.nlst.data = "QW47TN91110108MA01ABCD2X001.MZQD\r\n";
    session_.retr.data = std::string("registration\0\r\n\x1a", 17) + std::string(3000, 'r');
    WriteFile(root_ + "\\autoreg.ini",
              "[ftp]\nhost=127.0.0.1\nuser=test\npassword=" + std::string(kPassword) + "\n");
    options_ = ReadAppSettings(root_ + "\\autoreg.ini");
    DeleteYearKey();
  }
  void TearDown() override {
    DeleteYearKey();
    UpdateCommand::TearDown();
  }

  // Serves session_ on loopback and presses the button; true once the run's box came up.
  bool RunAgainst(autoreg::testing::ScriptedFtpServer& server) {
    ServeFrom(server);
    PostMessageW(update_button_, BM_CLICK, 0, 0);
    return Pump([&] { return !seen_.empty(); });
  }

  static void DeleteYearKey() {
    RegKey software;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                      software.put()))
      return;
    RegDeleteTreeW(software.get(), L"Tesmirel");
  }

  static constexpr const char* kPassword = "s3cret-Pw";
  std::string root_, local_;
  autoreg::testing::ScriptedSession session_;
};

TEST_F(RunInWindow, OnSuccessTheBoxComesAfterTheBannerAndHourglassAreGoneAndTheYearIsWritten) {
  autoreg::testing::ScriptedFtpServer server(session_);
  ASSERT_TRUE(RunAgainst(server));
  const BoxMoment& m = seen_.front();
  EXPECT_EQ(m.caption, L"信息");
  EXPECT_EQ(m.text, L"恭喜，远程抄报文件注册成功！");
  EXPECT_FALSE(m.bannerWindow);
  EXPECT_FALSE(m.bannerObject);
  EXPECT_EQ(m.cursor, CursorShape::Default);
  EXPECT_EQ(m.busyCount, 0);
  EXPECT_EQ(ReadFile(local_), session_.retr.data);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(YearRecord(), std::to_wstring(now.wYear));
  const std::vector<std::string> commands = server.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "RETR QW47TN91110108MA01ABCD2X001.MZQD"),
            commands.end());
}

TEST_F(RunInWindow, AYearThatCannotBeWrittenAfterACompleteDownloadKeepsTheNewFileAndSaysWhy) {
  // Below a volatile key no lasting key can be made: the year's key cannot be created.
  RegKey volatileKey;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tesmirel", 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, volatileKey.put(), nullptr),
      ERROR_SUCCESS);
  autoreg::testing::ScriptedFtpServer server(session_);
  ASSERT_TRUE(RunAgainst(server));
  SYSTEMTIME now;
  GetLocalTime(&now);
  const BoxMoment& m = seen_.front();
  EXPECT_EQ(m.caption, L"update test");
  EXPECT_EQ(Told(m.text), L"注册表写入失败：regyccb；" + std::to_wstring(now.wYear));
  EXPECT_TRUE(NamesCode(m.text, 7)) << Narrow(m.text);
  EXPECT_EQ(m.cursor, CursorShape::Default);
  EXPECT_FALSE(m.bannerWindow);
  EXPECT_EQ(seen_.size(), 1u) << "no success box after the failure";
  EXPECT_EQ(ReadFile(local_), session_.retr.data) << "the complete download stays";
  EXPECT_EQ(YearRecord(), L"<none>");
}

TEST_F(RunInWindow, ThePasswordNeverAppearsInABoxEvenWhenTheServerEchoesIt) {
  session_.replies["PASS"] = "530 Login incorrect: " + std::string(kPassword) + " refused.\r\n";
  autoreg::testing::ScriptedFtpServer server(session_);
  ASSERT_TRUE(RunAgainst(server));
  const std::wstring text = seen_.front().text;
  EXPECT_EQ(text.find(Widen(kPassword)), std::wstring::npos) << Narrow(text);
  EXPECT_NE(text.find(L"（服务器的这行应答含有密码，已略去。）"), std::wstring::npos)
      << Narrow(text);
  EXPECT_EQ(ReadFile(local_), std::string(5000, 'o'));
}

TEST_F(RunInWindow, EachRunLeavesARecordForTheHotlineWithoutThePassword) {
  const std::string log = ExecutableDirectory() + "autoreg.log";
  DeleteFileW(Widen(log).c_str());
  DeleteFileW(Widen(log + ".1").c_str());
  {
    autoreg::testing::ScriptedFtpServer server(session_);
    ASSERT_TRUE(RunAgainst(server));
  }
  session_.replies["PASS"] = "530 Login incorrect: " + std::string(kPassword) + " refused.\r\n";
  {
    seen_.clear();
    autoreg::testing::ScriptedFtpServer server(session_);
    ASSERT_TRUE(RunAgainst(server));
  }
  const std::string text = ReadFile(log);
  EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  // Notepad's line ends only.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare LF at " << at;
  const size_t second = text.find("==== ", text.find("==== ") + 1);
  ASSERT_NE(second, std::string::npos) << "one block per run: " << text;
  const std::string success = text.substr(0, second), failure = text.substr(second);
  for (const char* want :
       {"窗口", "Windows 版本：", "开票系统程序目录：",
        "税号：91110108MA01ABCD2X，开票机号：1，注册文件：QW47TN91110108MA01ABCD2X001.MZQD",
        "服务器：127.0.0.1，用户名：test，数据连接方式：active", "控制连接：本机 127.0.0.1:",
        "> USER test", "> PASS ******", "> NLST QW47TN91110108MA01ABCD2X001.MZQD",
        "> RETR QW47TN91110108MA01ABCD2X001.MZQD", "数据连接：本机 127.0.0.1:", "收到 3017 字节",
        "连接服务器并下载用时：", "已写入年份：", "显示给用户：恭喜，远程抄报文件注册成功！"})
    EXPECT_NE(success.find(want), std::string::npos) << want << "\n" << success;
  for (const char* want : {"< 530 （服务器的这行应答含有密码，已略去。）", "显示给用户："})
    EXPECT_NE(failure.find(want), std::string::npos) << want << "\n" << failure;
  EXPECT_EQ(failure.find("> NLST"), std::string::npos) << failure;
}

// A one-letter password masks nothing but the PASS line: every "a" of the exchange stays.
TEST_F(RunInWindow, ARecordOfARunWithPasswordAReadsAsItCame) {
  const std::string log = ExecutableDirectory() + "autoreg.log";
  DeleteFileW(Widen(log).c_str());
  WriteFile(root_ + "\\autoreg.ini", "[ftp]\nhost=127.0.0.1\nuser=test\npassword=a\n");
  options_ = ReadAppSettings(root_ + "\\autoreg.ini");
  autoreg::testing::ScriptedFtpServer server(session_);
  ASSERT_TRUE(RunAgainst(server));
  EXPECT_EQ(seen_.front().text, L"恭喜，远程抄报文件注册成功！");
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("< 220 Scripted server ready."), std::string::npos) << text;
  EXPECT_NE(text.find("< 331 Password required."), std::string::npos) << text;
  EXPECT_NE(text.find("> PASS ******"), std::string::npos) << text;
  EXPECT_EQ(text.find("******"), text.find("> PASS ******") + 7) << text;
  EXPECT_EQ(text.find("******", text.find("******") + 6), std::string::npos) << text;
}

// A server that drips the file (1 KiB a second) satisfies every wait of its own; the run's
// bound ends it, with its own text, the earlier file and the year kept.
TEST_F(RunInWindow, ARunEndsAtItsBoundWhateverTheServerDoes) {
  session_.retr.data = std::string(64 * 1024, 'r');
  session_.retr.dataChunk = 1024;
  session_.retr.dataByteEveryMs = 1000;
  SetRunBoundForTests(std::chrono::milliseconds(3000));
  autoreg::testing::ScriptedFtpServer server(session_);
  const bool shown = RunAgainst(server);
  SetRunBoundForTests(std::chrono::milliseconds(0));
  ASSERT_TRUE(shown);
  EXPECT_EQ(Told(seen_.front().text),
            L"注册文件更新超过了 3 秒的时限，已停止：服务器应答或传输太慢。本机原有的注册文件和年份"
            L"记录没有改动，请稍后再试。");
  EXPECT_TRUE(NamesCode(seen_.front().text, 10)) << Narrow(seen_.front().text);
  EXPECT_EQ(ReadFile(local_), std::string(5000, 'o'));
  EXPECT_EQ(YearRecord(), L"<none>");
}

// What the user sees while a run waits on the network, taken on the window's thread: the
// banner, the pointer and the busy count belong to that thread, which keeps running (it
// answers sent messages while the exchange runs aside), so another thread may not read them.
// A run whose server stops answering: waits of 3 s for a reply or data instead of a minute,
// so that the run fails in good time.
class RunInWindowWithShortWaits : public RunInWindow {
 protected:
  RunInWindowWithShortWaits() { ftpLimits_.replyTimeout = ftpLimits_.readTimeout = 3000; }
};

struct WaitMoment {
  bool taken = false, bannerVisible = false;
  CursorShape cursor = CursorShape::Wait;
  int busyCount = -1;
};

// A message-only window of the test's own on the window's thread; a second thread sends it
// kTakeMoment with the WaitMoment to fill, and the window thread fills it while it handles
// the message.
constexpr UINT kTakeMoment = WM_APP + 1;

LRESULT CALLBACK MomentWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kTakeMoment) return DefWindowProcW(w, msg, wp, lp);
  WaitMoment& m = *reinterpret_cast<WaitMoment*>(lp);
  bool banner = false;
  EnumThreadWindows(GetCurrentThreadId(), FindBanner, reinterpret_cast<LPARAM>(&banner));
  m.bannerVisible = banner;
  m.cursor = theObjects->cursor.Shape();
  m.busyCount = busyCount();
  m.taken = true;
  return 0;
}

HWND MakeMomentWindow() {
  static const ATOM cls = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = MomentWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"UpdateTestMoment";
    return RegisterClassW(&wc);
  }();
  return CreateWindowExW(0, MAKEINTATOM(cls), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

TEST_F(RunInWindowWithShortWaits, AfterTheDatabaseReadThePointerIsTheArrowWhileTheBannerStays) {
  // The server says nothing to USER; while the run waits for it, a second thread asks the
  // window thread what the user sees. The run then fails on its reply deadline.
  session_.replies["USER"] = "";
  autoreg::testing::ScriptedFtpServer server(session_);
  const HWND momentWindow = MakeMomentWindow();
  ASSERT_NE(momentWindow, nullptr);
  const ScopeExit destroyMomentWindow([momentWindow] { DestroyWindow(momentWindow); });
  WaitMoment seen;
  std::thread look([&] {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 20000) {
      const auto commands = server.Commands();
      if (std::find(commands.begin(), commands.end(), "USER test") != commands.end()) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(momentWindow, kTakeMoment, 0, reinterpret_cast<LPARAM>(&seen),
                            SMTO_NORMAL, 2000, &result);
        return;
      }
      Sleep(10);
    }
  });
  const bool boxed = RunAgainst(server);
  look.join();
  ASSERT_TRUE(boxed);
  ASSERT_TRUE(seen.taken) << "the window thread did not answer while the run waited";
  EXPECT_TRUE(seen.bannerVisible);
  EXPECT_EQ(seen.cursor, CursorShape::Default);
  EXPECT_EQ(seen.busyCount, 1);
  EXPECT_EQ(seen_.front().cursor, CursorShape::Default);
}

// What a second thread saw of the window while the run waited on the network.
struct Probe {
  int answered = 0, unanswered = 0;
};

// Probes the form with WM_NULL every 100 ms, counting from the moment the server has received
// `command` until the run's box comes up (or the deadline), and clicks the button meanwhile.
Probe ProbeWhileWaiting(HWND form, HWND button, autoreg::testing::ScriptedFtpServer& server,
                        const std::string& command, HANDLE stop) {
  Probe probe;
  const DWORD start = GetTickCount();
  bool pressed = false;
  while (WaitForSingleObject(stop, 100) == WAIT_TIMEOUT && GetTickCount() - start < 30000 &&
         boxesShown == 0) {
    const auto commands = server.Commands();
    if (std::find(commands.begin(), commands.end(), command) == commands.end()) continue;
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result))
      ++probe.answered;
    else
      ++probe.unanswered;
    if (!pressed) {
      PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
      pressed = true;
    }
  }
  return probe;
}

TEST_F(RunInWindowWithShortWaits,
       TheWindowAnswersThroughoutANetworkWaitAndAClickMeanwhileStartsNothing) {
  struct Case {
    const char* what;
    std::string heardFirst;  // the command after which the server holds the run
    void (*hold)(autoreg::testing::ScriptedSession&);
  } cases[] = {
      {"held transfer", "RETR QW47TN91110108MA01ABCD2X001.MZQD",
       [](autoreg::testing::ScriptedSession& s) { s.retr.stallData = true; }},
      {"silent server", "USER test",
       [](autoreg::testing::ScriptedSession& s) { s.replies["USER"] = ""; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen_.clear();
    boxesShown = 0;
    autoreg::testing::ScriptedSession session = session_;
    c.hold(session);
    autoreg::testing::ScriptedFtpServer server(session);
    const Handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Probe probe;
    std::thread prober([&] {
      probe = ProbeWhileWaiting(form_, update_button_, server, c.heardFirst, stop.get());
    });
    const bool boxed = RunAgainst(server);
    SetEvent(stop.get());
    prober.join();
    ASSERT_TRUE(boxed);
    EXPECT_GE(probe.answered, 10) << "about 3 s of waiting, probed every 100 ms";
    EXPECT_EQ(probe.unanswered, 0);
    // The run's own failure, once; the click made during it started no second run.
    MSG msg;
    ASSERT_TRUE(Pump([&] { return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); }));
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_.front().cursor, CursorShape::Default);
    EXPECT_FALSE(seen_.front().bannerWindow);
    const auto commands = server.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER test"), 1);
    EXPECT_EQ(ReadFile(local_), std::string(5000, 'o')) << "the earlier file stays";
  }
}

TEST_F(UpdateCommand, NoTaxpayerOrARefusedSettingsFileStopsTheRunBeforeItConnects) {
  // An installation whose status table has no row, or one row, and a server that would hand
  // out any file asked for: nothing may be asked.
  struct Case {
    const char* name;
    const char* installation;
    size_t settingsPadding;  // bytes of comment added to the settings file
    std::wstring box;        // what the box tells, before its next step
    int code;                // the code it gives to tell the provider
  };
  const Case cases[] = {
      {"empty status table", "empty", 0,
       L"开票系统中没有税号（系统状态信息表中没有记录），无法确定注册文件名。\r"
       L"请先在开票系统中完成初始设置后再试。",
       2},
      // Which file was refused is for the staff (the log); the taxpayer is told whom to call.
      {"settings file over 64 KiB", "short", 64 * 1024,
       L"本程序的设置不完整或有误，无法连接服务器。", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    const std::string root = kptest::FreshDir();
    const std::string bin = root + "\\KP\\Bin", db = root + "\\KP\\DATABASE\\SYSTEM\\SUIT";
    kptest::MakeDirs(bin);
    kptest::MakeDirs(db);
    kptest::CopyTableFile(
        kptest::Prepared(c.installation) + "\\KP\\DATABASE\\SYSTEM\\SUIT\\系统状态信息.DB",
        db + "\\系统状态信息.DB");
    kptest::SetAppPath(kRegSz, bin);

    autoreg::testing::ScriptedSession session;
    session.nlst.data = "QW47TN000.MZQD\r\nQW47TN91110108MA01ABCD2X001.MZQD\r\n";
    session.retr.data = "belongs to nobody";
    autoreg::testing::ScriptedFtpServer server(session);
    const std::string ini = root + "\\autoreg.ini";
    WriteFile(ini, "[ftp]\nhost=127.0.0.1\nuser=test\npassword=secret\n;" +
                       std::string(c.settingsPadding, 'x'));
    options_ = ReadAppSettings(ini);
    ServeFrom(server);
    const std::wstring yearBefore = YearRecord();

    PostMessageW(update_button_, BM_CLICK, 0, 0);
    ASSERT_TRUE(Pump([&] { return !seen_.empty(); }));
    EXPECT_EQ(Told(seen_.front().text), c.box);
    EXPECT_TRUE(NamesCode(seen_.front().text, c.code)) << Narrow(seen_.front().text);
    EXPECT_EQ(server.Commands(), std::vector<std::string>{});
    EXPECT_EQ(YearRecord(), yearBefore);
  }
}
