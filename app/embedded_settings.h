// The provider's settings that scripts/package.sh --settings built into the executable (an
// RCDATA resource named AUTOREG_SETTINGS), so that one signed file carries them. Windows only.
#pragma once

#include <optional>
#include <string_view>

namespace autoreg {

// The resource's bytes, which live as long as the process; nothing when the executable was
// built without them.
std::optional<std::string_view> EmbeddedSettingsBytes();

}  // namespace autoreg
