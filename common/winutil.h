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

// The tool runs elevated from a folder the user chose, so no DLL is ever taken from there or
// from the current directory: from here on, libraries load from the system folder only.
// Called first thing at start-up; on a Windows 7 without the update that brought
// SetDefaultDllDirectories, the current directory is at least taken out of the search.
void RestrictDllSearchToSystem();

// A DLL that is not among Windows' KnownDLLs, loaded by its full path in the system folder,
// never from beside the executable. Null when it cannot be loaded (GetLastError says why).
void* LoadSystemLibrary(const wchar_t* fileName);

// CreateFileW as every open of the tool makes it: should the path lead to a named pipe
// (through a junction or an object-manager link a user planted), the server at its other end
// may only identify this elevated process, never act as it.
void* OpenFileAsIdentifyOnly(const std::wstring& path, unsigned long access, unsigned long share,
                             unsigned long disposition, unsigned long flags);

}  // namespace autoreg
