#include "app/check_report_win.h"

#include <windows.h>

#include "common/scoped.h"
#include "common/wide.h"
#include "common/winutil.h"

namespace autoreg {
namespace {

bool WriteAll(HANDLE out, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// The tool is a window program: it has a standard output only when the script redirected
// one; otherwise the console of the command prompt that started it, if any.
bool WriteToStandardOutput(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE) return WriteAll(out, text);
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  const FileHandle console(
      OpenFileAsIdentifyOnly(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, OPEN_EXISTING, 0));
  if (!console) return false;
  const std::wstring wide = Widen(text);
  DWORD written = 0;
  return WriteConsoleW(console.get(), wide.data(), static_cast<DWORD>(wide.size()), &written,
                       nullptr) != 0;
}

}  // namespace

std::string CheckReportText(const std::string& list, int exitCode) {
  std::string text;
  for (const char c : list) {
    // The list breaks lines with a lone CR, as a message box does.
    if (c == '\r')
      text += "\r\n";
    else
      text += c;
  }
  return text + "\r\n退出码：" + std::to_string(exitCode) + "\r\n";
}

bool WriteCheckReport(const std::string& path, const std::string& text) {
  if (path == "-") return WriteToStandardOutput(text);
  const FileHandle file(
      OpenFileAsIdentifyOnly(Widen(path), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
  if (!file) return false;
  return WriteAll(file.get(), "\xEF\xBB\xBF" + text);
}

}  // namespace autoreg
