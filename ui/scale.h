// Positions and sizes are given at 96 dots per inch (design pixels). Each window turns them
// into screen pixels at the DPI it is shown at: the system's at start, and, since the tool is
// per-monitor aware, that of the monitor it is on, which changes when it moves to a monitor of
// another scale (WM_DPICHANGED).
#pragma once

#include <windows.h>

namespace autoreg {

// The system's DPI, which every window starts with.
int ScreenPixelsPerInch();
// design pixels at dpi, rounding halves away from zero; and back.
int ScaleToDpi(int designPixels, int dpi);
int UnscaleFromDpi(int pixels, int dpi);
// At the system's DPI.
int Scaled(int designPixels);

// The DPI Windows shows window at (Windows 10 1607 and later know one per window); elsewhere
// the system's.
int WindowPixelsPerInch(HWND window);
// AdjustWindowRectEx with the frame of a window at dpi, where Windows has the call (10 1607 and
// later); elsewhere the system's frame.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi);

}  // namespace autoreg
