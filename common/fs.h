// File-system facts the portable modules need. Paths are UTF-8 in Windows form; where there
// is no Windows, backslashes are read as slashes so that the same paths work in native tests.
#pragma once

#include <string>

namespace autoreg {

// True when path names an existing directory.
bool DirectoryExists(const std::string& path);

// The path as the host's file API wants it (identity on Windows, "\" -> "/" elsewhere).
std::string HostPath(const std::string& path);

}  // namespace autoreg
