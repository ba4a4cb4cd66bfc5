#include "ui/program_cursor.h"

namespace autoreg {

void ProgramCursor::Set(CursorShape shape) {
  if (shape == shape_) return;
  shape_ = shape;
  if (OnChange) OnChange(shape);
}

}  // namespace autoreg
