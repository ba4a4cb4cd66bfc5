// Makes the application-wide screen cursor visible: while it is not crDefault, every window
// of the program shows it instead of its own, and a change shows at once under the pointer
// (the caller is usually about to block the thread, so no later message would do it).
#pragma once

#include <windows.h>

#include "common/screen.h"

namespace autoreg {

// The system cursor for a cursor number; crDefault gives the arrow.
HCURSOR CursorHandle(CursorShape cursor);

// For WM_SETCURSOR: when the screen cursor is not crDefault, shows it and returns true.
bool ShowScreenCursor();

// Hooks Screen().OnChange; Uninstall removes the hook.
void InstallScreenCursor();
void UninstallScreenCursor();

}  // namespace autoreg
