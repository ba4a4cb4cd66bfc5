// Where the busy banner goes. Kept apart from the window so that the arithmetic can be
// checked against known screens without one.
#pragma once

namespace autoreg {

struct Rect {
  int left, top, right, bottom;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

inline constexpr int kWaitHintWidth = 500;
inline constexpr int kWaitHintHeight = 30;
// The hint window grows its rectangle by this much when it is shown.
inline constexpr int kWaitHintExtraHeight = 4;

struct Size {
  int width, height;
};

// The rectangle asked for: centred 250 left of and 15 above the primary screen's centre, or
// in the corner given by the primary work area's width and height (not its right and bottom).
Rect WaitHintRect(bool centred, Size primaryScreen, Size primaryWorkArea);

// The window's bounds once shown: 4 pixels taller, then moved into the virtual desktop (the box
// round all monitors) where it would cross its bottom or right edge, and finally not left of its
// left edge. The top is never raised to the desktop's top edge.
Rect HintWindowBounds(const Rect& asked, const Rect& virtualDesktop);

}  // namespace autoreg
