// Hands an address to the Windows shell to open with the system's default action.
#pragma once

#include <windows.h>

#include <string>

namespace autoreg {

// No verb, no parameters, no working directory, SW_SHOWNORMAL. The tool runs elevated, so
// the address is handed to the desktop's own shell, which opens it as the signed-in user.
// False where that shell cannot be asked (another shell, or none): the tool never opens it
// itself, as that would start the browser as administrator. Whether the shell could open the
// address is not looked at. COM must be up on the calling thread.
bool ShellOpen(const std::string& target);

}  // namespace autoreg
