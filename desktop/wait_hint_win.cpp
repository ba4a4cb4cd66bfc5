#include <windows.h>

#include <memory>

#include "common/errors.h"
#include "common/scoped.h"
#include "common/wide.h"
#include "desktop/wait_hint.h"
#include "ui/application.h"
#include "ui/font.h"
#include "ui/hint_bounds.h"
#include "ui/program_cursor.h"
#include "ui/scale.h"
#include "ui/screen_cursor.h"
#include "ui/window_class.h"

#ifndef CS_DROPSHADOW
#define CS_DROPSHADOW 0x00020000
#endif

namespace autoreg {
namespace {

// The name other programs (and the end-to-end tests) find the banner by.
constexpr wchar_t kClassName[] = L"TWndHint";
constexpr COLORREF kInk = RGB(0, 0, 255);
constexpr int kTextInset = 10;   // design pixels from the left and the top
constexpr int kFontHeight = 12;  // 9 points at 96 dots per inch

// What the banner's window draws with, attached to it (GWLP_USERDATA) from WM_NCCREATE to
// WM_NCDESTROY.
struct Banner {
  // The program's, which the banner shows while it is not Default, as every window does.
  const ProgramCursor* cursor = nullptr;
  bool centred = true;
  int dpi = 96;
  GdiObject<HFONT> font;
};

Banner* BannerOf(HWND h) { return reinterpret_cast<Banner*>(GetWindowLongPtrW(h, GWLP_USERDATA)); }

// Bold "宋体" at the banner's DPI, matched with the character set, pitch and quality of the
// system's status-bar font, as hint windows are.
void MakeFont(Banner& banner) {
  LOGFONTW lf{};
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    lf.lfCharSet = ncm.lfStatusFont.lfCharSet;
    lf.lfPitchAndFamily = ncm.lfStatusFont.lfPitchAndFamily;
    lf.lfQuality = ncm.lfStatusFont.lfQuality;
  } else {
    lf.lfCharSet = DEFAULT_CHARSET;
  }
  lf.lfHeight = -ScaleToDpi(kFontHeight, banner.dpi);  // the character height, not the cell's
  lf.lfWeight = FW_BOLD;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  const std::wstring face = Widen(kSongTi);
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  banner.font.reset(CreateFontIndirectW(&lf));
}

Rect VirtualDesktop() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Rect{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// Sized with the DPI like the window, so the text stays inside at any scale; in front of the
// program's windows, without activating it.
void Place(HWND h, Banner& banner) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const Rect asked = WaitHintRect(
      banner.centred, Size{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
      Size{work.right - work.left, work.bottom - work.top},
      Size{ScaleToDpi(kWaitHintWidth, banner.dpi), ScaleToDpi(kWaitHintHeight, banner.dpi)});
  const Rect b = HintWindowBounds(asked, VirtualDesktop());
  SetWindowPos(h, HWND_TOPMOST, b.left, b.top, b.Width(), b.Height(), SWP_NOACTIVATE);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  InvalidateRect(h, nullptr, TRUE);
}

void PaintBackground(HDC dc, HWND h) {
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHTTEXT));
}

