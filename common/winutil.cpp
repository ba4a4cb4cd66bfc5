#include "common/winutil.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <vector>

#include "common/scoped.h"
#include "common/wide.h"

namespace autoreg {

std::string SystemErrorText(unsigned long code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  const LocalMemory owned(buf);
  std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  return Narrow(text);
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return Narrow(path);
}

namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// kernel32 is a KnownDLL, already mapped; looked up by address because Windows 7 has the call
// only with KB2533623.
SetDefaultDllDirectoriesFn SetDefaultDllDirectoriesCall() {
  return reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
}

bool pretendSafeSearchMissing = false;

}  // namespace

void RestrictDllSearchToSystem() {
  const auto setDefault = SetDefaultDllDirectoriesCall();
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

bool SafeDllSearchAvailable() {
  return !pretendSafeSearchMissing && SetDefaultDllDirectoriesCall() != nullptr;
}

void PretendSafeDllSearchMissing(bool missing) { pretendSafeSearchMissing = missing; }

void* LoadSystemLibrary(const wchar_t* fileName) {
  std::wstring path(MAX_PATH, L'\0');
  const UINT n = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
  if (n == 0 || n >= path.size()) return nullptr;
  path.resize(n);
  path += L'\\';
  path += fileName;
  // A full path: no search order applies, whatever the process's defaults are.
  return LoadLibraryExW(path.c_str(), nullptr, 0);
}

void* OpenFileAsIdentifyOnly(const std::wstring& path, unsigned long access, unsigned long share,
                             unsigned long disposition, unsigned long flags) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition,
                     flags | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
}

namespace {

// The native calls behind the relative opens and the rename by handle. ntdll is mapped in every
// process, so it is looked up, not imported (the executable imports only KnownDLLs, and
// mingw-w64's import library for ntdll would add one more name to check).
struct NativeCalls {
  using CreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
  using SetInformationFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
  using StatusToErrorFn = ULONG(NTAPI*)(NTSTATUS);
  CreateFileFn createFile = nullptr;
  SetInformationFn setInformation = nullptr;
  StatusToErrorFn statusToError = nullptr;
};

template <typename Fn>
Fn NtdllCall(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

const NativeCalls& Native() {
  static const NativeCalls calls = [] {
    NativeCalls c;
    c.createFile = NtdllCall<NativeCalls::CreateFileFn>("NtCreateFile");
    c.setInformation = NtdllCall<NativeCalls::SetInformationFn>("NtSetInformationFile");
    c.statusToError = NtdllCall<NativeCalls::StatusToErrorFn>("RtlNtStatusToDosError");
    return c;
  }();
  return calls;
}

void SetErrorFromStatus(NTSTATUS status) {
  SetLastError(Native().statusToError ? Native().statusToError(status) : ERROR_GEN_FAILURE);
}

// One entry's name: no separator, no "." or "..", nothing that could climb out of the root.
bool IsEntryName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(L"\\/:") == std::wstring::npos && name.size() < 32768;
}

constexpr ULONG kFileRenameInformation = 10;

}  // namespace

void* OpenInDirectoryAsIdentifyOnly(void* dir, const std::wstring& name, unsigned long access,
                                    unsigned long share, unsigned long disposition,
                                    unsigned long options) {
  if (!Native().createFile) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!IsEntryName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  UNICODE_STRING objectName;
  objectName.Buffer = const_cast<PWSTR>(name.c_str());
  objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  SECURITY_QUALITY_OF_SERVICE qos = {};
  qos.Length = sizeof qos;
  qos.ImpersonationLevel = SecurityIdentification;
  qos.ContextTrackingMode = SECURITY_STATIC_TRACKING;
  qos.EffectiveOnly = FALSE;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, dir, nullptr);
  attributes.SecurityQualityOfService = &qos;
  IO_STATUS_BLOCK io = {};
  HANDLE file = nullptr;
  const NTSTATUS status = Native().createFile(&file, access | SYNCHRONIZE, &attributes, &io,
                                              nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                                              options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) {
    SetErrorFromStatus(status);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

bool RenameIntoDirectory(void* file, void* dir, const std::wstring& name) {
  if (!Native().setInformation) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  if (!IsEntryName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // FILE_RENAME_INFO is laid out as the native call's FILE_RENAME_INFORMATION.
  const size_t bytes = name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = dir;
  info->FileNameLength = static_cast<DWORD>(bytes);
  memcpy(info->FileName, name.data(), bytes);
  IO_STATUS_BLOCK io = {};
  const NTSTATUS status = Native().setInformation(
      file, &io, info, static_cast<ULONG>(buffer.size()), kFileRenameInformation);
  if (status < 0) {
    SetErrorFromStatus(status);
    return false;
  }
  return true;
}

std::wstring FinalPathOf(void* handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return L"";
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
  return L"";
}

}  // namespace autoreg
