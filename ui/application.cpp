#include "ui/application.h"

#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "common/wide.h"
#include "ui/screen_cursor.h"
#include "ui/window_class.h"

namespace autoreg {

namespace {

constexpr wchar_t kClassName[] = L"TApplication";

LRESULT CALLBACK AppWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENDSESSION && wp) {
    const auto* ending =
        reinterpret_cast<const std::function<void()>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (ending && *ending) (*ending)();
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

struct TaskWindows {
  DWORD thread;
  HWND except;
  std::vector<HWND> disabled;
};

BOOL CALLBACK DisableOne(HWND hwnd, LPARAM lp) {
  auto* tw = reinterpret_cast<TaskWindows*>(lp);
  if (hwnd != tw->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    EnableWindow(hwnd, FALSE);
    tw->disabled.push_back(hwnd);
  }
  return TRUE;
}

}  // namespace

ApplicationWindow::ApplicationWindow(ProgramCursor& cursor) : cursor_(cursor) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = AppWndProc;
  wc.hIcon = LoadIconW(inst, L"MAINICON");
  wc.lpszClassName = kClassName;
  RegisterWindowClassOnce(wc);
  // Never shown: a zero-size window at the middle of the screen, so that boxes it owns are
  // centred there.
  hwnd_ = CreateWindowExW(0, kClassName, L"", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                          GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0,
                          0, nullptr, nullptr, inst, nullptr);
  if (!hwnd_) throw Exception("cannot create the application window");
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&session_ending_));
}

ApplicationWindow::~ApplicationWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
  UninstallProgramCursor(cursor_);
}

void ApplicationWindow::Initialize() { InstallProgramCursor(cursor_); }

void ApplicationWindow::SetTitle(const std::string& title) {
  title_ = title;
  SetWindowTextW(hwnd_, Widen(title_).c_str());
}

int ApplicationWindow::StartupShowCommand() {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  GetStartupInfoW(&si);
  return (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : SW_SHOWNORMAL;
}

void ApplicationWindow::Run(HWND main_window) {
  main_window_ = main_window;
  // Maximised or minimised when the process was started so; otherwise shown as it is.
  const int cmd = StartupShowCommand();
  ShowWindow(main_window,
             cmd == SW_SHOWMAXIMIZED || cmd == SW_SHOWMINNOACTIVE ? cmd : SW_SHOWNORMAL);
  UpdateWindow(main_window);
  MSG msg;
  while (!terminated_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      terminated_ = true;
      break;
    }
    Dispatch(msg);
  }
}

void ApplicationWindow::Terminate() { PostQuitMessage(0); }

void ApplicationWindow::ProcessMessages() {
  MSG msg;
  while (!terminated_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      break;
    }
    Dispatch(msg);
  }
}

void ApplicationWindow::Dispatch(MSG& msg) {
  try {
    // Tab, Shift+Tab and Enter among the main window's controls, as in a dialog.
    if (main_window_ && IsWindow(main_window_) && IsDialogMessageW(main_window_, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleUnknownException();
  }
}

void ApplicationWindow::HandleException(const std::exception& e) { ShowFailure(e.what()); }

void ApplicationWindow::HandleUnknownException() { ShowFailure("Unknown failure"); }

void ApplicationWindow::HandleCallbackFailure(const std::exception* e) noexcept {
  try {
    if (e)
      HandleException(*e);
    else
      HandleUnknownException();
  } catch (...) {
    // Nothing may leave a window procedure; a failure inside the display itself is dropped.
  }
}

void ApplicationWindow::ShowFailure(const std::string& message) {
  // A mouse capture would keep the box from its clicks.
  if (HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
  MessageBox(WithClosingPeriod(message), title_, MB_OK | MB_ICONERROR);
}

int ApplicationWindow::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  HWND active = GetActiveWindow();
  HWND focus = GetFocus();
  // The box comes up in the middle of the monitor the user was working on.
  HMONITOR monitor = MonitorFromWindow(active ? active : hwnd_, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfoW(monitor, &mi)) {
    SetWindowPos(hwnd_, nullptr, (mi.rcWork.left + mi.rcWork.right) / 2,
                 (mi.rcWork.top + mi.rcWork.bottom) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  TaskWindows tw{GetCurrentThreadId(), hwnd_, {}};
  EnumThreadWindows(tw.thread, DisableOne, reinterpret_cast<LPARAM>(&tw));
  const std::wstring wtext = Widen(text);
  const std::wstring wcaption = Widen(caption);
  const int result = ::MessageBoxW(hwnd_, wtext.c_str(), wcaption.c_str(), flags);
  for (auto it = tw.disabled.rbegin(); it != tw.disabled.rend(); ++it)
    if (IsWindow(*it)) EnableWindow(*it, TRUE);
  if (active && IsWindow(active)) SetActiveWindow(active);
  if (focus && IsWindow(focus)) ::SetFocus(focus);
  return result;
}

}  // namespace autoreg
