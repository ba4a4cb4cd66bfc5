/*
 * Reads screen pixels into memory and names the message-box icon they show. CaptureScreen copies a
 * screen rectangle into a Canvas and returns its pixels. ClassifyIcon captures the icon and its
 * background, draws each standard icon on a fresh Canvas of the same size and background, and
 * keeps the one with the smallest Distance.
 */
#include "screen.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "common/scoped.h"

namespace uidriver {
namespace {

// A 32-bit top-down DIB with a memory DC selected into it.
struct Canvas {
  Canvas(int w, int h) : width(w), height(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height puts the top row first, the order that Pixels::At relies on.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    memory.reset(CreateCompatibleDC(nullptr));
    dc = memory.get();
    bmp.reset(
        CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0));
    selected = std::make_unique<autoreg::SelectIn>(dc, bmp.get());
  }
  Pixels Read() const {
    // GDI may batch drawing calls, so they must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    Pixels p;
    p.width = width;
    p.height = height;
    p.rgb.assign(bits, bits + static_cast<size_t>(width) * height);
    // The top byte of a BI_RGB pixel carries no colour and would upset comparisons and colour
    // counts.
    for (auto& v : p.rgb) v &= 0xFFFFFF;
    return p;
  }
  int width, height;
  // Released in reverse: the bitmap leaves the DC, then goes, then the DC.
  autoreg::MemoryDC memory;
  autoreg::GdiObject<HBITMAP> bmp;
  std::unique_ptr<autoreg::SelectIn> selected;
  HDC dc = nullptr;
  uint32_t* bits = nullptr;
};

// Sums the absolute differences of the three colour channels: 0x102030 against 0x112230 gives 1 +
// 2 + 0 = 3.
long long Distance(const Pixels& a, const Pixels& b) {
  long long d = 0;
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
    for (int s = 0; s < 24; s += 8)
      d += std::abs(static_cast<int>((a.rgb[i] >> s) & 0xFF) -
                    static_cast<int>((b.rgb[i] >> s) & 0xFF));
  return d;
}

}  // namespace

Pixels CaptureScreen(const RECT& r) {
  Canvas c(r.right - r.left, r.bottom - r.top);
  const autoreg::ScreenDC screen;
  BitBlt(c.dc, 0, 0, c.width, c.height, screen.get(), r.left, r.top, SRCCOPY);
  return c.Read();
}

std::string ClassifyIcon(const RECT& rect, long long* distance) {
  // One pixel of margin tells the background the icon was drawn on.
  const RECT outer{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
  const Pixels around = CaptureScreen(outer);
  const uint32_t bg = around.At(0, 0);
  const Pixels shown = CaptureScreen(rect);
  struct Candidate {
    const char* name;
    const wchar_t* id;
  } candidates[] = {{"error", IDI_HAND},
                    {"question", IDI_QUESTION},
                    {"warning", IDI_EXCLAMATION},
                    {"information", IDI_ASTERISK}};
  std::string best = "none";
  long long bestDistance = LLONG_MAX;
  for (const auto& cand : candidates) {
    Canvas c(shown.width, shown.height);
    // Pixels hold red in the high byte but a COLORREF holds it in the low one, so the channels are
    // taken apart and passed to RGB: 0xF0E0D0 becomes 0xD0E0F0.
    const autoreg::GdiObject<HBRUSH> brush(
        CreateSolidBrush(RGB((bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF)));
    RECT all{0, 0, shown.width, shown.height};
    FillRect(c.dc, &all, brush.get());
    DrawIconEx(c.dc, 0, 0, LoadIconW(nullptr, cand.id), shown.width, shown.height, 0, nullptr,
               DI_NORMAL);
    const long long d = Distance(c.Read(), shown);
    // On a tie the earlier candidate stays. The nearest icon wins however far off it is, so the
    // caller has to judge the match by the distance.
    if (d < bestDistance) {
      bestDistance = d;
      best = cand.name;
    }
  }
  if (distance) *distance = bestDistance;
  return best;
}

}  // namespace uidriver
