#include "app/AppSettings.h"

#include <windows.h>

#include <cctype>

#include "common/winutil.h"

namespace autoreg {
namespace {

Settings& Current() {
  static Settings settings;
  return settings;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(const std::string& address) {
  for (const char* scheme : {"http://", "https://"}) {
    const size_t n = std::char_traits<char>::length(scheme);
    if (StartsWithNoCase(address, scheme) && address.size() > n) return true;
  }
  return false;
}

std::string ExecutableDirectory() {
  const std::string path = ExecutablePath();
  return path.substr(0, path.find_last_of("\\/") + 1);
}

void LoadAppSettingsFrom(const std::string& path) {
  Settings s = LoadSettingsFile(path);
  if (!IsWebAddress(s.helpUrl)) s.helpUrl = kDefaultHelpUrl;
  Current() = s;
}

void LoadAppSettings() { LoadAppSettingsFrom(ExecutableDirectory() + "autoreg.ini"); }

const Settings& AppSettings() { return Current(); }

}  // namespace autoreg
