// The program's cursor: one shape for the whole program. While it is anything but Default,
// every window of the program shows it instead of its own. Portable: the window layer installs
// OnChange to make the change visible (ui/screen_cursor.h); elsewhere the value is all. One
// per process, made by the program's entry before anything that sets it and freed after.
#pragma once

#include <functional>

namespace autoreg {

enum class CursorShape {
  Default,        // each window shows its own
  Wait,           // the hourglass: the program takes no input
  WaitWithArrow,  // the arrow with the hourglass: waiting on the database
  Hand,           // a link's pointing hand (a window's own, never the whole program's)
};

class ProgramCursor {
 public:
  ProgramCursor() = default;
  ProgramCursor(const ProgramCursor&) = delete;
  ProgramCursor& operator=(const ProgramCursor&) = delete;

  CursorShape Shape() const { return shape_; }
  // Setting the shape it already has does nothing.
  void Set(CursorShape shape);
  std::function<void(CursorShape)> OnChange;

 private:
  CursorShape shape_ = CursorShape::Default;
};

}  // namespace autoreg
