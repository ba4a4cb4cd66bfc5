// The version text of the window's caption and of the run's log: read from an executable's
// version block. Windows only.
#pragma once

#include <string>

namespace autoreg {

// The running executable's FileVersion string from the string table named by the first entry
// of its translation list; "" when any of that is missing.
std::string GetFileVersionString();
// The version block's first translation as 8 upper-case hex digits (language, code page),
// e.g. "080403A8"; "" when the block has no translation list.
std::string GetVersionTranslation(const void* versionBlock);
// The same for a given file (the executable for GetFileVersionString); tests use it.
std::string GetFileVersionStringOf(const std::string& path);

}  // namespace autoreg
