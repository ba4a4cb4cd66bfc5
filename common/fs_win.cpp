#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include "common/fs.h"
#include "common/scoped.h"
#include "common/wide.h"

namespace autoreg {

std::string HostPath(const std::string& path) { return path; }

std::vector<std::string> NonDirectoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  std::wstring pattern = Widen(dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  FindHandle find(FindFirstFileW(pattern.c_str(), &found));
  if (!find) return names;
  do {
    // A directory junction or link is a directory here too: it is never removed through.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Narrow(found.cFileName));
  } while (FindNextFileW(find.get(), &found));
  return names;
}

uint64_t SystemRandom64() {
  // rand_s draws from the system's random source (RtlGenRandom), present on every Windows we
  // serve, without pulling in a crypto library.
  unsigned int hi = 0, lo = 0;
  rand_s(&hi);
  rand_s(&lo);
  return (static_cast<uint64_t>(hi) << 32) | lo;
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attr = GetFileAttributesW(Widen(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace autoreg
