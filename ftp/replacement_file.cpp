#include "ftp/replacement_file.h"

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
  static const char kHex[] = "0123456789abcdef";
  uint64_t value = SystemRandom64();
  std::string hex(16, '0');
  for (char& c : hex) {
    c = kHex[value & 15];
    value >>= 4;
  }
  return destination + "." + hex + kSuffix;
}

void TReplacementFile::RemoveLeftovers(const std::string& destination) {
  const std::string name = FileNamePart(destination);
  const std::string dir = DirectoryPart(destination);
  for (const std::string& entry : NonDirectoryEntries(dir))
    if (IsTemporaryOf(entry, name)) RemoveFile(dir + entry);
}

}  // namespace autoreg
