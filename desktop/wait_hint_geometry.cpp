#include "desktop/wait_hint_geometry.h"

namespace autoreg {

Rect WaitHintRect(bool centred, Size primaryScreen, Size primaryWorkArea, Size banner) {
  int left, top;
  if (centred) {
    // Integer division truncating toward zero, as C++ does.
    left = primaryScreen.width / 2 - banner.width / 2;
    top = primaryScreen.height / 2 - banner.height / 2;
  } else {
    left = primaryWorkArea.width - banner.width;
    top = primaryWorkArea.height - banner.height;
  }
  return Rect{left, top, left + banner.width, top + banner.height};
}

}  // namespace autoreg
