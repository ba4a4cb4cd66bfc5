#include "app/update/settings_source.h"

namespace autoreg {

ToolOptions ChooseToolOptions(const Settings& besideFile, const std::string& besidePath,
                              const std::optional<std::string_view>& embedded,
                              const std::string& helpGuide) {
  if (besideFile.fileFound || !embedded) return ToolOptionsFrom(besideFile, besidePath, helpGuide);
  Settings built = ParseSettings(*embedded);
  // Bytes the linker put in the file always "exist": what they lack (a host) is the provider's
  // mistake, said by the run as for a file.
  built.fileFound = true;
  ToolOptions options = ToolOptionsFrom(built, kEmbeddedSettingsName, helpGuide);
  options.embedded = true;
  return options;
}

}  // namespace autoreg
