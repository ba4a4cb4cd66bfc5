#include "app/run_log.h"

#include <windows.h>

#include <cstdio>

#include "app/app_settings.h"
#include "app/desktop_signs.h"
#include "app/texts.h"
#include "common/fs.h"

namespace autoreg {
namespace {

constexpr const char* kLogName = "autoreg.log";
constexpr uint64_t kLogLimit = 1024 * 1024;

std::string LocalTimeText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  return text;
}

// The version Windows really has: GetVersionEx answers what the manifest declares.
std::string WindowsVersionText() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  const auto get = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (!get || get(&info) != 0) return "?";
  std::string text = std::to_string(info.dwMajorVersion) + "." +
                     std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
  BOOL wow64 = FALSE;
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
  if (isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64) text += app_texts::log::kUnderWow64;
  return text;
}

}  // namespace

RunLog::RunLog(const std::string& how) {
  record_.Add("==== " + LocalTimeText() + "  autoreg " + ToolVersion() + "  " + how + " ====");
  record_.Add(app_texts::log::kWindows + WindowsVersionText());
}

RunLog::~RunLog() {
  try {
    // The password is withheld where it could come in, the server's replies (FtpSession): no
    // other text of the record can hold it.
    AppendToLogFile(ExecutableDirectory() + kLogName, record_.Text() + "\r\n", kLogLimit);
  } catch (...) {
    // The record is for the hotline; the run's outcome and its box do not depend on it.
  }
}

void RunLog::Shown(const std::string& text) { record_.AddFinal(app_texts::log::kShown + text); }

}  // namespace autoreg
