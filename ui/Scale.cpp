#include "ui/Scale.h"

#include <windows.h>

#include "common/scoped.h"

namespace autoreg {

int ScreenPixelsPerInch() {
  static const int dpi = [] {
    ScreenDC dc;
    const int v = dc.get() ? GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
    return v > 0 ? v : 96;
  }();
  return dpi;
}

int Scaled(int designPixels) { return MulDiv(designPixels, ScreenPixelsPerInch(), 96); }

}  // namespace autoreg
