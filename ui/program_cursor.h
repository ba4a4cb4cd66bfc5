// The program's cursor: one shape for the whole program. While it is anything but Default,
// every window of the program shows it instead of its own. Portable: the window layer installs
// OnChange to make the change visible (ui/screen_cursor.h); elsewhere the value is all.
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
  CursorShape Shape() const { return shape_; }
  // Setting the shape it already has does nothing.
  void Set(CursorShape shape);
  std::function<void(CursorShape)> OnChange;

 private:
  CursorShape shape_ = CursorShape::Default;
};

// The one program cursor, from program start to exit.
ProgramCursor& TheProgramCursor();

}  // namespace autoreg
