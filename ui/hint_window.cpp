#include "ui/hint_window.h"

#include "common/scoped.h"
#include "common/wide.h"
#include "ui/application.h"

#ifndef CS_DROPSHADOW
#define CS_DROPSHADOW 0x00020000
#endif

namespace autoreg {

Rect VirtualDesktop() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Rect{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

THintWindow::THintWindow(TComponent* owner)
    : TWinControl(owner), color_(TFont::SysColor(COLOR_INFOBK)) {
  // The hint font is the system's status-bar font.
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    const LOGFONTW& status = ncm.lfStatusFont;
    Font().SetName(Narrow(status.lfFaceName));
    if (status.lfHeight < 0) Font().SetHeight(-status.lfHeight);
    Font().SetRendering(status.lfCharSet, status.lfPitchAndFamily, status.lfQuality);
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
  const Rect b = HintWindowBounds(rect, VirtualDesktop());
  HWND h = Handle();
  SetWindowPos(h, HWND_TOPMOST, b.left, b.top, b.Width(), b.Height(), SWP_NOACTIVATE);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  InvalidateRect(h, nullptr, TRUE);
}

void THintWindow::PaintBackground(HDC dc, const RECT& rect) {
  const GdiObject<HBRUSH> brush(CreateSolidBrush(TFont::Resolve(color_)));
  FillRect(dc, &rect, brush.get());
}

void THintWindow::PaintFrame() {
  HWND h = Handle();
  const WindowDC dc(h, true);
  if (!dc) return;
  RECT r;
  GetWindowRect(h, &r);
  OffsetRect(&r, -r.left, -r.top);
  DrawEdge(dc.get(), &r, BDR_RAISEDOUTER, BF_RECT);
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
      const PaintDC dc(Handle());
      const SelectIn font(dc.get(), Font().Handle());
      SetTextColor(dc.get(), Font().ResolvedColor());
      if (brushClear_) SetBkMode(dc.get(), TRANSPARENT);
      Paint(dc.get());
      return 0;
    }
  }
  return TWinControl::WndProc(msg, wp, lp);
}

}  // namespace autoreg
