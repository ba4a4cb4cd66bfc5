#include "ui/win_control.h"

#include <algorithm>
#include <map>

#include "common/errors.h"
#include "common/wide.h"
#include "ui/scale.h"
#include "ui/screen_cursor.h"

namespace autoreg {
namespace {

// The object whose window CreateWindowEx is making: messages sent before WM_NCCREATE (such
// as WM_GETMINMAXINFO) already belong to it.
thread_local TWinControl* creating = nullptr;

struct ClassInfo {
  WNDPROC baseProc;
};
std::map<std::wstring, ClassInfo>& Classes() {
  static std::map<std::wstring, ClassInfo> classes;
  return classes;
}

}  // namespace

TWinControl::TWinControl(TComponent* owner) : TComponent(owner), dpi_(ScreenPixelsPerInch()) {
  font_.OnChange = [this] { FontChanged(); };
}

TWinControl::~TWinControl() {
  font_.OnChange = nullptr;
  // Children leave first; their windows go with ours.
  for (TWinControl* c : controls_) c->parent_ = nullptr;
  controls_.clear();
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    HWND h = hwnd_;
    hwnd_ = nullptr;
    DestroyWindow(h);
  }
  if (parent_) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

TWinControl* TWinControl::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != GetCurrentProcessId()) return nullptr;
  const ATOM atom = static_cast<ATOM>(GetClassWord(hwnd, GCW_ATOM));
  wchar_t name[256];
  if (!atom || !GetClassNameW(hwnd, name, 256) || !Classes().count(name)) return nullptr;
  return reinterpret_cast<TWinControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

HWND TWinControl::Handle() {
  if (!hwnd_) CreateHandle();
  return hwnd_;
}

void TWinControl::CreateParams(TCreateParams& params) {
  params.className = L"TWinControl";
  if (parent_) params.parentWindow = parent_->Handle();
}

void TWinControl::CreateHandle() {
  TCreateParams params;
  CreateParams(params);
  HINSTANCE inst = GetModuleHandleW(nullptr);
  auto& classes = Classes();
  auto it = classes.find(params.className);
  if (it == classes.end()) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    WNDPROC baseProc = DefWindowProcW;
    if (!params.baseClass.empty()) {
      if (!GetClassInfoExW(nullptr, params.baseClass.c_str(), &wc))
        throw Exception("window class not found");
      baseProc = wc.lpfnWndProc;
      wc.cbSize = sizeof wc;
    } else {
      wc.style = params.classStyle;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.hIcon = LoadIconW(inst, L"MAINICON");
    }
    wc.hInstance = inst;
    wc.lpfnWndProc = StdWndProc;
    wc.lpszClassName = params.className.c_str();
    if (!RegisterClassExW(&wc)) throw Exception("cannot register a window class");
    it = classes.emplace(params.className, ClassInfo{baseProc}).first;
  }
  baseProc_ = it->second.baseProc;
  if (visible_ && (params.style & WS_CHILD)) params.style |= WS_VISIBLE;
  if (tabStop_) params.style |= WS_TABSTOP;

  creating = this;
  HWND h = CreateWindowExW(params.exStyle, params.className.c_str(), Widen(text_).c_str(),
                           params.style, ScaleToDpi(left_), ScaleToDpi(top_), ScaleToDpi(width_),
                           ScaleToDpi(height_), params.parentWindow, nullptr, inst, this);
  creating = nullptr;
  if (!h) throw Exception("cannot create a window");
  // A top-level window may be on a monitor of another scale than the system's from the start.
  if (!(params.style & WS_CHILD)) SetPixelsPerInch(WindowPixelsPerInch(h));
  // Later controls lie above earlier ones.
  if (params.style & WS_CHILD)
    SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
  HandleCreated();
  for (TWinControl* c : controls_) c->Handle();
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  if (parent_) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (!parent_) return;
  parent_->controls_.push_back(this);
  dpi_ = parent_->dpi_;
  font_.Assign(parent_->font_);
  if (parent_->HandleAllocated()) {
    if (hwnd_)
      ::SetParent(hwnd_, parent_->hwnd_);
    else
      CreateHandle();
  }
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  UpdateBounds();
}

