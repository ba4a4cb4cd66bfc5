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

ReplacementFolder::ReplacementFolder(const std::string& destination)
    : destination_(destination),
      dir_(DirectoryPart(destination)),
      name_(FileNamePart(destination)) {
  Open();
}

ReplacementFolder::~ReplacementFolder() = default;

std::function<void(ReplacementFolder::Moment)>& ReplacementFolder::TestHook() {
  static std::function<void(Moment)> hook;
  return hook;
}

void ReplacementFolder::RunHook(Moment moment) {
  if (TestHook()) TestHook()(moment);
}

bool ReplacementFolder::IsTemporaryOf(const std::string& entryName,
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

std::string ReplacementFolder::NewTemporaryName() const {
  static const char kHex[] = "0123456789abcdef";
  uint64_t value = SystemRandom64();
  std::string hex(kRandomDigits, '0');
  for (char& c : hex) {
    c = kHex[value & 15];
    value >>= 4;
  }
  return name_ + "." + hex + kSuffix;
}

void ReplacementFolder::RemoveLeftovers() {
  if (!handle_) return;
  std::vector<std::string> leftovers;
  for (const std::string& entry : ListFiles())
    if (IsTemporaryOf(entry, name_)) leftovers.push_back(entry);
  if (leftovers.empty()) return;
  RunHook(Moment::LeftoversListed);
  CheckStillInPlace();
  for (const std::string& entry : leftovers) RemoveEntry(entry);
}

}  // namespace autoreg
