#include "ui/hint_bounds.h"

namespace autoreg {

Rect HintWindowBounds(const Rect& asked, const Rect& desktop) {
  const int width = asked.Width();
  const int height = asked.Height() + kHintExtraHeight;
  int left = asked.left;
  int top = asked.top;
  // The desktop's width and height, as the hint window compares them, not its right/bottom.
  if (top + height > desktop.Height()) top = desktop.Height() - height;
  if (left + width > desktop.Width()) left = desktop.Width() - width;
  if (left < desktop.left) left = desktop.left;
  return Rect{left, top, left + width, top + height};
}

}  // namespace autoreg
