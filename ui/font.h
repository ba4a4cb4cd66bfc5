// The face of the tool's own windows and of the busy banner, and the GDI font made from it
// for the DPI of the window that shows it.
#pragma once

#include <windows.h>

namespace autoreg {

inline constexpr const char* kSongTi = "宋体";

// A character height (not cell height) in pixels at 96 dpi, made for dpi. The caller owns it.
HFONT MakeSongTiFont(int height, int dpi, bool bold = false, bool underline = false);

}  // namespace autoreg
