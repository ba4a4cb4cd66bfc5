// Where this process's settings come from: autoreg.ini beside the executable when there is one,
// else the settings the provider built into the signed executable (scripts/package.sh
// --settings), else nowhere, and the run says the file is missing. The file wins so that a
// hotline can mend one PC's settings without a new signed build, and so that every
// installation that has always had the file beside the tool goes on as before.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/update/tool_options.h"

namespace autoreg {

// How the settings' origin is named in the log and in the check's list when they are the ones
// built into the executable.
inline constexpr const char* kEmbeddedSettingsName = "autoreg.exe 内嵌的设置";

// The options from the file beside the executable (besideFile, read as besidePath), or, when
// no such file exists, from the embedded bytes, when there are any. A file that exists but was
// refused (too large) still counts as the file: its refusal is what the user must read.
ToolOptions ChooseToolOptions(const Settings& besideFile, const std::string& besidePath,
                              const std::optional<std::string_view>& embedded,
                              const std::string& helpGuide);

}  // namespace autoreg
