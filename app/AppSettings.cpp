#include "app/AppSettings.h"

#include "app/embedded_settings.h"
#include "app/update/settings_source.h"
#include "common/winutil.h"

namespace autoreg {
namespace {

std::string HelpGuide() { return ExecutableDirectory() + kHelpGuideFileName; }

ToolOptions& Current() {
  static ToolOptions options = ToolOptionsFrom(Settings{}, "", HelpGuide());
  return options;
}

}  // namespace

std::string ExecutableDirectory() {
  const std::string path = ExecutablePath();
  // Without a separator, find_last_of gives npos and npos + 1 wraps to 0, so the result is empty.
  return path.substr(0, path.find_last_of("\\/") + 1);
}

void LoadAppSettingsFrom(const std::string& path) {
  Current() = ReadToolOptions(path, HelpGuide());
}

void LoadAppSettings() {
  const std::string beside = ExecutableDirectory() + "autoreg.ini";
  Current() =
      ChooseToolOptions(LoadSettingsFile(beside), beside, EmbeddedSettingsBytes(), HelpGuide());
}

const ToolOptions& AppSettings() { return Current(); }

}  // namespace autoreg