void Paint(HWND h, const Banner& banner) {
  const PaintDC dc(h);
  const SelectIn font(dc.get(), banner.font.get());
  SetTextColor(dc.get(), kInk);
  SetBkMode(dc.get(), TRANSPARENT);
  RECT r;
  GetClientRect(h, &r);
  r.left += ScaleToDpi(kTextInset, banner.dpi);
  r.top += ScaleToDpi(kTextInset, banner.dpi);
  UINT flags = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX;
  if (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_RTLREADING) flags |= DT_RTLREADING;
  const int length = GetWindowTextLengthW(h);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(h, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  DrawTextW(dc.get(), text.c_str(), -1, &r, flags);  // no DT_NOCLIP: clipped to r
}

// The one-pixel raised edge round the whole window.
void PaintFrame(HWND h) {
  const WindowDC dc(h, true);
  if (!dc) return;
  RECT r;
  GetWindowRect(h, &r);
  OffsetRect(&r, -r.left, -r.top);
  DrawEdge(dc.get(), &r, BDR_RAISEDOUTER, BF_RECT);
}

LRESULT CALLBACK BannerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* banner = static_cast<Banner*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(banner));
  }
  Banner* banner = BannerOf(h);
  if (!banner) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCDESTROY:
      SetWindowLongPtrW(h, GWLP_USERDATA, 0);
      delete banner;
      break;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCPAINT:
      PaintFrame(h);
      return 0;
    case WM_ERASEBKGND:
      PaintBackground(reinterpret_cast<HDC>(wp), h);
      return 1;
    case WM_PRINTCLIENT:
      PaintBackground(reinterpret_cast<HDC>(wp), h);
      return 0;
    case WM_PAINT:
      Paint(h, *banner);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(banner->font.get());
    case WM_SETCURSOR:
      if (ShowProgramCursor(*banner->cursor)) return TRUE;
      break;
    case WM_DPICHANGED:
      // Sized and placed again as when it was shown, whatever Windows suggests.
      banner->dpi = HIWORD(wp);
      MakeFont(*banner);
      Place(h, *banner);
      RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

HWND CreateBanner(ApplicationWindow& app) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.style = CS_SAVEBITS | CS_DROPSHADOW;
  wc.lpfnWndProc = BannerProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(inst, L"MAINICON");
  wc.lpszClassName = kClassName;
  RegisterWindowClassOnce(wc);
  auto banner = std::make_unique<Banner>();
  banner->cursor = &app.Cursor();
  banner->dpi = ScreenPixelsPerInch();
  HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP | WS_BORDER, 0, 0, 0, 0,
                           app.Handle(), nullptr, inst, banner.get());
  if (!h) throw Exception("cannot create a window");
  Banner* attached = banner.release();  // the window frees it at WM_NCDESTROY
  // The monitor it is on may be of another scale than the system's from the start.
  attached->dpi = WindowPixelsPerInch(h);
  MakeFont(*attached);
  return h;
}

// Paints the banner now and pushes the drawing out. Drawing may be batched, and Wine keeps it
// in an off-screen surface until the thread next looks at its queue: an empty look (for a
// message that never comes) sends it to the screen. Nothing is dispatched.
void PaintNow(HWND h) {
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  GdiFlush();
  MSG none;
  PeekMessageW(&none, h, WM_APP + 0x3FFF, WM_APP + 0x3FFF, PM_NOREMOVE | PM_NOYIELD);
}

BOOL CALLBACK FindOne(HWND h, LPARAM found) {
  wchar_t name[16];
  if (GetClassNameW(h, name, 16) && lstrcmpW(name, kClassName) == 0 && BannerOf(h)) {
    *reinterpret_cast<HWND*>(found) = h;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindWaitHint() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindOne, reinterpret_cast<LPARAM>(&found));
  return found;
}

void ShowWaitHint(ApplicationWindow& app, const std::string& text, bool centred) {
  app.Cursor().Set(CursorShape::Wait);
  // Whatever is waiting (paint requests, cursor updates, input) is handled now, before the
  // run starts; during the run only painting and sent messages are (see RunAside).
  app.ProcessMessages();
  HWND h = FindWaitHint();
  if (!h) h = CreateBanner(app);
  BannerOf(h)->centred = centred;
  // The text changes, the size does not follow it.
  SetWindowTextW(h, Widen(text).c_str());
  Place(h, *BannerOf(h));
  PaintNow(h);
}

void HideWaitHint(ApplicationWindow& app) {
  app.Cursor().Set(CursorShape::Default);
  if (HWND h = FindWaitHint()) DestroyWindow(h);
}

}  // namespace autoreg
