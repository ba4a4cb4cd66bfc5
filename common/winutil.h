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

// Whether this Windows can keep every DLL load to the system folder: SetDefaultDllDirectories,
// which Windows 7 has only with the update KB2533623. Without it the fallback above still
// searches the executable's own folder first, also for the DLLs that secur32 and crypt32 load
// in turn, so TLS is refused there.
bool SafeDllSearchAvailable();
// For tests: from here on, answer as a Windows without that update would (or as this one).
void PretendSafeDllSearchMissing(bool missing);

// A DLL that is not among Windows' KnownDLLs, loaded by its full path in the system folder,
// never from beside the executable. Null when it cannot be loaded (GetLastError says why).
void* LoadSystemLibrary(const wchar_t* fileName);

// CreateFileW as every open of the tool makes it: should the path lead to a named pipe
// (through a junction or an object-manager link a user planted), the server at its other end
// may only identify this elevated process, never act as it.
void* OpenFileAsIdentifyOnly(const std::wstring& path, unsigned long access, unsigned long share,
                             unsigned long disposition, unsigned long flags);

// An entry of the open directory dir, opened relative to that handle as NtCreateFile does with
// a root directory: nothing above dir is looked up again, and name is one entry's name.
// disposition is FILE_OPEN or FILE_CREATE, options NtCreateFile's (FILE_OPEN_REPARSE_POINT to
// open a link itself). Identification-only, as OpenFileAsIdentifyOnly. INVALID_HANDLE_VALUE
// when it fails, with GetLastError saying why.
void* OpenInDirectoryAsIdentifyOnly(void* dir, const std::wstring& name, unsigned long access,
                                    unsigned long share, unsigned long disposition,
                                    unsigned long options);

// Renames the open file to name inside the open directory dir, replacing what is there under
// that name (a link itself, never what it points to). The file must be open with DELETE
// access. False when it fails, with GetLastError saying why.
bool RenameIntoDirectory(void* file, void* dir, const std::wstring& name);

// The final path of an open file or directory ("\\?\C:\..."), every link and junction on the
// way resolved; "" when the system cannot tell.
std::wstring FinalPathOf(void* handle);

}  // namespace autoreg
