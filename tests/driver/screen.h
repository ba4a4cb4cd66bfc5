// What the screen shows: pixels read back from the display, and the system icons drawn the
// same way for comparison (icon handles do not cross processes, pictures do).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uidriver {

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, rows top first
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

Pixels CaptureScreen(const RECT& r);

// Which standard message-box icon ("error", "question", "warning", "information") the
// screen shows in rect, and how far the best match is from it (0 = identical).
std::string ClassifyIcon(const RECT& rect, long long* distance);

}  // namespace uidriver
