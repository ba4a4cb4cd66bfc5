#include "ui/scale.h"

#include "common/scoped.h"

namespace autoreg {
namespace {

// user32 is a KnownDLL, already mapped; the per-window DPI calls are looked up by name, since
// the program also runs on Windows 7, which does not have them.
template <typename Fn>
Fn User32Call(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

int ScreenPixelsPerInch() {
  static const int dpi = [] {
    ScreenDC dc;
    const int v = dc.get() ? GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
    return v > 0 ? v : 96;
  }();
  return dpi;
}

int ScaleToDpi(int designPixels, int dpi) { return MulDiv(designPixels, dpi, 96); }

int UnscaleFromDpi(int pixels, int dpi) { return MulDiv(pixels, 96, dpi); }

int Scaled(int designPixels) { return ScaleToDpi(designPixels, ScreenPixelsPerInch()); }

int WindowPixelsPerInch(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = User32Call<GetDpiForWindowFn>("GetDpiForWindow");
  const UINT dpi = getDpi && window ? getDpi(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : ScreenPixelsPerInch();
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = User32Call<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  if (!adjust || !adjust(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

}  // namespace autoreg
