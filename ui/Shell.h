// Hands an address to the Windows shell to open with the system's default action.
#pragma once

#include <windows.h>

#include <string>

namespace autoreg {

// No verb, no parameters, no working directory, SW_SHOWNORMAL; the shell's answer is not
// looked at (an address that cannot be opened is not reported). The tool runs elevated, so
// the address is handed to the desktop's own shell, which opens it as the signed-in user;
// only where that shell cannot be asked does the tool open it itself. COM must be up on the
// calling thread.
void ShellOpen(HWND parent, const std::string& target);

}  // namespace autoreg
