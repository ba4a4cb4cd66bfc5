// The busy cursor: the hourglass while the update blocks the window, counted so that nested
// waits end together.
#pragma once

#include <cstdint>

namespace autoreg {

class ProgramCursor;

class BusyCursor {
 public:
  // cursor: the program's, which must outlive this.
  explicit BusyCursor(ProgramCursor& cursor) : cursor_(cursor) {}
  // Hourglass on; the count goes up by one.
  void BeginWait();
  // The count goes down by one; the default cursor comes back at zero or below. The count is
  // not held at zero.
  void EndWait();
  int32_t WaitCount() const { return waitCount_; }

 private:
  ProgramCursor& cursor_;
  int32_t waitCount_ = 0;
};

}  // namespace autoreg
