#include <sys/stat.h>

#include "common/fs.h"

namespace autoreg {

std::string HostPath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(HostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace autoreg
