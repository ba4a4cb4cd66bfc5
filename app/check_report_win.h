// /check /report:FILE: the checklist, for a script to read, in a file (UTF-8 with a BOM and
// CR LF, as Notepad and PowerShell read it) or, for "-", on the standard output the script
// gave the tool (or the console it was started from). Windows only.
#pragma once

#include <string>

namespace autoreg {

// The list as a script reads it: one line per step, the verdict, and "退出码：N".
std::string CheckReportText(const std::string& list, int exitCode);

// False when the file (or the output) could not be written.
bool WriteCheckReport(const std::string& path, const std::string& text);

}  // namespace autoreg
