// Program entry: the tool with its own modules.
#include <windows.h>

#include "app/Startup.h"
#include "common/winutil.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything can load a library: the folder the tool was unpacked to is the user's.
  autoreg::RestrictDllSearchToSystem();
  return autoreg::RunTool(autoreg::ToolModules());
}
