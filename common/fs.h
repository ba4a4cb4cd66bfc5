// File-system facts the portable modules need. Paths are UTF-8 in Windows form; where there
// is no Windows, backslashes are read as slashes so that the same paths work in native tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace autoreg {

// True when path names an existing directory.
bool DirectoryExists(const std::string& path);

// The names of the entries in dir that are not directories (files, and links of any kind,
// which are never followed). An unreadable or missing dir gives none.
std::vector<std::string> NonDirectoryEntries(const std::string& dir);

// 64 bits from the system's random source, for names nobody can guess ahead.
uint64_t SystemRandom64();

// What became of an append to a log file.
enum class LogAppend {
  Written,
  Refused,  // a link, a reparse point, a file with other names, or not a file on disk
  Failed,   // the system would not open, rename or write it
};

// Appends bytes to the log file at path, creating it if need be. The elevated tool writes
// it in a folder users may be able to change, so the file must be a plain file on disk with
// one name: never a link or reparse point, which could send the bytes elsewhere, nor a hard
// link to another file. Once the log holds rotateAt bytes or more, it is renamed to
// path + ".1" (replacing an older one) and a new log starts. Never throws.
LogAppend AppendToLogFile(const std::string& path, std::string_view bytes, uint64_t rotateAt);

// The path as the host's file API wants it (identity on Windows, "\" -> "/" elsewhere).
std::string HostPath(const std::string& path);

}  // namespace autoreg