void TWinControl::UpdateBounds() {
  if (hwnd_)
    SetWindowPos(hwnd_, nullptr, ScaleToDpi(left_), ScaleToDpi(top_), ScaleToDpi(width_),
                 ScaleToDpi(height_), SWP_NOZORDER | SWP_NOACTIVATE);
}

int TWinControl::ScaleToDpi(int designPixels) const {
  return autoreg::ScaleToDpi(designPixels, dpi_);
}

void TWinControl::SetPixelsPerInch(int dpi) {
  dpi_ = dpi;
  // The classic controls do not scale their fonts themselves: each gets one made for the DPI
  // (a label measures itself again in it).
  font_.SetPixelsPerInch(dpi);
  if (parent_) UpdateBounds();
  for (TWinControl* c : controls_) c->SetPixelsPerInch(dpi);
}

void TWinControl::DpiChanged(const RECT& suggested) {
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetText(const std::string& text) {
  text_ = text;
  if (hwnd_) SetWindowTextW(hwnd_, Widen(text_).c_str());
  TextChanged();
}

void TWinControl::SetTabStop(bool on) {
  tabStop_ = on;
  if (hwnd_) {
    LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    style = on ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
  }
}

bool TWinControl::CanFocus() {
  for (TWinControl* c = this; c; c = c->parent_)
    if (!c->hwnd_ || !IsWindowVisible(c->hwnd_) || !IsWindowEnabled(c->hwnd_)) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (hwnd_) ::SetFocus(hwnd_);
}

void TWinControl::SetVisible(bool on) {
  visible_ = on;
  if (hwnd_) ShowWindow(hwnd_, on ? SW_SHOW : SW_HIDE);
}

void TWinControl::Click() {
  if (OnClick) OnClick();
}

void TWinControl::FontChanged() {
  if (hwnd_) {
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
}

void TWinControl::PaintBackground(HDC dc, const RECT& rect) {
  FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wp, LPARAM lp) {
  return CallWindowProcW(baseProc_ ? baseProc_ : DefWindowProcW, hwnd_, msg, wp, lp);
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      // Controls hear their own notifications, wherever they sit.
      if (lp) {
        if (TWinControl* c = FromHandle(reinterpret_cast<HWND>(lp))) {
          c->CommandNotify(HIWORD(wp));
          return 0;
        }
      }
      break;
    case WM_SETCURSOR:
      if (ShowScreenCursor()) return TRUE;
      if (cursor_ != crDefault && LOWORD(lp) == HTCLIENT) {
        ::SetCursor(CursorHandle(cursor_));
        return TRUE;
      }
      break;
    case WM_DPICHANGED:
      // Sent to top-level windows only. The new DPI is the same on both axes.
      SetPixelsPerInch(HIWORD(wp));
      DpiChanged(*reinterpret_cast<const RECT*>(lp));
      RedrawWindow(hwnd_, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      return 0;
    case WM_GETFONT:
      // Our own window classes answer with the control's font, as the system controls do.
      if (baseProc_ == DefWindowProcW) return reinterpret_cast<LRESULT>(font_.Handle());
      break;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd_, &r);
      PaintBackground(reinterpret_cast<HDC>(wp), r);
      return 1;
    }
    case WM_PRINTCLIENT: {
      RECT r;
      GetClientRect(hwnd_, &r);
      PaintBackground(reinterpret_cast<HDC>(wp), r);
      return 0;
    }
  }
  return DefaultHandler(msg, wp, lp);
}

void TWinControl::WindowDestroyed() { hwnd_ = nullptr; }

LRESULT CALLBACK TWinControl::StdWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<TWinControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self && creating) {
    self = creating;
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self) {
    // A window whose object is already gone: only its class's own handling is left.
    wchar_t name[256];
    WNDPROC base = DefWindowProcW;
    if (GetClassNameW(hwnd, name, 256)) {
      auto it = Classes().find(name);
      if (it != Classes().end()) base = it->second.baseProc;
    }
    return CallWindowProcW(base, hwnd, msg, wp, lp);
  }
  LRESULT result = 0;
  try {
    result = self->WndProc(msg, wp, lp);
  } catch (const std::exception& e) {
    HandleCallbackFailure(&e);
  } catch (...) {
    HandleCallbackFailure(nullptr);
  }
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->WindowDestroyed();
  }
  return result;
}

}  // namespace autoreg
