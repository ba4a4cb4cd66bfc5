// Screen rectangles and sizes in pixels, kept free of Win32 so that placement arithmetic can
// be checked against known screens without a window.
#pragma once

namespace autoreg {

struct Rect {
  int left, top, right, bottom;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct Size {
  int width, height;
};

}  // namespace autoreg
