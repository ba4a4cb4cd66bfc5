// The busy banner: a pop-up near the middle of the screen with a one-line waiting text, shown
// while the update blocks the window. One window class ("TWndHint") with one window
// procedure; what it draws with lives on the window itself. Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "desktop/wait_hint_geometry.h"

namespace autoreg {

class ApplicationWindow;

// Shows the banner (made on demand, owned by app's window; an existing one is reused) with
// text, centred on the primary screen or in the corner of its work area, and the hourglass
// (app's program cursor).
// Messages already waiting are dispatched first, through app's loop, and the banner is
// painted before this returns, because the caller is about to block the thread.
//
// Bold blue 9-point "宋体" on the highlighted-text colour, drawn 10 pixels in from the left
// and the top, wrapped between words and clipped to the window; a one-pixel raised edge, a
// shadow, no task-bar button; mouse clicks go through to the window beneath, and it never
// takes activation or the focus. At a new DPI it is sized and placed again as when shown.
void ShowWaitHint(ApplicationWindow& app, const std::string& text, bool centred);

// The default cursor (app's program cursor), whatever the busy count; the banner, if any,
// destroyed.
void HideWaitHint(ApplicationWindow& app);

// The banner's window on this thread, or null.
HWND FindWaitHint();

}  // namespace autoreg
