#include <windows.h>

#include "common/screen.h"
#include "common/wide.h"
#include "desktop/wait_hint.h"
#include "ui/application.h"
#include "ui/scale.h"

namespace autoreg {

WaitHintWindow* WaitHint = nullptr;

WaitHintWindow::WaitHintWindow(TComponent* owner) : THintWindow(owner) {
  SetColor(TFont::SysColor(COLOR_HIGHLIGHTTEXT));
  SetBrushClear(true);
  Font().SetName(kSongTi);
  Font().SetHeight(12);  // 9 points at 96 dots per inch
  Font().SetBold(true);
  Font().SetColor(RGB(0, 0, 255));
}

WaitHintWindow::~WaitHintWindow() {
  // Also when the application object frees a banner still up at exit.
  if (WaitHint == this) WaitHint = nullptr;
}

void WaitHintWindow::CreateParams(TCreateParams& params) {
  THintWindow::CreateParams(params);
  params.className = L"TWndHint";
}

void WaitHintWindow::Paint(HDC dc) {
  RECT r;
  GetClientRect(Handle(), &r);
  r.left += ScaleToDpi(10);
  r.top += ScaleToDpi(10);
  UINT flags = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX;
  if (GetWindowLongPtrW(Handle(), GWL_EXSTYLE) & WS_EX_RTLREADING) flags |= DT_RTLREADING;
  const std::wstring text = Widen(Text());
  DrawTextW(dc, text.c_str(), -1, &r, flags);  // no DT_NOCLIP: clipped to r
}

void WaitHintWindow::Place(const std::string& text, bool centred) {
  centred_ = centred;
  Handle();  // the window, and with it the DPI of the monitor it is on
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Sized with the DPI like the window, so the text stays inside at any scale.
  const Rect rect =
      WaitHintRect(centred, Size{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                   Size{work.right - work.left, work.bottom - work.top},
                   Size{ScaleToDpi(kWaitHintWidth), ScaleToDpi(kWaitHintHeight)});
  ActivateHint(rect, text);
}

void WaitHintWindow::DpiChanged(const RECT&) { Place(Text(), centred_); }

namespace {

// Paints the banner now and pushes the drawing out. Drawing may be batched, and Wine keeps it
// in an off-screen surface until the thread next looks at its queue: an empty look (for a
// message that never comes) sends it to the screen. Nothing is dispatched.
void PaintNow(HWND h) {
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  GdiFlush();
  MSG none;
  PeekMessageW(&none, h, WM_APP + 0x3FFF, WM_APP + 0x3FFF, PM_NOREMOVE | PM_NOYIELD);
}

}  // namespace

void ShowWaitHint(const std::string& text, bool centred) {
  if (!WaitHint) WaitHint = new WaitHintWindow(Application);
  Screen().SetCursor(crHourGlass);
  // Whatever is waiting (paint requests, cursor updates, input) is handled now, before the
  // run starts; during the run only painting and sent messages are (see RunAside).
  Application->ProcessMessages();
  if (!WaitHint)
    WaitHint = new WaitHintWindow(Application);  // a dispatched handler may have hidden it
  WaitHint->Place(text, centred);
  PaintNow(WaitHint->Handle());
}

void HideWaitHint() {
  Screen().SetCursor(crDefault);
  if (WaitHint) {
    delete WaitHint;
    WaitHint = nullptr;
  }
}

}  // namespace autoreg
