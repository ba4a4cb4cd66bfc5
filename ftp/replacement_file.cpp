#include "ftp/replacement_file.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "common/fs.h"
#include "common/text.h"

namespace autoreg {
namespace {

constexpr const char* kSuffix = ".download";

}  // namespace

bool TReplacementFile::IsTemporaryOf(const std::string& entryName,
                                     const std::string& destinationName) {
  // "<name>.<random>.download", and "<name>.download" as earlier versions named it.
  const std::string suffix = kSuffix;
  return entryName.size() > destinationName.size() + suffix.size() - 1 &&
         StartsWithIgnoringAsciiCase(entryName, destinationName + ".") &&
         EqualsIgnoringAsciiCase(entryName.substr(entryName.size() - suffix.size()), suffix);
}

std::string TReplacementFile::NewTemporaryName(const std::string& destination) {
  static std::random_device device;
  std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device());
  static const char kHex[] = "0123456789abcdef";
  uint64_t value = random();
  std::string hex(16, '0');
  for (char& c : hex) {
    c = kHex[value & 15];
    value >>= 4;
  }
  return destination + "." + hex + kSuffix;
}

void TReplacementFile::RemoveLeftovers(const std::string& destination) {
  namespace fs = std::filesystem;
  const size_t cut = destination.find_last_of("\\:");
  const std::string name = cut == std::string::npos ? destination : destination.substr(cut + 1);
  const std::string dir = cut == std::string::npos ? "." : destination.substr(0, cut + 1);
  std::error_code ec;
  fs::directory_iterator it(fs::u8path(HostPath(dir)), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string entry = it->path().filename().u8string();
    if (!IsTemporaryOf(entry, name)) continue;
    std::error_code statusError;
    if (fs::is_directory(it->symlink_status(statusError)) || statusError) continue;
    RemoveFile(destination.substr(0, destination.size() - name.size()) + entry);
  }
}

}  // namespace autoreg
