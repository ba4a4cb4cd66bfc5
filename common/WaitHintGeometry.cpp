#include "common/WaitHintGeometry.h"

namespace autoreg {

Rect WaitHintRect(bool centred, Size primaryScreen, Size primaryWorkArea) {
  int left, top;
  if (centred) {
    // Integer division truncating toward zero, as C++ does.
    left = primaryScreen.width / 2 - kWaitHintWidth / 2;
    top = primaryScreen.height / 2 - kWaitHintHeight / 2;
  } else {
    left = primaryWorkArea.width - kWaitHintWidth;
    top = primaryWorkArea.height - kWaitHintHeight;
  }
  return Rect{left, top, left + kWaitHintWidth, top + kWaitHintHeight};
}

Rect HintWindowBounds(const Rect& asked, const Rect& desktop) {
  const int width = asked.Width();
  const int height = asked.Height() + kWaitHintExtraHeight;
  int left = asked.left;
  int top = asked.top;
  // The desktop's width and height, as the hint window compares them, not its right/bottom.
  if (top + height > desktop.Height()) top = desktop.Height() - height;
  if (left + width > desktop.Width()) left = desktop.Width() - width;
  if (left < desktop.left) left = desktop.left;
  return Rect{left, top, left + width, top + height};
}

}  // namespace autoreg
