#include "ui/HintWindow.h"

#include "common/wide.h"
#include "ui/Application.h"

#ifndef CS_DROPSHADOW
#define CS_DROPSHADOW 0x00020000
#endif

namespace autoreg {

Rect VirtualDesktop() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Rect{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

THintWindow::THintWindow(TComponent* owner) : TWinControl(owner), color_(TFont::SysColor(COLOR_INFOBK)) {
  // The hint font is the system's status-bar font.
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    Font().SetName(Narrow(ncm.lfStatusFont.lfFaceName));
    if (ncm.lfStatusFont.lfHeight < 0) Font().SetHeight(-ncm.lfStatusFont.lfHeight);
  }
  Font().SetColor(TFont::SysColor(COLOR_INFOTEXT));
  SetVisible(false);
}

void THintWindow::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.className = L"THintWindow";
  params.classStyle = CS_SAVEBITS | CS_DROPSHADOW;
  params.style = WS_POPUP | WS_BORDER;
  params.exStyle = WS_EX_TOOLWINDOW;
  params.parentWindow = Application ? Application->Handle() : nullptr;
}

void THintWindow::ActivateHint(const Rect& rect, const std::string& text) {
  // The text changes, the size does not follow it.
  SetText(text);
  // On a 1920 by 1080 desktop, a hint asked for at top 1070 with height 20 becomes 24 high and
  // moves up to top 1056.
  const Rect b = HintWindowBounds(rect, VirtualDesktop());
  HWND h = Handle();
  SetWindowPos(h, HWND_TOPMOST, b.left, b.top, b.Width(), b.Height(), SWP_NOACTIVATE);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  // A hint already up at the same place and size would otherwise keep showing its old text.
  InvalidateRect(h, nullptr, TRUE);
}

void THintWindow::PaintBackground(HDC dc, const RECT& rect) {
  const COLORREF c = (color_ & TFont::kSysColorFlag) ? GetSysColor(static_cast<int>(color_ & ~TFont::kSysColorFlag))
                                                     : color_;
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void THintWindow::PaintFrame() {
  HWND h = Handle();
  HDC dc = GetWindowDC(h);
  if (!dc) return;
  RECT r;
  GetWindowRect(h, &r);
  OffsetRect(&r, -r.left, -r.top);
  DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RECT);
  ReleaseDC(h, dc);
}

void THintWindow::Paint(HDC dc) {
  RECT r;
  GetClientRect(Handle(), &r);
  InflateRect(&r, -2, -2);
  const std::wstring text = Widen(Text());
  DrawTextW(dc, text.c_str(), -1, &r, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}

LRESULT THintWindow::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCPAINT:
      PaintFrame();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle(), &ps);
      HGDIOBJ oldFont = SelectObject(dc, Font().Handle());
      SetTextColor(dc, Font().ResolvedColor());
      if (brushClear_) SetBkMode(dc, TRANSPARENT);
      Paint(dc);
      SelectObject(dc, oldFont);
      EndPaint(Handle(), &ps);
      return 0;
    }
  }
  return TWinControl::WndProc(msg, wp, lp);
}

}  // namespace autoreg
