#include "ui/form.h"

#include <algorithm>
#include <functional>

#include "common/run_stop.h"
#include "ui/application.h"
#include "ui/scale.h"

#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

namespace autoreg {
namespace {

constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
// The application's window is never shown, so the form carries the task-bar button itself.
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_APPWINDOW;

// Every control below parent that takes the focus, in tab order, depth first.
void TabList(TWinControl* parent, std::vector<TWinControl*>& out) {
  std::vector<TWinControl*> children = parent->Controls();
  std::stable_sort(children.begin(), children.end(),
                   [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (TWinControl* c : children) {
    if (c->TabStop() && c->CanFocus()) out.push_back(c);
    TabList(c, out);
  }
}

}  // namespace

TForm::TForm(TComponent* owner, std::wstring className)
    : TWinControl(owner), className_(std::move(className)) {
  SetVisible(false);
}

void TForm::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.className = className_;
  params.style = kFormStyle;
  params.exStyle = kFormExStyle;
  params.parentWindow = Application ? Application->Handle() : nullptr;
}

void TForm::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (HandleAllocated()) ApplyClientSize();
}

void TForm::HandleCreated() { ApplyClientSize(); }

SIZE TForm::FrameSize(int dpi) {
  RECT r{0, 0, autoreg::ScaleToDpi(clientWidth_, dpi), autoreg::ScaleToDpi(clientHeight_, dpi)};
  // The styles the window was made with, which a subclass's CreateParams may have changed.
  AdjustWindowRectForDpi(r, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)),
                         static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)), dpi);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void TForm::ApplyClientSize() {
  const SIZE frame = FrameSize(PixelsPerInch());
  SetWindowPos(Handle(), nullptr, 0, 0, frame.cx, frame.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Should the frame be other than the one reckoned for the DPI (a system that keeps the
  // frame at its own DPI), the client area still gets exactly its size.
  RECT client;
  GetClientRect(Handle(), &client);
  const int dx = ScaleToDpi(clientWidth_) - client.right;
  const int dy = ScaleToDpi(clientHeight_) - client.bottom;
  if (dx || dy)
    SetWindowPos(Handle(), nullptr, 0, 0, frame.cx + dx, frame.cy + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // No way to size, minimise or maximise from the system menu either.
  if (HMENU menu = GetSystemMenu(Handle(), FALSE)) {
    for (UINT cmd : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
      DeleteMenu(menu, cmd, MF_BYCOMMAND);
  }
}

void TForm::DpiChanged(const RECT& suggested) {
  // Where Windows suggests, at the size that keeps the client area the design size scaled
  // (which is the suggested size, since the window answers WM_GETDPISCALEDSIZE).
  SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyClientSize();
}

void TForm::Centre() {
  RECT r;
  GetWindowRect(Handle(), &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  SetWindowPos(Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show(int showCommand) {
  if (!IsWindowVisible(Handle())) {
    if (!shownOnce_) Centre();
    shownOnce_ = true;
    // A failure in the show handler is reported, and the window appears all the same.
    try {
      if (OnShow) OnShow();
    } catch (const std::exception& e) {
      HandleCallbackFailure(&e);
    }
  }
  ShowWindow(Handle(), showCommand);
  UpdateWindow(Handle());
}

void TForm::Close() {
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else
    ShowWindow(Handle(), SW_HIDE);
}

void TForm::FocusFirst() {
  std::vector<TWinControl*> list;
  TabList(this, list);
  if (!list.empty()) list.front()->SetFocus();
}

void TForm::RestoreFocus() {
  if (lastFocus_ && IsWindow(lastFocus_) && IsChild(Handle(), lastFocus_) &&
      IsWindowEnabled(lastFocus_) && IsWindowVisible(lastFocus_))
    ::SetFocus(lastFocus_);
  else
    FocusFirst();
}

void TForm::SelectNext(bool forward) {
  std::vector<TWinControl*> list;
  TabList(this, list);
  if (list.empty()) return;
  const HWND focus = GetFocus();
  auto it =
      std::find_if(list.begin(), list.end(), [&](TWinControl* c) { return c->Handle() == focus; });
  size_t next;
  if (it == list.end())
    next = forward ? 0 : list.size() - 1;
  else {
    const size_t i = static_cast<size_t>(it - list.begin());
    next = forward ? (i + 1) % list.size() : (i + list.size() - 1) % list.size();
  }
  list[next]->SetFocus();
}

bool TForm::DialogKey(const MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && !(GetKeyState(VK_CONTROL) & 0x8000)) {
    SelectNext(!(GetKeyState(VK_SHIFT) & 0x8000));
    return true;
  }
  // The character that follows a Tab would only beep.
  if (msg.message == WM_CHAR && msg.wParam == L'\t') return true;
  return false;
}

LRESULT TForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      // During a run the window closes once the run has ended, which the request brings on
      // at once.
      if (!RunStop::Request(StopRequest::Close)) Close();
      return 0;
    case WM_ENDSESSION:
      // Windows is logging off or shutting down: a run ends, tidied, before the process goes.
      if (wp && RunStop::Request(StopRequest::Close)) RunStop::AwaitWorkDone(5000);
      break;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(Handle(), focus)) lastFocus_ = focus;
        return 0;
      }
      if (!HIWORD(wp)) {  // not minimised
        RestoreFocus();
        return 0;
      }
      break;
    case WM_GETDPISCALEDSIZE:
      // Windows asks for the size at the DPI to come before it suggests a rectangle: the
      // fixed client area scaled, not the window scaled as a whole.
      *reinterpret_cast<SIZE*>(lp) = FrameSize(static_cast<int>(wp));
      return TRUE;
    case WM_SETFOCUS:
      // The form itself never keeps the focus while a control can take it.
      RestoreFocus();
      return 0;
  }
  return TWinControl::WndProc(msg, wp, lp);
}

}  // namespace autoreg
