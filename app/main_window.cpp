#include "app/main_window.h"

#include <memory>

#include "app/desktop_signs.h"
#include "app/next_step_texts.h"
#include "app/run_log.h"
#include "app/texts.h"
#include "app/tool_services.h"
#include "app/update/settings_file.h"
#include "app/update/taxpayer_box.h"
#include "common/errors.h"
#include "common/scoped.h"
#include "common/text.h"
#include "common/wide.h"
#include "desktop/run_stop.h"
#include "desktop/version_info.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/font.h"
#include "ui/scale.h"
#include "ui/screen_cursor.h"
#include "ui/shell.h"
#include "ui/window_class.h"

#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

namespace autoreg {
namespace {

// The class by which other programs (and the end-to-end tests) have always found this window.
constexpr wchar_t kClassName[] = L"TForm1";
constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
// The application window is never shown, so this window carries the task-bar button itself.
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_APPWINDOW;
constexpr int kClientWidth = 588, kClientHeight = 360;
constexpr COLORREF kMaroon = RGB(128, 0, 0);

// Control ids: what WM_COMMAND names. Clear of IDOK and IDCANCEL, which the dialog keys send.
enum ControlId : int {
  kUpdateId = 101,
  kExitId,
  kOwnerNoticeId,
  kGroupId,
  kStep1Id,
  kStep1MoreId,
  kStep2Id,
  kStep3Id,
  kHelpLinkId,
  kHotlineId,
};

struct MainWindow {
  ApplicationWindow* app = nullptr;
  const ToolServices* tool = nullptr;
  std::string help_address;
  int dpi = 96;
  MainWindowControls controls{};
  // The window's own font (the exit button, the owner notice), the update button's, the
  // instructions' and the link's, each made for the DPI the window is at.
  GdiObject<HFONT> form_font, update_font, instruction_font, link_font;
  COLORREF ink = kMaroon;
  HWND last_focus = nullptr;
  // The banner's message pump can dispatch a press of the button that was already queued when
  // a run began; that press must not start a second run inside the first.
  bool updating = false;
};

MainWindow* state_of(HWND hwnd) {
  return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

bool high_contrast_on() {
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
         (hc.dwFlags & HCF_HIGHCONTRASTON);
}

HWND make_child(HWND parent, const wchar_t* cls, const std::string& text, int id, DWORD style,
                DWORD ex_style = 0) {
  HWND h = CreateWindowExW(ex_style, cls, Widen(text).c_str(),
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
  if (!h) throw Exception("cannot create a window");
  return h;
}

// Design pixels at 96 dpi, relative to the parent's client area; a label without a size
// takes its text's, measured in its font at the window's DPI.
void place(const MainWindow& w, HWND control, int left, int top, int width = 0, int height = 0) {
  if (!width) {
    const SIZE text = LabelTextSize(control);
    width = UnscaleFromDpi(text.cx, w.dpi);
    height = UnscaleFromDpi(text.cy, w.dpi);
  }
  SetWindowPos(control, nullptr, ScaleToDpi(left, w.dpi), ScaleToDpi(top, w.dpi),
               ScaleToDpi(width, w.dpi), ScaleToDpi(height, w.dpi), SWP_NOZORDER | SWP_NOACTIVATE);
}

void set_font(HWND control, const GdiObject<HFONT>& font) {
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
}

// The fonts made for the DPI, and every control where it belongs at that DPI. The classic
// controls do not scale themselves.
void lay_out(MainWindow& w) {
  w.form_font.reset(MakeSongTiFont(12, w.dpi));
  w.update_font.reset(MakeSongTiFont(19, w.dpi, true));
  w.instruction_font.reset(MakeSongTiFont(16, w.dpi));
  w.link_font.reset(MakeSongTiFont(16, w.dpi, false, true));
  const MainWindowControls& c = w.controls;
  for (HWND h : {c.exit_button, c.owner_notice, c.steps_group}) set_font(h, w.form_font);
  set_font(c.update_button, w.update_font);
  for (HWND h : {c.step1, c.step1_more, c.step2, c.step3}) set_font(h, w.instruction_font);
  set_font(c.help_link, w.link_font);

  place(w, c.owner_notice, 352, 324);
  place(w, c.update_button, 120, 208, 137, 89);
  place(w, c.exit_button, 320, 208, 137, 89);
  place(w, c.steps_group, 24, 16, 537, 169);
  place(w, c.step1, 24, 20);
  place(w, c.step2, 24, 78);
  place(w, c.step3, 24, 110);
  place(w, c.help_link, 49, 134);
  place(w, c.step1_more, 49, 44);
  if (c.hotline) {
    set_font(c.hotline, w.form_font);
    place(w, c.hotline, 48, 190);
  }
}

void show_in_high_contrast(MainWindow& w, bool on) {
  // Maroon on the button face reads at about 1.9:1 on a dark high-contrast scheme; there the
  // instructions take the scheme's own text colour for that face.
  w.ink = on ? GetSysColor(COLOR_BTNTEXT) : kMaroon;
  const MainWindowControls& c = w.controls;
  for (HWND h : {c.step1, c.step1_more, c.step2, c.step3, c.help_link}) SetLabelColour(h, w.ink);
  if (c.hotline) SetLabelColour(c.hotline, w.ink);
}

// A web address is shown as it is; the guide beside the executable by its file name.
std::string help_link_text(const std::string& address) {
  return IsWebAddress(address) ? address : FileNamePart(address);
}

// The window's size for the fixed client area at dpi.
SIZE frame_size(HWND hwnd, int dpi) {
  RECT r{0, 0, ScaleToDpi(kClientWidth, dpi), ScaleToDpi(kClientHeight, dpi)};
  AdjustWindowRectForDpi(r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                         static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void apply_client_size(HWND hwnd, int dpi) {
  const SIZE frame = frame_size(hwnd, dpi);
  SetWindowPos(hwnd, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Should the frame be other than the one reckoned for the DPI (a system that keeps the
  // frame at its own DPI), the client area still gets exactly its size.
  RECT client;
  GetClientRect(hwnd, &client);
  const int dx = ScaleToDpi(kClientWidth, dpi) - client.right;
  const int dy = ScaleToDpi(kClientHeight, dpi) - client.bottom;
  if (dx || dy)
    SetWindowPos(hwnd, nullptr, 0, 0, frame.cx + dx, frame.cy + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void centre(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  SetWindowPos(hwnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Closing the window ends the program.
void close_window(const MainWindow& w) { w.app->Terminate(); }

void restore_focus(HWND hwnd, MainWindow& w) {
  HWND last = w.last_focus;
  if (last && IsWindow(last) && IsChild(hwnd, last) && IsWindowEnabled(last) &&
      IsWindowVisible(last))
    SetFocus(last);
  else if (HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE))
    SetFocus(first);
}

// The update button's run: the banner and the hourglass while it runs, then one box, owned by
// the application window; a failure's is its failure display, as the command line's is.
void update_from_window(MainWindow& w) {
  if (w.updating) return;
  w.updating = true;
  const ScopeExit reset([&w] { w.updating = false; });
  ApplicationWindow& app = *w.app;
  const ToolServices& tool = *w.tool;

  std::string failure;
  {
    RunLog log(app_texts::log::kFromWindow);
    UpdateRun run(tool.Run(), log.Record());
    UpdateOutcome outcome;
    try {
      // Down on the way out of the block, so the banner and the hourglass are gone before any
      // box appears.
      const BusySigns busy(app, std::string(app_texts::kBanner) + app_texts::kBannerCancelHint,
                           tool.Cursor());
      outcome = run.Update();
    } catch (const std::exception& e) {
      // The banner could not come up; nothing ran.
      outcome = FailedOutcome(Failure(Stage::Transfer, e.what()));
    }
    if (outcome.StoppedAt(Stage::Cancelled)) {
      // Ended by the user: closing goes on to close, Esc says what became of the files.
      log.Shown(app_texts::log::kCancelled);
      if (tool.Run().stop.Requested() == StopRequest::Close)
        close_window(w);
      else
        ShowNotice(app,
                   TaxpayerBoxText(FailedOutcome(Failure(Stage::Cancelled, app_texts::kCancelled)),
                                   tool.Run().options.helpPhone, log.Record()));
      return;
    }
    if (outcome.Succeeded()) {
      // A close asked for after the new file was in place: the run finished, and now the
      // window closes as asked.
      if (tool.Run().stop.Requested() == StopRequest::Close) {
        log.Shown(app_texts::log::kClosedAfterSuccess);
        close_window(w);
        return;
      }
      log.Shown(app_texts::kSuccess);
      ShowNotice(app, app_texts::kSuccess);
      return;
    }
    failure = TaxpayerBoxText(outcome, tool.Run().options.helpPhone, log.Record());
    log.Shown(failure);
  }
  // After the record is in the log, as a failure has always been.
  app.ShowFailure(failure);
}

void open_help(const MainWindow& w) {
  // Without the desktop's shell, the user gets the address to open as themselves.
  if (!ShellOpen(w.help_address))
    w.app->MessageBox(app_texts::HelpNotOpened(w.help_address), w.app->Title(),
                      MB_OK | MB_ICONINFORMATION);
}

void on_command(MainWindow& w, int id, int code) {
  switch (id) {
    case kUpdateId:
      // Who the taxpayer is, which registration file is theirs, fetch it from the provider,
      // record the year, tell the user.
      if (code == BN_CLICKED && w.tool) update_from_window(w);
      break;
    case kExitId:
      if (code == BN_CLICKED) close_window(w);
      break;
    case kHelpLinkId:
      if (code == STN_CLICKED) open_help(w);
      break;
  }
}

LRESULT handle(HWND hwnd, MainWindow& w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      on_command(w, LOWORD(wp), HIWORD(wp));
      return 0;
    case DM_GETDEFID: {
      // Enter presses the focused button, as Space does.
      const HWND focus = GetFocus();
      for (HWND button : {w.controls.update_button, w.controls.exit_button})
        if (focus == button) return MAKELRESULT(GetDlgCtrlID(button), DC_HASDEFID);
      return 0;
    }
    case WM_SHOWWINDOW:
      // The caption gains the version once the window is shown.
      if (wp)
        SetWindowTextW(
            hwnd,
            Widen(std::string(app_texts::kProductTitle) + " V" + GetFileVersionString()).c_str());
      break;
    case WM_CLOSE:
      // During a run the window closes once the run has ended, which the request brings on
      // at once. A window without the tool's parts has no run to end.
      if (!w.tool || !w.tool->Run().stop.Request(StopRequest::Close)) close_window(w);
      return 0;
    case WM_ENDSESSION:
      // Windows is logging off or shutting down: a run ends, tidied, before the process goes.
      if (wp && w.tool && w.tool->Run().stop.Request(StopRequest::Close))
        w.tool->Run().stop.AwaitWorkDone(5000);
      break;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd, focus)) w.last_focus = focus;
        return 0;
      }
      if (!HIWORD(wp)) {  // not minimised
        restore_focus(hwnd, w);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // The window itself never keeps the focus while a control can take it.
      restore_focus(hwnd, w);
      return 0;
    case WM_SETCURSOR:
      if (ShowProgramCursor(w.app->Cursor())) return TRUE;
      if (reinterpret_cast<HWND>(wp) == w.controls.help_link && LOWORD(lp) == HTCLIENT) {
        SetCursor(CursorHandle(CursorShape::Hand));
        return TRUE;
      }
      break;
    case WM_GETDPISCALEDSIZE:
      // Windows asks for the size at the DPI to come before it suggests a rectangle: the
      // fixed client area scaled, not the window scaled as a whole.
      *reinterpret_cast<SIZE*>(lp) = frame_size(hwnd, static_cast<int>(wp));
      return TRUE;
    case WM_DPICHANGED: {
      // The new DPI is the same on both axes. The window goes where Windows suggests, at the
      // size that keeps the client area the design size scaled.
      w.dpi = HIWORD(wp);
      lay_out(w);
      const RECT& suggested = *reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      apply_client_size(hwnd, w.dpi);
      RedrawWindow(hwnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      return 0;
    }
    case WM_SYSCOLORCHANGE:
      show_in_high_contrast(w, high_contrast_on());
      break;
    case WM_SETTINGCHANGE:
      // The user switches high contrast on or off while the window is up.
      if (wp == SPI_SETHIGHCONTRAST) show_in_high_contrast(w, high_contrast_on());
      break;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w.form_font.get());
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT: {
      // The labels ask for what lies behind them with WM_PRINTCLIENT.
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
      return msg == WM_ERASEBKGND ? 1 : 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK main_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  MainWindow* w = state_of(hwnd);
  if (msg == WM_NCCREATE) {
    w = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  }
  if (!w) return DefWindowProcW(hwnd, msg, wp, lp);
  LRESULT result = 0;
  // Nothing leaves a window procedure: a failure goes to the application's display.
  try {
    result = handle(hwnd, *w, msg, wp, lp);
  } catch (const std::exception& e) {
    w->app->HandleCallbackFailure(&e);
  } catch (...) {
    w->app->HandleCallbackFailure(nullptr);
  }
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete w;
  }
  return result;
}

void register_class() {
  WNDCLASSEXW wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = main_window_proc;
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  RegisterWindowClassOnce(wc);
}

}  // namespace

HWND CreateMainWindow(ApplicationWindow& app, const std::string& help_address,
                      const ToolServices* tool, const std::string& hotline) {
  register_class();
  RegisterControlClasses();
  auto state = std::make_unique<MainWindow>();
  state->app = &app;
  state->tool = tool;
  state->help_address = help_address;
  state->dpi = ScreenPixelsPerInch();
  HWND hwnd =
      CreateWindowExW(kExStyle, kClassName, Widen(app_texts::kProductTitle).c_str(), kStyle, 0, 0,
                      0, 0, app.Handle(), nullptr, GetModuleHandleW(nullptr), state.get());
  if (!hwnd) throw Exception("cannot create a window");
  MainWindow& w = *state.release();  // the window's now, freed with it
  try {
    // A window may be on a monitor of another scale than the system's from the start.
    w.dpi = WindowPixelsPerInch(hwnd);
    // The controls in the Tab key's order: the two buttons, then the link in the group.
    MainWindowControls& c = w.controls;
    c.update_button = make_child(hwnd, L"TButton", app_texts::kUpdateButton, kUpdateId,
                                 BS_PUSHBUTTON | WS_TABSTOP);
    c.exit_button =
        make_child(hwnd, L"TButton", app_texts::kExitButton, kExitId, BS_PUSHBUTTON | WS_TABSTOP);
    // The keyboard goes into the group for the link.
    c.steps_group =
        make_child(hwnd, L"TGroupBox", "", kGroupId, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
    c.step1 = make_child(c.steps_group, L"TLabel", app_texts::kStep1, kStep1Id, 0);
    c.step2 = make_child(c.steps_group, L"TLabel", app_texts::kStep2, kStep2Id, 0);
    c.step3 = make_child(c.steps_group, L"TLabel", app_texts::kStep3, kStep3Id, 0);
    c.help_link =
        make_child(c.steps_group, L"TLabel", help_link_text(help_address), kHelpLinkId, WS_TABSTOP);
    c.step1_more = make_child(c.steps_group, L"TLabel", app_texts::kStep1More, kStep1MoreId, 0);
    c.owner_notice = make_child(hwnd, L"TLabel", app_texts::kOwnerNotice, kOwnerNoticeId, 0);
    // Under the group, in line with the steps' text, in the window's own font and the
    // instructions' colour: the hotline is at most kMaxHotlineChars characters, so the line
    // stays inside the window.
    if (!hotline.empty())
      c.hotline =
          make_child(hwnd, L"TLabel", app_texts::next_step::HotlineLabel(hotline), kHotlineId, 0);
    lay_out(w);
    show_in_high_contrast(w, high_contrast_on());
    apply_client_size(hwnd, w.dpi);
    // No way to size, minimise or maximise from the system menu either.
    if (HMENU menu = GetSystemMenu(hwnd, FALSE))
      for (UINT cmd : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
        DeleteMenu(menu, cmd, MF_BYCOMMAND);
    centre(hwnd);
  } catch (...) {
    DestroyWindow(hwnd);
    throw;
  }
  return hwnd;
}

MainWindowControls MainWindowControlsOf(HWND main_window) {
  const MainWindow* w = state_of(main_window);
  return w ? w->controls : MainWindowControls{};
}

void ShowMainWindowInHighContrast(HWND main_window, bool on) {
  if (MainWindow* w = state_of(main_window)) show_in_high_contrast(*w, on);
}

}  // namespace autoreg
