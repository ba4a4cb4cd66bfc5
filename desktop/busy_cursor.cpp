#include "desktop/busy_cursor.h"

#include "ui/program_cursor.h"

namespace autoreg {

void BusyCursor::BeginWait() {
  cursor_.Set(CursorShape::Wait);
  ++waitCount_;
}

void BusyCursor::EndWait() {
  --waitCount_;
  if (waitCount_ <= 0) cursor_.Set(CursorShape::Default);
}

}  // namespace autoreg
