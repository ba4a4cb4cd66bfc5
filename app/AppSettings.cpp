#include "app/AppSettings.h"

#include "common/winutil.h"

namespace autoreg {
namespace {

// Our own local file, opened through the shell like any address: it works out of the box,
// where a placeholder web address would lead nowhere.
Settings WithHelpGuide(Settings s) {
  if (s.helpUrl.empty()) s.helpUrl = ExecutableDirectory() + kHelpGuideFileName;
  return s;
}

// Until a file is read, the defaults, with the guide behind the help link.
Settings& Current() {
  static Settings settings = WithHelpGuide(Settings{});
  return settings;
}

}  // namespace

std::string ExecutableDirectory() {
  const std::string path = ExecutablePath();
  return path.substr(0, path.find_last_of("\\/") + 1);
}

void LoadAppSettingsFrom(const std::string& path) {
  Current() = WithHelpGuide(LoadSettingsFile(path));
}

void LoadAppSettings() { LoadAppSettingsFrom(ExecutableDirectory() + "autoreg.ini"); }

const Settings& AppSettings() { return Current(); }

}  // namespace autoreg
