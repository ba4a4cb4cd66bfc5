// Program entry: the tool with its own modules.
#include <windows.h>

#include "app/Startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return autoreg::RunTool(autoreg::ToolModules()); }
