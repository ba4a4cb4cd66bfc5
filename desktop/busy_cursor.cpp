#include "desktop/busy_cursor.h"

#include "common/screen.h"

namespace autoreg {

void BusyCursor::BeginWait() {
  Screen().SetCursor(crHourGlass);
  ++waitCount_;
}

void BusyCursor::EndWait() {
  --waitCount_;
  if (waitCount_ <= 0) Screen().SetCursor(crDefault);
}

}  // namespace autoreg
