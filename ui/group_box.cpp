#include "common/scoped.h"
#include "common/wide.h"
#include "ui/controls.h"

namespace autoreg {

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {}

void TGroupBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.className = L"TGroupBox";
  params.style |= WS_CLIPCHILDREN;
}

void TGroupBox::PaintBackground(HDC dc, const RECT& rect) {
  TWinControl::PaintBackground(dc, rect);
  SelectIn font(dc, Font().Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The frame's top line runs through the middle of the caption's line.
  RECT frame = rect;
  frame.top += tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (!Text().empty()) {
    const std::wstring text = L" " + Widen(Text()) + L" ";
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, Font().ResolvedColor());
    TextOutW(dc, 8, 0, text.c_str(), static_cast<int>(text.size()));
  }
}

LRESULT TGroupBox::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    const PaintDC dc(Handle());
    RECT r;
    GetClientRect(Handle(), &r);
    PaintBackground(dc.get(), r);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;  // all of it is drawn in WM_PAINT
  return TWinControl::WndProc(msg, wp, lp);
}

}  // namespace autoreg
