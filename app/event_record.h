// One record in the Windows Application event log for each run the provider's staff did not
// watch (/update and /check), for each command line the tool could not take and for a start
// that failed: the form in which Windows admins already gather what their PCs did. Source
// "autoreg", event ID 1000 + the exit code, the cause as text. autoreg.log stays as it is.
#pragma once

#include <string>

namespace autoreg {

// The source the records carry; the installer registers it with the executable as its
// message file, so Event Viewer shows the text as written.
inline constexpr const wchar_t* kEventSource = L"autoreg";
inline constexpr int kEventIdBase = 1000;

// how: the run as asked for ("/update /quiet"); text: what came of it, as the user reads it.
// Never fails: a log that cannot take the record changes nothing of the run.
void RecordInEventLog(const std::string& how, int exitCode, const std::string& text);

}  // namespace autoreg
