#include "app/AppSettings.h"

#include "common/winutil.h"

namespace autoreg {
namespace {

Settings& Current() {
  static Settings settings;
  return settings;
}

}  // namespace

std::string ExecutableDirectory() {
  const std::string path = ExecutablePath();
  return path.substr(0, path.find_last_of("\\/") + 1);
}

void LoadAppSettingsFrom(const std::string& path) {
  Settings s = LoadSettingsFile(path);
  // Our own local file, opened through the shell like any address: it works out of the box,
  // where a placeholder web address would lead nowhere.
  if (s.helpUrl.empty()) s.helpUrl = ExecutableDirectory() + kHelpGuideFileName;
  Current() = s;
}

void LoadAppSettings() { LoadAppSettingsFrom(ExecutableDirectory() + "autoreg.ini"); }

const Settings& AppSettings() { return Current(); }

}  // namespace autoreg
