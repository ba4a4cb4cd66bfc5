// What the invoicing-system tests need of the machine: the App Paths entry of kp.exe (the real
// registry, 32-bit view, under Wine; the in-process store natively), directories, and the prepared
// installations (make_installations.sh) in the directory AUTOREG_KP_TABLES names.
#pragma once

#include <cstdint>
#include <string>

namespace kptest {

inline constexpr const char* kAppPathsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kp.exe";

// Sets value "path" of the App Paths entry (creating the key) with a type and data: for
// string types the UTF-8 text (may hold a NUL), for REG_DWORD the number, for any other type
// the bytes of text as they are.
void SetAppPath(uint32_t type, const std::string& text, uint32_t number = 0);
// Creates the App Paths key with no "path" value.
void CreateAppPathsKeyOnly();
// Removes the App Paths entry (both registry views on Windows).
void RemoveAppPaths();
bool AppPathsKeyExists();
// The value's type and data as stored now (UTF-8 for strings, the decimal number for
// REG_DWORD, raw bytes otherwise), or false when there is none.
bool ReadAppPathRaw(uint32_t* type, std::string* text);

#ifdef _WIN32
// Sets value "path" of HKLM\key in one registry view (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
void SetValueInView(const std::string& key, unsigned long view, const std::string& text);
void RemoveFromBothViews(const std::string& key);
#endif

// A Windows-form path to the prepared installation or directory `name`.
std::string Prepared(const std::string& name);
// A fresh, empty directory (Windows form), removed at exit.
std::string FreshDir();
void MakeDirs(const std::string& path);
bool IsDir(const std::string& path);
void CopyTableFile(const std::string& from, const std::string& to);
// Whether this process still has the file open: a reader that forgot to close would keep the
// invoicing system's table busy.
bool HeldOpen(const std::string& path);

}  // namespace kptest
