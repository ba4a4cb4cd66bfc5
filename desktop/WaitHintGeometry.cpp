#include "desktop/WaitHintGeometry.h"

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

}  // namespace autoreg
