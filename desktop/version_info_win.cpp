// The version block, read through version.dll.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "common/scoped.h"
#include "common/wide.h"
#include "common/winutil.h"
#include "desktop/version_info.h"

namespace autoreg {
namespace {

// version.dll is no KnownDLL: imported, the loader would take a copy planted beside the
// executable, and run it elevated before our first line. So it is loaded from the system
// folder when the caption needs it, and nothing of it is linked.
class VersionApi {
 public:
  VersionApi() : dll_(static_cast<HMODULE>(LoadSystemLibrary(L"version.dll"))) {
    if (!dll_) return;
    GetSize = Find<GetSizeFn>("GetFileVersionInfoSizeW");
    GetInfo = Find<GetInfoFn>("GetFileVersionInfoW");
    Query = Find<QueryFn>("VerQueryValueW");
  }
  bool Usable() const { return GetSize && GetInfo && Query; }

  using GetSizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using GetInfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  GetSizeFn GetSize = nullptr;
  GetInfoFn GetInfo = nullptr;
  QueryFn Query = nullptr;

 private:
  template <typename Fn>
  Fn Find(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll_.get(), name)));
  }
  Module dll_;
};

std::string TranslationOf(const VersionApi& api, const void* versionBlock) {
  void* data = nullptr;
  UINT len = 0;
  if (!api.Query(versionBlock, L"\\VarFileInfo\\Translation", &data, &len) || !data || len < 4)
    return {};
  const DWORD entry = *static_cast<const DWORD*>(data);
  char text[9];
  std::snprintf(text, sizeof text, "%04X%04X", static_cast<unsigned>(LOWORD(entry)),
                static_cast<unsigned>(HIWORD(entry)));
  return text;
}

}  // namespace

std::string GetVersionTranslation(const void* versionBlock) {
  const VersionApi api;
  return api.Usable() ? TranslationOf(api, versionBlock) : std::string();
}

std::string GetFileVersionStringOf(const std::string& path) {
  const VersionApi api;
  if (!api.Usable()) return {};
  const std::wstring wpath = Widen(path);
  DWORD handle = 0;
  const DWORD size = api.GetSize(wpath.c_str(), &handle);
  if (size == 0) return {};
  std::vector<unsigned char> block(size, 0);
  api.GetInfo(wpath.c_str(), 0, size,
              block.data());  // outcome not needed: a failed load queries empty
  const std::string translation = TranslationOf(api, block.data());
  const std::wstring query = L"\\StringFileInfo\\" + Widen(translation) + L"\\FileVersion";
  void* data = nullptr;
  UINT len = 0;
  if (!api.Query(block.data(), query.c_str(), &data, &len) || !data) return {};
  return Narrow(std::wstring(static_cast<const wchar_t*>(data)));
}

std::string GetFileVersionString() { return GetFileVersionStringOf(ExecutablePath()); }

}  // namespace autoreg
