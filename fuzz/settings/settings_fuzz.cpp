// libFuzzer target: any bytes as the settings file. The parser must not crash, and what it
// gives must be what a settings file can give: one-line values without a NUL (a file with one
// in a value is refused, with the defaults), a user name, a help address only when it is a
// web address. Two ways of saving the same text must read the same: with
// or without a UTF-8 BOM, and as little- or big-endian UTF-16.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/update/settings_file.h"

using autoreg::Settings;

namespace {

bool SameSettings(const Settings& a, const Settings& b) {
  return a.fileFound == b.fileFound && a.refusal == b.refusal && a.ftpHost == b.ftpHost &&
         a.ftpUser == b.ftpUser && a.ftpPassword == b.ftpPassword && a.ftpMode == b.ftpMode &&
         a.helpUrl == b.helpUrl;
}

bool OneLine(const std::string& value) { return value.find_first_of("\r\n") == std::string::npos; }

void Check(const Settings& s) {
  if (!s.fileFound || s.ftpUser.empty()) abort();
  // The one refusal of the parser: a value holding a NUL, which gives the defaults only.
  if (!s.refusal.empty()) {
    if (s.refusal.rfind("设置文件中 [", 0) != 0 || !s.ftpHost.empty() ||
        s.ftpUser != autoreg::kDefaultFtpUser || !s.ftpPassword.empty() || !s.ftpMode.empty() ||
        !s.helpUrl.empty())
      abort();
    return;
  }
  for (const std::string* v : {&s.ftpHost, &s.ftpUser, &s.ftpPassword, &s.ftpMode, &s.helpUrl})
    if (!OneLine(*v) || v->find('\0') != std::string::npos) abort();
  if (!s.helpUrl.empty() && !autoreg::IsWebAddress(s.helpUrl)) abort();
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Settings plain = autoreg::ParseSettings(bytes);
  Check(plain);
  autoreg::IsWebAddress(bytes);

  // Unless the bytes already start with a byte-order mark, a UTF-8 one changes nothing.
  if (!StartsWith(bytes, "\xEF\xBB\xBF") && !StartsWith(bytes, "\xFF\xFE") &&
      !StartsWith(bytes, "\xFE\xFF")) {
    const std::string withBom = "\xEF\xBB\xBF" + std::string(bytes);
    if (!SameSettings(autoreg::ParseSettings(withBom), plain)) abort();
  }

  // The same code units saved in either byte order (an odd last byte stays as it is: it is
  // half a unit either way).
  std::string little = "\xFF\xFE", big = "\xFE\xFF";
  for (size_t i = 0; i < size; i += 2) {
    if (i + 1 == size) {
      little += bytes[i];
      big += bytes[i];
      break;
    }
    little += bytes.substr(i, 2);
    big += bytes[i + 1];
    big += bytes[i];
  }
  const Settings fromLittle = autoreg::ParseSettings(little);
  Check(fromLittle);
  if (!SameSettings(fromLittle, autoreg::ParseSettings(big))) abort();
  return 0;
}
