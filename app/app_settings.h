// The options of this process, read once at start from autoreg.ini beside the executable (or
// the provider's settings built into it: settings_source.h), and handed by start-up to the
// runs it makes and to the window's help link. A missing or refused file is not an error
// here: a run reports what it lacks.
#pragma once

#include <string>

#include "app/update/tool_options.h"

namespace autoreg {

// The guide shipped beside the executable, which the help link opens when the settings file
// names no web address of its own.
inline constexpr const char* kHelpGuideFileName = "使用说明.html";

// Reads autoreg.ini from the executable's directory, or, without one, the settings built into
// the executable.
ToolOptions ReadAppSettings();
// Reads the given file instead (tests); without it, the defaults, with the guide behind the
// help link.
ToolOptions ReadAppSettings(const std::string& path);

// The directory of the running executable, with a trailing backslash.
std::string ExecutableDirectory();

}  // namespace autoreg
