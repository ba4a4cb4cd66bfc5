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
  // The tool runs elevated, and a script may name a folder users can write: the entry itself
  // is opened, a link never followed, and only a plain file with one name is written over.
  const FileHandle file(
      OpenFileAsIdentifyOnly(Widen(path), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info))
    return false;
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1)
    return false;
  return SetEndOfFile(file.get()) && WriteAll(file.get(), "\xEF\xBB\xBF" + text);
}

}  // namespace autoreg
