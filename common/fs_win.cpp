#include <windows.h>

#include "common/fs.h"
#include "common/wide.h"

namespace autoreg {

std::string HostPath(const std::string& path) { return path; }

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attr = GetFileAttributesW(Widen(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace autoreg
