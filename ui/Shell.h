// Hands an address to the Windows shell to open with the system's default action.
#pragma once

#include <windows.h>

#include <string>

namespace autoreg {

// No verb, no parameters, no working directory, SW_SHOWNORMAL; the shell's answer is not
// looked at (an address that cannot be opened is not reported).
void ShellOpen(HWND parent, const std::string& target);

}  // namespace autoreg
