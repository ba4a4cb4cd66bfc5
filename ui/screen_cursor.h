// Makes the program's cursor visible: while it is not Default, every window of the program
// shows it instead of its own, and a change shows at once under the pointer (the caller is
// usually about to block the thread, so no later message would do it).
#pragma once

#include <windows.h>

#include "ui/program_cursor.h"

namespace autoreg {

// The system cursor for a shape; Default gives the arrow.
HCURSOR CursorHandle(CursorShape cursor);

// For WM_SETCURSOR: when the program's cursor is not Default, shows it and returns true.
bool ShowProgramCursor(const ProgramCursor& cursor);

// Hooks cursor.OnChange; Uninstall removes the hook.
void InstallProgramCursor(ProgramCursor& cursor);
void UninstallProgramCursor(ProgramCursor& cursor);

}  // namespace autoreg
