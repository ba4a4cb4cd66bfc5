// The settings of this run, read once at start from autoreg.ini beside the executable. A
// missing file is not an error here: the update command reports what it lacks.
#pragma once

#include <string>

#include "common/settings.h"

namespace autoreg {

// Reads autoreg.ini from the executable's directory. Call once, before the window exists.
void LoadAppSettings();
// Reads the given file instead (tests).
void LoadAppSettingsFrom(const std::string& path);
const Settings& AppSettings();

// The directory of the running executable, with a trailing backslash.
std::string ExecutableDirectory();

// True for an http:// or https:// address. The help link hands its address to the shell,
// which would just as well start a program, so only web addresses are taken from the file.
bool IsWebAddress(const std::string& address);

}  // namespace autoreg
