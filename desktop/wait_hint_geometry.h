// Where the busy banner goes. Kept apart from the window so that the arithmetic can be
// checked against known screens without one.
#pragma once

#include "ui/geometry.h"

namespace autoreg {

inline constexpr int kWaitHintWidth = 500;
inline constexpr int kWaitHintHeight = 30;

// The rectangle asked for: centred 250 left of and 15 above the primary screen's centre, or
// in the corner given by the primary work area's width and height (not its right and bottom).
// banner is the size in screen pixels: the one above at 96 DPI, scaled with the screen's DPI
// (half of it left of and above the centre).
Rect WaitHintRect(bool centred, Size primaryScreen, Size primaryWorkArea,
                  Size banner = Size{kWaitHintWidth, kWaitHintHeight});

}  // namespace autoreg
