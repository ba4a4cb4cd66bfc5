#include "local_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "common/fs.h"

namespace autoreg::testing {

namespace fs = std::filesystem;

fs::path FsPath(const std::string& path) { return fs::u8path(HostPath(path)); }

TempDir::TempDir(const std::string& name) {
  std::random_device rd;
  const std::string base = fs::temp_directory_path().u8string();
  path_ = base + (base.back() == '/' || base.back() == '\\' ? "" : "\\") + name + "-" +
          std::to_string(rd() % 1000000);
  fs::create_directories(FsPath(path_));
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(FsPath(path_), ec);
}

void WriteLocal(const std::string& path, const std::string& content) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::optional<std::string> ReadLocal(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(FsPath(path)))
    names.push_back(entry.path().filename().u8string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace autoreg::testing
