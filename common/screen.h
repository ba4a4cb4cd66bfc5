// The application-wide screen cursor: one value for the whole program. While it is anything
// but crDefault, every window of the program shows it instead of its own. Portable: the
// window layer installs OnChange to make the change visible; elsewhere the value is all.
#pragma once

#include <functional>

namespace autoreg {

enum CursorShape : int {
  crDefault = 0,
  crArrow = -2,
  crHourGlass = -11,
  crSQLWait = -17,
  crHandPoint = -21,
};

class ProgramCursor {
 public:
  CursorShape Cursor() const { return cursor_; }
  // Setting the value it already has does nothing.
  void SetCursor(CursorShape cursor);
  std::function<void(CursorShape)> OnChange;

 private:
  CursorShape cursor_ = crDefault;
};

ProgramCursor& Screen();

}  // namespace autoreg
