#include "ui/controls.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/scoped.h"
#include "ui/window_class.h"

namespace autoreg {
namespace {

WNDPROC system_button_proc = nullptr;

// The push button as the system draws it, unthemed; Enter reaches it through the window's
// default-button answer (main_window.cpp).
LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return CallWindowProcW(system_button_proc, hwnd, msg, wp, lp);
}

HFONT font_of(HWND hwnd) { return reinterpret_cast<HFONT>(GetPropW(hwnd, L"autoreg.font")); }

// The group box: the button face with an etched frame all round (it has no caption).
void paint_group(HWND hwnd, HDC dc) {
  RECT r;
  GetClientRect(hwnd, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  SelectIn font(dc, font_of(hwnd));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The frame's top line runs through the middle of a caption's line.
  r.top += tm.tmHeight / 2;
  DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
}

LRESULT CALLBACK group_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      const PaintDC dc(hwnd);
      paint_group(hwnd, dc.get());
      return 0;
    }
    case WM_PRINTCLIENT:
      paint_group(hwnd, reinterpret_cast<HDC>(wp));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // all of it is drawn in WM_PAINT
    case WM_SETFONT:
      SetPropW(hwnd, L"autoreg.font", reinterpret_cast<HANDLE>(wp));
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_of(hwnd));
    case WM_NCDESTROY:
      RemovePropW(hwnd, L"autoreg.font");
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

std::wstring text_of(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::vector<std::wstring> lines_of(const std::wstring& text) {
  std::vector<std::wstring> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t ch = text[i];
    if (ch == L'\r' || ch == L'\n') {
      if (ch == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += ch;
    }
  }
  return lines;
}

struct Label {
  HFONT font = nullptr;
  // CLR_INVALID: the system's window text colour, whatever it is when drawn.
  COLORREF colour = CLR_INVALID;
  bool pressed = false;
};

Label* label_of(HWND hwnd) {
  return reinterpret_cast<Label*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void paint_label(HWND hwnd, const Label& label, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  // The parent draws what lies behind the label into the label's own area.
  if (HWND parent = GetParent(hwnd)) {
    POINT origin{0, 0};
    MapWindowPoints(hwnd, parent, &origin, 1);
    POINT old;
    SetViewportOrgEx(dc, -origin.x, -origin.y, &old);
    SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
  }
  SelectIn font(dc, label.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, label.colour == CLR_INVALID ? GetSysColor(COLOR_WINDOWTEXT) : label.colour);
  const std::wstring text = text_of(hwnd);
  // "&" is shown as it is: a help address may contain one.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
            DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
  // The link the keyboard reaches shows where the focus is, as a button does.
  if (GetFocus() == hwnd) DrawFocusRect(dc, &client);
}

void tell_clicked(HWND hwnd) {
  SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), STN_CLICKED),
               reinterpret_cast<LPARAM>(hwnd));
}

LRESULT CALLBACK label_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Label* label = label_of(hwnd);
  switch (msg) {
    case WM_NCCREATE:
      label = new Label;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(label));
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      delete label;
      return 0;
  }
  if (!label) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: {
      const PaintDC dc(hwnd);
      paint_label(hwnd, *label, dc.get());
      return 0;
    }
    case WM_PRINTCLIENT:
      paint_label(hwnd, *label, reinterpret_cast<HDC>(wp));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the parent's background is drawn with the text in WM_PAINT
    case WM_SETFONT:
      label->font = reinterpret_cast<HFONT>(wp);
      if (lp) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(label->font);
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(hwnd, msg, wp, lp);
      InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case WM_GETDLGCODE:
      // The link takes Enter itself (as a press opens a link) rather than as the window's
      // default button.
      if (lp && reinterpret_cast<const MSG*>(lp)->message == WM_KEYDOWN &&
          reinterpret_cast<const MSG*>(lp)->wParam == VK_RETURN)
        return DLGC_WANTMESSAGE;
      return 0;
    case WM_LBUTTONDOWN:
      label->pressed = true;
      SetCapture(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      const bool was_pressed = label->pressed;
      label->pressed = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      RECT r;
      GetClientRect(hwnd, &r);
      const POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      if (was_pressed && PtInRect(&r, pt)) tell_clicked(hwnd);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_KEYDOWN:
      // Enter or Space opens the focused link; a held key does not open it again and again.
      if ((wp == VK_RETURN || wp == VK_SPACE) && !(lp & (1 << 30)) &&
          (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP)) {
        tell_clicked(hwnd);
        return 0;
      }
      break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      label->pressed = false;
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void register_class(const wchar_t* name, WNDPROC proc, const WNDCLASSEXW* like) {
  WNDCLASSEXW wc{};
  if (like) {
    wc = *like;
  } else {
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  }
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterWindowClassOnce(wc);
}

}  // namespace

void RegisterControlClasses() {
  WNDCLASSEXW button{};
  button.cbSize = sizeof button;
  if (GetClassInfoExW(nullptr, L"BUTTON", &button)) {
    system_button_proc = button.lpfnWndProc;
    button.cbSize = sizeof button;
    register_class(L"TButton", button_proc, &button);
  }
  register_class(L"TGroupBox", group_proc, nullptr);
  register_class(L"TLabel", label_proc, nullptr);
}

void SetLabelColour(HWND label, COLORREF colour) {
  if (Label* l = label_of(label)) {
    l->colour = colour;
    InvalidateRect(label, nullptr, FALSE);
  }
}

SIZE LabelTextSize(HWND label) {
  ScreenDC dc;
  SelectIn font(dc.get(), reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc.get(), &tm);
  const auto lines = lines_of(text_of(label));
  LONG width = 0;
  for (const auto& line : lines) {
    SIZE size{};
    if (!line.empty())
      GetTextExtentPoint32W(dc.get(), line.c_str(), static_cast<int>(line.size()), &size);
    width = std::max(width, size.cx);
  }
  return SIZE{width, tm.tmHeight * static_cast<LONG>(lines.size())};
}

}  // namespace autoreg
