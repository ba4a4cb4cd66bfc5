// Small Win32 facts several modules need. Windows only.
#pragma once

#ifndef _WIN32
#error "winutil.h is for Windows code"
#endif

#include <string>

namespace autoreg {

// The system's own text for a Win32 error code, without the line break it ends with; "" when
// the system has no text for it.
std::string SystemErrorText(unsigned long code);

// The full path of the running executable.
std::string ExecutablePath();

}  // namespace autoreg
