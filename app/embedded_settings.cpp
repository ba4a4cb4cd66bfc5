#include "app/embedded_settings.h"

#include <windows.h>

#include "app/update/settings_file.h"

namespace autoreg {

std::optional<std::string_view> EmbeddedSettingsBytes() {
  HRSRC found = FindResourceW(nullptr, L"AUTOREG_SETTINGS", RT_RCDATA);
  if (!found) return {};
  const DWORD size = SizeofResource(nullptr, found);
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  // The packaging refuses a larger file; a resource that claims more is not ours to parse.
  if (!bytes || size > kMaxSettingsFileSize) return {};
  return std::string_view(static_cast<const char*>(bytes), size);
}

}  // namespace autoreg
