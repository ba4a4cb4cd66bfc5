#include <algorithm>

#include "common/scoped.h"
#include "common/wide.h"
#include "ui/controls.h"
#include "ui/scale.h"

namespace autoreg {
namespace {

std::vector<std::wstring> Lines(const std::wstring& text) {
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

}  // namespace

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {}

void TLabel::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.className = L"TLabel";
}

void TLabel::AdjustBounds() {
  ScreenDC dc;
  SelectIn font(dc.get(), Font().Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc.get(), &tm);
  const auto lines = Lines(Widen(Text()));
  int width = 0;
  for (const auto& line : lines) {
    SIZE size{};
    if (!line.empty())
      GetTextExtentPoint32W(dc.get(), line.c_str(), static_cast<int>(line.size()), &size);
    width = std::max(width, static_cast<int>(size.cx));
  }
  const int height = tm.tmHeight * static_cast<int>(lines.size());
  SetBounds(Left(), Top(), UnscaleFromDpi(width, PixelsPerInch()),
            UnscaleFromDpi(height, PixelsPerInch()));
}

void TLabel::FontChanged() {
  TWinControl::FontChanged();
  AdjustBounds();
}

void TLabel::TextChanged() {
  AdjustBounds();
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, FALSE);
}

void TLabel::Paint(HDC dc) {
  RECT client;
  GetClientRect(Handle(), &client);
  // The parent draws what lies behind the label into the label's own area.
  if (HWND parent = GetParent(Handle())) {
    POINT origin{0, 0};
    MapWindowPoints(Handle(), parent, &origin, 1);
    POINT old;
    SetViewportOrgEx(dc, -origin.x, -origin.y, &old);
    SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
  }
  SelectIn font(dc, Font().Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Font().ResolvedColor());
  const std::wstring text = Widen(Text());
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
            DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
  // A label the keyboard reaches (the help link) shows where the focus is, as a button does.
  if (GetFocus() == Handle()) DrawFocusRect(dc, &client);
}

LRESULT TLabel::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      const PaintDC dc(Handle());
      Paint(dc.get());
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wp));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the parent's background is drawn with the text in WM_PAINT
    case WM_LBUTTONDOWN:
      pressed_ = true;
      SetCapture(Handle());
      return 0;
    case WM_LBUTTONUP: {
      const bool wasPressed = pressed_;
      pressed_ = false;
      if (GetCapture() == Handle()) ReleaseCapture();
      RECT r;
      GetClientRect(Handle(), &r);
      const POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      if (wasPressed && PtInRect(&r, pt)) Click();
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(Handle(), nullptr, FALSE);
      break;
    case WM_KEYDOWN:
      // Enter or Space on a focused label opens it, as a press opens a link; a held key does
      // not open it again and again.
      if ((wp == VK_RETURN || wp == VK_SPACE) && !(lp & (1 << 30))) {
        Click();
        return 0;
      }
      break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      pressed_ = false;
      break;
  }
  return TWinControl::WndProc(msg, wp, lp);
}

}  // namespace autoreg
