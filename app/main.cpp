// Program entry: the tool, with the process-wide objects it makes itself (RunTool).
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "common/scoped.h"
#include "common/wide.h"
#include "common/winutil.h"

namespace {

// The arguments after the program's name, split as the C runtime splits them.
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  const autoreg::LocalMemory owned(argv);
  for (int i = 1; argv && i < count; ++i) args.push_back(autoreg::Narrow(argv[i]));
  return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything can load a library: the folder the tool was unpacked to is the user's.
  autoreg::RestrictDllSearchToSystem();
  return autoreg::RunTool(autoreg::ParseCommandLine(Arguments()));
}
