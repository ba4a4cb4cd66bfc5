#include <windows.h>

#include "app/desktop_signs.h"
#include "app/event_record.h"
#include "app/texts.h"
#include "common/wide.h"

namespace autoreg {
namespace {

// Success is information; a cancel (the session ended) a warning; everything else an error,
// which is what an admin filters for.
WORD EventType(int exitCode) {
  if (exitCode == 0) return EVENTLOG_INFORMATION_TYPE;
  if (exitCode == 8) return EVENTLOG_WARNING_TYPE;
  return EVENTLOG_ERROR_TYPE;
}

// The tool's texts break lines with a lone CR (a message box's way); Event Viewer wants CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) out += '\n';
  }
  return out;
}

}  // namespace

void RecordInEventLog(const std::string& how, int exitCode, const std::string& text) {
  try {
    const std::wstring message =
        Widen(WithCrLf(app_texts::event::Head(ToolVersion(), how, exitCode) + "\r" + text));
    HANDLE log = RegisterEventSourceW(nullptr, kEventSource);
    if (!log) return;
    const wchar_t* strings[] = {message.c_str()};
    ReportEventW(log, EventType(exitCode), 0, static_cast<DWORD>(kEventIdBase + exitCode), nullptr,
                 1, 0, strings, nullptr);
    DeregisterEventSource(log);
  } catch (...) {
    // Also on the way out of a start that failed: the record must not add a failure of its own.
  }
}

}  // namespace autoreg
