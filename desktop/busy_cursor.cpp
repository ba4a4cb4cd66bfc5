/*
 * Switches the screen cursor by a running count: after two BeginWait calls the first EndWait
 * leaves 1 and the hourglass, the second restores the default.
 */
#include "desktop/busy_cursor.h"

#include "common/screen.h"

namespace autoreg {

BusyCursor* AppBusyCursor = nullptr;

void BusyCursor::BeginWait() {
  Screen().SetCursor(crHourGlass);
  ++waitCount_;
}

void BusyCursor::EndWait() {
  --waitCount_;
  if (waitCount_ <= 0) Screen().SetCursor(crDefault);
}

void BusyCursor_Initialize() {
  if (!AppBusyCursor) AppBusyCursor = new BusyCursor();
}

void BusyCursor_Finalize() {
  delete AppBusyCursor;
  AppBusyCursor = nullptr;
}

}  // namespace autoreg
