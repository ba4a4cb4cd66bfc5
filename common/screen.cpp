/*
 * Keeps the program's one cursor value and calls OnChange only when it changes.
 */
#include "common/screen.h"

namespace autoreg {

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (OnChange) OnChange(cursor);
}

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

}  // namespace autoreg
