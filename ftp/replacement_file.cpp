#include "ftp/replacement_file.h"

#include "common/fs.h"
#include "common/text.h"

namespace autoreg {
namespace {

// A temporary is "<destination's name>.<kRandomDigits hex digits>.download".
constexpr const char* kSuffix = ".download";
constexpr size_t kRandomDigits = 16;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool TReplacementFile::IsTemporaryOf(const std::string& entryName,
                                     const std::string& destinationName) {
  const std::string suffix = kSuffix;
  const size_t start = destinationName.size() + 1;  // after "<name>."
  if (entryName.size() != start + kRandomDigits + suffix.size() ||
      !StartsWithIgnoringAsciiCase(entryName, destinationName + ".") ||
      !EqualsIgnoringAsciiCase(entryName.substr(start + kRandomDigits), suffix))
    return false;
  for (size_t i = start; i < start + kRandomDigits; ++i)
    if (!IsHexDigit(entryName[i])) return false;
  return true;
}

std::string TReplacementFile::NewTemporaryName(const std::string& destination) {
  static const char kHex[] = "0123456789abcdef";
  uint64_t value = SystemRandom64();
  std::string hex(kRandomDigits, '0');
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
