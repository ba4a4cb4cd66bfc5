// Local files for the downloader's tests, through std::filesystem so that paths with Chinese
// characters work the same under Windows (wide API) and natively. Paths are the tool's own:
// UTF-8, parts joined with "\", which the native build reads as "/".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace autoreg::testing {

std::filesystem::path FsPath(const std::string& path);

// A fresh directory below the system's temporary directory, removed again at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& name);
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

void WriteLocal(const std::string& path, const std::string& content);
std::optional<std::string> ReadLocal(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> ListDir(const std::string& path);

}  // namespace autoreg::testing
