// Where a hint window lands once shown. Portable arithmetic, so that it is tested natively.
#pragma once

#include "ui/geometry.h"

namespace autoreg {

// A hint window grows the rectangle it is given by this much when it is shown.
inline constexpr int kHintExtraHeight = 4;

// The window's bounds once shown: kHintExtraHeight taller, then moved into the virtual desktop
// (the box round all monitors) where it would cross its bottom or right edge, and finally not
// left of its left edge. The top is never raised to the desktop's top edge.
Rect HintWindowBounds(const Rect& asked, const Rect& virtualDesktop);

}  // namespace autoreg
