#include "app/app_settings.h"

#include "app/embedded_settings.h"
#include "app/update/settings_source.h"
#include "common/winutil.h"

namespace autoreg {
namespace {

std::string HelpGuide() { return ExecutableDirectory() + kHelpGuideFileName; }

}  // namespace

std::string ExecutableDirectory() {
  const std::string path = ExecutablePath();
  return path.substr(0, path.find_last_of("\\/") + 1);
}

ToolOptions ReadAppSettings(const std::string& path) { return ReadToolOptions(path, HelpGuide()); }

ToolOptions ReadAppSettings() {
  const std::string beside = ExecutableDirectory() + "autoreg.ini";
  return ChooseToolOptions(LoadSettingsFile(beside), beside, EmbeddedSettingsBytes(), HelpGuide());
}

}  // namespace autoreg
