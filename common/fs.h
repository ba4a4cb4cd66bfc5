// File-system facts the portable modules need. Paths are UTF-8 in Windows form; where there
// is no Windows, backslashes are read as slashes so that the same paths work in native tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace autoreg {

// True when path names an existing directory.
bool DirectoryExists(const std::string& path);

// The names of the entries in dir that are not directories (files, and links of any kind,
// which are never followed). An unreadable or missing dir gives none.
std::vector<std::string> NonDirectoryEntries(const std::string& dir);

// 64 bits from the system's random source, for names nobody can guess ahead.
uint64_t SystemRandom64();

// The path as the host's file API wants it (identity on Windows, "\" -> "/" elsewhere).
std::string HostPath(const std::string& path);

}  // namespace autoreg
