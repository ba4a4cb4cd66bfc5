// The command line's runs, once the process-wide objects and the application object are up.
#pragma once

#include "app/command_line.h"
#include "app/update/update_run.h"

namespace autoreg {

class ApplicationWindow;

// Runs what line asks for (not the window) with services, its boxes owned by app's window, and
// gives the exit code.
int RunCommand(ApplicationWindow& app, const CommandLine& line, const RunServices& services);

}  // namespace autoreg
