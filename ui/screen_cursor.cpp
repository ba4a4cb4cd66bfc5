#include "ui/screen_cursor.h"

namespace autoreg {
namespace {

// Lets the window under the pointer, if it is one of this thread's, choose its cursor again
// as if the mouse had moved.
void RefreshCursorUnderPointer() {
  POINT pt;
  if (!GetCursorPos(&pt)) return;
  HWND capture = GetCapture();
  HWND hwnd = capture ? capture : WindowFromPoint(pt);
  if (!hwnd || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) return;
  const LRESULT hit =
      capture ? HTCLIENT : SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
  SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(hit, WM_MOUSEMOVE));
}

}  // namespace

HCURSOR CursorHandle(CursorShape cursor) {
  const wchar_t* id = IDC_ARROW;
  switch (cursor) {
    case CursorShape::Wait:
      id = IDC_WAIT;
      break;
    // Waiting on the database: the pointer still works, so the arrow with the hourglass.
    case CursorShape::WaitWithArrow:
      id = IDC_APPSTARTING;
      break;
    case CursorShape::Hand:
      id = IDC_HAND;
      break;
    case CursorShape::Default:
      break;
  }
  return LoadCursorW(nullptr, id);
}

bool ShowProgramCursor(const ProgramCursor& cursor) {
  const CursorShape c = cursor.Shape();
  if (c == CursorShape::Default) return false;
  ::SetCursor(CursorHandle(c));
  return true;
}

void InstallProgramCursor(ProgramCursor& cursor) {
  cursor.OnChange = [](CursorShape) { RefreshCursorUnderPointer(); };
}

void UninstallProgramCursor(ProgramCursor& cursor) { cursor.OnChange = nullptr; }

}  // namespace autoreg
