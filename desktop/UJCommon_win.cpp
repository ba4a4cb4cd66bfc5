// The window-bound half of UJCommon.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "desktop/UJCommon.h"
#include "common/wide.h"
#include "common/winutil.h"

namespace autoreg {

std::string GetVersionTranslation(const void* versionBlock) {
  void* data = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(versionBlock, L"\\VarFileInfo\\Translation", &data, &len) || !data || len < 4) return {};
  // The language sits in the low word and the code page in the high word, so the low word is
  // printed first, as string table names have it: 0x03A80804 gives "080403A8".
  const DWORD entry = *static_cast<const DWORD*>(data);
  // Eight hex digits and the closing NUL.
  char text[9];
  std::snprintf(text, sizeof text, "%04X%04X", static_cast<unsigned>(LOWORD(entry)),
                static_cast<unsigned>(HIWORD(entry)));
  return text;
}

std::string GetFileVersionStringOf(const std::string& path) {
  const std::wstring wpath = Widen(path);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(wpath.c_str(), &handle);
  if (size == 0) return {};
  std::vector<unsigned char> block(size, 0);
  GetFileVersionInfoW(wpath.c_str(), 0, size, block.data());  // outcome not needed: a failed load queries empty
  const std::string translation = GetVersionTranslation(block.data());
  const std::wstring query = L"\\StringFileInfo\\" + Widen(translation) + L"\\FileVersion";
  void* data = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), query.c_str(), &data, &len) || !data) return {};
  // data points into block, which is freed on return, so the text is copied out here; the copy
  // ends at the first NUL, whatever len says.
  return Narrow(std::wstring(static_cast<const wchar_t*>(data)));
}

std::string GetFileVersionString() { return GetFileVersionStringOf(ExecutablePath()); }

}  // namespace autoreg
