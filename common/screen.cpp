#include "common/screen.h"

namespace autoreg {

void ProgramCursor::SetCursor(CursorShape cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (OnChange) OnChange(cursor);
}

ProgramCursor& Screen() {
  static ProgramCursor screen;
  return screen;
}

}  // namespace autoreg
